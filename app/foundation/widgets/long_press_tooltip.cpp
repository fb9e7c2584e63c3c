/*
 * Wraps a child widget without margins and shows a message as a tooltip when a touch is held on it
 * for 500 ms. An event filter on the child and the widgets inside it starts a single-shot timer at
 * the press; a release, a hide or too long a move stops it. When the timer runs out, the tooltip
 * appears where the press began and the signal follows.
 */
#include "foundation/widgets/long_press_tooltip.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr int kLongPressMs = 500;
constexpr int kMoveTolerance = 12;
}  // namespace

LongPressTooltip::LongPressTooltip(QString message, QWidget* child, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) {
    layout->addWidget(child_);
    watch(child_);
  }
  // A child without a tooltip of its own passes the tooltip event up to here.
  setToolTip(message_);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, &LongPressTooltip::showTooltip);
}

// A filter sees only the events of objects it is installed on, so nested widgets need it too.
void LongPressTooltip::watch(QObject* object) {
  object->installEventFilter(this);
  for (QObject* c : object->children()) {
    if (c->isWidgetType()) watch(c);
  }
}

bool LongPressTooltip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // Widgets added later are watched as well, with those they already contain.
    case QEvent::ChildAdded: {
      QObject* added = static_cast<QChildEvent*>(event)->child();
      if (added != nullptr && added->isWidgetType()) watch(added);
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Only presses that come from a touch screen start the long press.
      if (mouse->source() != Qt::MouseEventNotSynthesized ||
          (mouse->device() != nullptr && mouse->device()->type() == QInputDevice::DeviceType::TouchScreen)) {
        pressPos_ = mouse->globalPosition().toPoint();
        longPress_.start();
      }
      break;
    }
    // The distances across and down are summed: 6 and 6 make 12 and keep the press, 8 and 5 make
    // 13 and end it.
    case QEvent::MouseMove:
      if (longPress_.isActive() &&
          (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pressPos_).manhattanLength() >
              kMoveTolerance) {
        longPress_.stop();
      }
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::Hide:
      longPress_.stop();
      break;
    default:
      break;
  }
  Q_UNUSED(watched);
  return false;  // never takes an event from the child
}

void LongPressTooltip::showTooltip() {
  QToolTip::showText(pressPos_, message_, this);
  emit longPressed();
}

}  // namespace kv
