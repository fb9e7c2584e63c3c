#include "foundation/widgets/page_keys.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace kv {

namespace {

class PageKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      bringIntoView(static_cast<QWidget*>(watched), reason);
      skipIfOutOfSight(static_cast<QWidget*>(watched), reason);
      return false;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->hasFocus() || !enterPresses(widget)) return false;
    static_cast<QAbstractButton*>(widget)->animateClick();
    return true;
  }

 private:
  // A scroll area scrolls to a stop that Tab reached from outside it too, clear of a fade at its
  // edge.
  static void bringIntoView(QWidget* widget, Qt::FocusReason reason) {
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return;
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
      auto* area = qobject_cast<QScrollArea*>(w);
      if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(widget)) continue;
      scrollClear(area, widget, 50, 80);
      return;
    }
  }

  // As QScrollArea::ensureWidgetVisible, but the margins count also for a stop already whole in
  // sight: the toolkit's left one under a fade as it was.
  static void scrollClear(QScrollArea* area, QWidget* widget, int xMargin, int yMargin) {
    const QWidget* content = area->widget();
    const QRect stop(widget->mapTo(content, QPoint(0, 0)), widget->size());
    const QRect visible(-content->pos(), area->viewport()->size());
    const QRect wanted = stop.adjusted(-xMargin, -yMargin, xMargin, yMargin);
    const auto follow = [](QScrollBar* bar, int low, int high, int shownLow, int shownHigh, int centre, int span) {
      if (high - low > span) {
        bar->setValue(centre - span / 2);
      } else if (high > shownHigh) {
        bar->setValue(bar->value() + high - shownHigh);
      } else if (low < shownLow) {
        bar->setValue(bar->value() - (shownLow - low));
      }
    };
    follow(area->verticalScrollBar(), wanted.top(), wanted.bottom(), visible.top(), visible.bottom(), stop.center().y(),
           visible.height());
    // Right to left, the horizontal bar's value counts from the other side: leave it to the toolkit.
    if (area->layoutDirection() == Qt::LeftToRight) {
      follow(area->horizontalScrollBar(), wanted.left(), wanted.right(), visible.left(), visible.right(),
             stop.center().x(), visible.width());
    } else if (!visible.contains(stop)) {
      area->ensureWidgetVisible(widget, xMargin, 0);
    }
  }

  // A stop on a page slid out of the window (the main page's other steps) takes Tab on to the
  // next stop in sight, at most once around the window's stops.
  void skipIfOutOfSight(QWidget* widget, Qt::FocusReason reason) {
    if (hopping_ || (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || !outOfSight(widget)) return;
    QPointer<QWidget> from = widget;
    const Qt::Key key = reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab;
    QTimer::singleShot(0, widget, [this, from, key]() mutable {
      hopping_ = true;
      for (int hop = 0; hop < kMaxHops; ++hop) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || focused != from.data() || !outOfSight(focused)) break;
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(focused, &press);
        from = QApplication::focusWidget();
      }
      hopping_ = false;
    });
  }

  static bool outOfSight(const QWidget* widget) {
    if (!widget->isVisible() || widget->isWindow()) return false;
    // A scroll area brings its stops into view itself.
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
      if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr) return false;
    }
    return !inSight(widget, 3);
  }

  // Some of the widget is in sight, or of a child that covers it (a list's viewport covers the
  // list whole, which leaves the list's own visible region empty).
  static bool inSight(const QWidget* widget, int depth) {
    if (!widget->visibleRegion().isEmpty()) return true;
    if (depth == 0) return false;
    for (const QObject* child : widget->children()) {
      const auto* w = qobject_cast<const QWidget*>(child);
      if (w != nullptr && !w->isWindow() && w->isVisible() && inSight(w, depth - 1)) return true;
    }
    return false;
  }

  static constexpr int kMaxHops = 500;
  bool hopping_ = false;
};

}  // namespace

bool enterPresses(const QWidget* widget) {
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
  if (qobject_cast<const QPushButton*>(button) == nullptr && qobject_cast<const QToolButton*>(button) == nullptr) {
    return false;
  }
  // A default button answers Enter itself; a menu or popup has keys of its own.
  if (const auto* push = qobject_cast<const QPushButton*>(button); push && (push->autoDefault() || push->isDefault())) {
    return false;
  }
  if (button->window()->windowType() == Qt::Popup) return false;
  for (const QWidget* w = button; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<const QDialog*>(w) != nullptr) return false;
  }
  return true;
}

void installPageKeys(QApplication* app) {
  static QPointer<PageKeys> keys;
  if (app == nullptr || !keys.isNull()) return;
  keys = new PageKeys(app);
  app->installEventFilter(keys);
}

}  // namespace kv
