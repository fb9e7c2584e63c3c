#pragma once
// A widget that shows one page filling it; frames that wrap pages derive from it.
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace kv {

class PageFrame : public QWidget {
  Q_OBJECT
 public:
  explicit PageFrame(QWidget* parent = nullptr) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  void setPage(QWidget* page) {
    if (page_) page_->deleteLater();
    page_ = page;
    page->setParent(this);
    layout()->addWidget(page);
  }
  QWidget* page() const { return page_; }

 private:
  QPointer<QWidget> page_;
};

}  // namespace kv
