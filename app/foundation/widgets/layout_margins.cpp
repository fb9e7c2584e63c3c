#include "foundation/widgets/layout_margins.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kv {
namespace {

constexpr const char* kKeeperProperty = "kvStartEndMargins";

QMargins mirrored(QMargins margins) { return {margins.right(), margins.top(), margins.left(), margins.bottom()}; }

bool rightToLeft(const QLayout* layout) {
  const QWidget* owner = layout->parentWidget();
  return owner != nullptr && owner->layoutDirection() == Qt::RightToLeft;
}

// Lives on the layout's widget and gives the layout its margins again when the widget's direction
// changes (the language chosen anew, the widget put into a window of the other direction).
class StartEndMargins : public QObject {
 public:
  StartEndMargins(QLayout* layout, QWidget* owner) : QObject(owner), layout_(layout) {
    owner->installEventFilter(this);
  }

  void set(QMargins margins) {
    margins_ = margins;
    apply();
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) apply();
    return false;
  }

 private:
  void apply() {
    if (layout_) layout_->setContentsMargins(rightToLeft(layout_) ? mirrored(margins_) : margins_);
  }

  QPointer<QLayout> layout_;
  QMargins margins_;
};

}  // namespace

void setStartEndMargins(QLayout* layout, QMargins margins) {
  if (layout == nullptr) return;
  QWidget* owner = layout->parentWidget();
  if (owner == nullptr) {
    layout->setContentsMargins(margins);
    return;
  }
  // One keeper per layout, found again when the margins are given anew.
  auto* keeper = static_cast<StartEndMargins*>(layout->property(kKeeperProperty).value<QObject*>());
  if (keeper == nullptr) {
    keeper = new StartEndMargins(layout, owner);
    layout->setProperty(kKeeperProperty, QVariant::fromValue<QObject*>(keeper));
  }
  keeper->set(margins);
}

QMargins startEndMargins(const QLayout* layout) {
  if (layout == nullptr) return {};
  const QMargins margins = layout->contentsMargins();
  return rightToLeft(layout) ? mirrored(margins) : margins;
}

}  // namespace kv
