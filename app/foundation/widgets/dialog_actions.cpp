/*
 * Closes dialogs from inside and opens them from a screen. Closing climbs the parent chain to the
 * nearest dialog and ends it with done(); opening tries the navigator first and otherwise sets the
 * dialog up itself over the origin's window.
 */
#include "foundation/widgets/dialog_actions.h"

#include "foundation/navigator.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"

#include <QAbstractButton>

namespace kv {

QDialog* owningDialog(QWidget* from) {
  for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) return dialog;
  }
  return nullptr;
}

bool closeOwningDialog(QWidget* from, int result) {
  QDialog* dialog = owningDialog(from);
  if (dialog == nullptr) return false;
  dialog->done(result);
  return true;
}

void connectCloseAction(QAbstractButton* button, int result) {
  QObject::connect(button, &QAbstractButton::clicked, button, [button, result] { closeOwningDialog(button, result); });
}

bool openDialogFrom(QWidget* origin, QDialog* dialog, RootNavigator* navigator) {
  if (dialog == nullptr) return false;
  RootNavigator& nav = navigator != nullptr ? *navigator : navigatorKey();
  if (nav.hasContext()) return nav.openDialog(dialog);
  QWidget* window = origin != nullptr ? origin->window() : nullptr;
  if (window == nullptr) {
    delete dialog;
    return false;
  }
  // setParent without flags would clear the window type and embed the dialog in the window as a
  // plain child.
  if (dialog->parentWidget() != window) dialog->setParent(window, dialog->windowFlags() | Qt::Dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  applyDialogConventions(dialog);
  // Has to precede open(): the focus is placed in response to the dialog's Show event.
  keepDialogFocus(dialog, origin);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  return true;
}

}  // namespace kv
