#pragma once
// The page of the route "/logs": the application's and the printer's log records.
#include <QWidget>

class QPlainTextEdit;

namespace kv {

class LogPage : public QWidget {
  Q_OBJECT
 public:
  explicit LogPage(QWidget* parent = nullptr);

 private:
  void refresh();
  QPlainTextEdit* text_;
  size_t shown_ = 0;
};

}  // namespace kv
