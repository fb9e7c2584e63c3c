#pragma once
// The page of the route "/logs": the application's and the printer's log records.
#include <QWidget>

class QPlainTextEdit;

namespace kv {

class LogStore;

// The stores the page reads; a null one is taken from the service registry.
struct LogPageStores {
  LogStore* log = nullptr;
};

class LogPage : public QWidget {
  Q_OBJECT
 public:
  explicit LogPage(QWidget* parent = nullptr) : LogPage(LogPageStores{}, parent) {}
  LogPage(LogPageStores stores, QWidget* parent);

 private:
  void refresh();
  LogStore& log_;
  QPlainTextEdit* text_;
  size_t shown_ = 0;
};

}  // namespace kv
