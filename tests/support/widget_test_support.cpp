#include "support/widget_test_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QTest>

namespace kv::test {

QDialog* visibleDialog(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == objectName) return dialog;
  }
  return nullptr;
}

void flushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

bool pressWhenActive(QDialog* dialog, Qt::Key key) {
  if (dialog == nullptr || !QTest::qWaitForWindowActive(dialog)) return false;
  QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
  return true;
}

ScopedTheme::ScopedTheme(Brightness brightness, Qt::LayoutDirection direction)
    : previous_(AppTheme::current()),
      palette_(QApplication::palette()),
      font_(QApplication::font()),
      styleSheet_(qApp->styleSheet()),
      direction_(QGuiApplication::layoutDirection()) {
  QGuiApplication::setLayoutDirection(direction);
  AppTheme::forBrightness(brightness).apply(qApp);
}

ScopedTheme::~ScopedTheme() {
  QGuiApplication::setLayoutDirection(direction_);
  qApp->setStyleSheet(styleSheet_);
  QApplication::setPalette(palette_);
  QApplication::setFont(font_);
  previous_.apply(nullptr);
}

}  // namespace kv::test
