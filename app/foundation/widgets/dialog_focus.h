#pragma once
// A dialog or notice takes the keyboard focus when it opens, so that Enter and Escape act at once,
// and hands it back to the control it was opened from when it closes.
class QAbstractButton;
class QDialog;
class QWidget;

namespace kv {

// Call before the dialog is shown. `opener` null: the widget that has the focus now (outside the
// dialog). Installing twice keeps the first opener.
void keepDialogFocus(QDialog* dialog, QWidget* opener = nullptr);

// The keys of every dialog given this: Enter and Space press the focused button and nothing else
// (a field that submits on Enter connects its own returnPressed); Escape presses the cancel button
// set with `setDialogCancel`, does nothing in a dialog made not dismissible, and else rejects.
// As the dialog opens, the focus goes to its safe choice (`dialogFocusTarget`) and no other button
// stays the default.

// The widget a dialog gives the focus to as it opens, never a button that acts by itself: the one
// set with `setDialogSafeFocus`, else its first Tab stop that is no button (a field), else its
// cancel (the one set with `setDialogCancel`, a grey `secondary` button, a button box's reject
// or no button), else the dialog's default button (a notice's OK or Close), else a notice's one
// OK (a `confirm` button or a button box's accept), else the dialog itself. A dialog whose action
// is its default names its safe choice.
QWidget* dialogFocusTarget(QDialog* dialog);

// The control `dialog` gives the focus to as it opens; `dialog` itself keeps it off every control.
void setDialogSafeFocus(QDialog* dialog, QWidget* target);

// The button whose press Escape gives, for a cancel that does more than reject.
void setDialogCancel(QDialog* dialog, QAbstractButton* cancel);

// A dialog that only its own buttons close: Escape does nothing.
void setDialogDismissible(QDialog* dialog, bool dismissible);

}  // namespace kv
