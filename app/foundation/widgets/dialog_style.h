#pragma once
// The dialogs' one look: a set of button roles and one title style. The look lives in the
// application's style sheet; a dialog only marks which role a widget plays.
class QDialog;
class QLabel;
class QPushButton;

namespace kv {

enum class ButtonRole {
  primary,      // the confirming action: the theme's button colour
  secondary,    // cancel, close and other actions beside the primary one: grey
  destructive,  // an action that removes, resets or stops something: the error colours
};

// Marks `button` with `role` and restyles it.
void setButtonRole(QPushButton* button, ButtonRole role);

// Marks `label` as its dialog's title: one size and weight in every dialog.
void markDialogTitle(QLabel* label);

// What every dialog gets as it opens: in its button boxes a grey cancel beside a confirming
// button and the destructive colours for a destructive one (buttons given a role keep it).
void applyDialogConventions(QDialog* dialog);

}  // namespace kv
