/*
 * Ties tutorial steps to live widgets through a dynamic Qt property instead of stored pointers, so
 * there is no registry to keep in step as widgets come and go. Setting a target writes its name
 * into the property, and a lookup walks the application's current windows comparing that same
 * name.
 */
#include "foundation/tutorial_target.h"

#include <QApplication>
#include <QWidget>

namespace kv {

namespace {
constexpr const char* kProperty = "tutorialTarget";
}

QString tutorialTargetName(TutorialTarget target) {
  switch (target) {
    case TutorialTarget::openFile:
      return QStringLiteral("openFile");
    case TutorialTarget::firstFile:
      return QStringLiteral("firstFile");
    case TutorialTarget::menuButton:
      return QStringLiteral("menuButton");
    case TutorialTarget::aboutEntry:
      return QStringLiteral("aboutEntry");
    case TutorialTarget::machineStep:
      return QStringLiteral("machineStep");
    case TutorialTarget::railsButton:
      return QStringLiteral("railsButton");
    case TutorialTarget::printStep:
      return QStringLiteral("printStep");
    case TutorialTarget::printButton:
      return QStringLiteral("printButton");
    case TutorialTarget::printStartButton:
      return QStringLiteral("printStartButton");
    case TutorialTarget::settingsButton:
      return QStringLiteral("settingsButton");
  }
  return {};
}

// A null widget is ignored; a second call on the same widget replaces its earlier key.
void setTutorialTarget(QWidget* widget, TutorialTarget target) {
  if (widget) widget->setProperty(kProperty, tutorialTargetName(target));
}

QWidget* findTutorialTarget(TutorialTarget target) {
  const QString name = tutorialTargetName(target);
  QList<QWidget*> windows = QApplication::topLevelWidgets();
  if (QWidget* active = QApplication::activeWindow()) {
    windows.removeAll(active);
    windows.prepend(active);
  }
  for (QWidget* window : windows) {
    if (!window->isVisible()) continue;
    if (window->property(kProperty).toString() == name) return window;
    for (QWidget* child : window->findChildren<QWidget*>()) {
      // findChildren also descends into dialogs parented to this window. The window() test leaves
      // their widgets to the dialog's own turn in the list, which keeps the active window's
      // precedence.
      if (child->property(kProperty).toString() == name && child->isVisible() && child->window() == window) {
        return child;
      }
    }
  }
  return nullptr;
}

}  // namespace kv
