#include "foundation/widgets/page_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace kv {

namespace {

class PageKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->hasFocus() || !enterPresses(widget)) return false;
    static_cast<QAbstractButton*>(widget)->animateClick();
    return true;
  }
};

}  // namespace

bool enterPresses(const QWidget* widget) {
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
  if (qobject_cast<const QPushButton*>(button) == nullptr && qobject_cast<const QToolButton*>(button) == nullptr) {
    return false;
  }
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
