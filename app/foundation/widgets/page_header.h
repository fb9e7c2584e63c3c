#pragma once
// The header of a pushed page: a back button and the page's title.
#include <QWidget>

class QLabel;

namespace kv {

class PageHeader : public QWidget {
  Q_OBJECT
 public:
  PageHeader(const QString& title, QWidget* parent = nullptr);
  void setTitle(const QString& title);

 signals:
  void backRequested();

 private:
  QLabel* title_;
};

}  // namespace kv
