#pragma once
// How the buttons of the shared dialogs close them, and how a screen opens a dialog.
#include <QDialog>

class QAbstractButton;
class QWidget;

namespace kv {

class RootNavigator;

// The dialog that `from` lies in, or null.
QDialog* owningDialog(QWidget* from);

// The shared close action: closes the dialog that `from` lies in with `result`. Buttons that act
// first (send a command, call back) run their action and then this. Returns false outside a dialog.
bool closeOwningDialog(QWidget* from, int result = QDialog::Rejected);

// Makes `button` close its dialog when clicked.
void connectCloseAction(QAbstractButton* button, int result = QDialog::Rejected);

// Opens `dialog` with QDialog::open() (never exec()): through `navigator` (null: navigatorKey())
// when it has a context, else window-modal over `origin`'s window. The dialog deletes itself
// when closed. Returns false, deleting the dialog, when there is nowhere to show it.
bool openDialogFrom(QWidget* origin, QDialog* dialog, RootNavigator* navigator = nullptr);

}  // namespace kv
