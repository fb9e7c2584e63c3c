#pragma once
// The controls the tutorial highlights carry a key; the overlay finds them on screen by it.
#include <QString>

class QWidget;

namespace kv {

enum class TutorialTarget {
  openFile,          // the preparation side bar's open-file button
  firstFile,         // the first tile of the printer's file list
  menuButton,        // the top bar's menu button
  aboutEntry,        // the menu's "about" entry
  machineStep,       // the step bar's machine step
  railsButton,       // "Rails" of the device-initialization dialog
  printStep,         // the step bar's print step
  printButton,       // the print step's print button
  printStartButton,  // Start of the print start dialog
  settingsButton,    // the top bar's settings button
};

QString tutorialTargetName(TutorialTarget target);
void setTutorialTarget(QWidget* widget, TutorialTarget target);
// The visible widget with this key in any top-level window, the active window first; null
// when none is on screen.
QWidget* findTutorialTarget(TutorialTarget target);

}  // namespace kv
