#pragma once
// Enter on a page presses the focused button as Space does. Inside a dialog Enter keeps the
// toolkit's rule: it presses the dialog's default button. Tab passes over the stops of a page slid
// out of the window.
class QApplication;
class QWidget;

namespace kv {

// Installs the rule for every widget of `app`; installing again changes nothing.
void installPageKeys(QApplication* app);

// Whether Enter pressed on `widget` presses it: an enabled push or tool button outside any dialog
// and popup that does not answer Enter itself.
bool enterPresses(const QWidget* widget);

}  // namespace kv
