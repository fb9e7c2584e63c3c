#pragma once
// A dialog or notice takes the keyboard focus when it opens, so that Enter and Escape act at once,
// and hands it back to the control it was opened from when it closes.
class QDialog;
class QWidget;

namespace kv {

// Call before the dialog is shown. `opener` null: the widget that has the focus now (outside the
// dialog). Installing twice keeps the first opener.
void keepDialogFocus(QDialog* dialog, QWidget* opener = nullptr);

// The widget a dialog gives the focus to as it opens: the one it chose itself, else its first Tab
// stop that is no push button (a field), else its default button, else its first Tab stop, else
// the dialog.
QWidget* dialogFocusTarget(QDialog* dialog);

}  // namespace kv
