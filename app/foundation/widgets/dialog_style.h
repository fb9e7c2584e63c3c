#pragma once
// The dialogs' one look: one padding, one corner shape, a set of button roles, one title style
// and one button row. The colours live in the application's style sheet; a dialog
// only marks which role a widget plays.
#include <QColor>
#include <QList>

#include <optional>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;

namespace kv {

// The space between a dialog's edge and its content, on every side.
inline constexpr int kDialogPadding = 24;
// Dialogs are windows with square corners; a dialog drawn inside a page takes the same shape.
inline constexpr int kDialogCornerRadius = 0;

enum class Brightness;

// The edge a dialog draws round itself, so that it stands out from the page dimmed under it: none
// in the light theme, whose white dialogs stand out alone.
inline constexpr int kDialogEdgeWidth = 1;
std::optional<QColor> dialogEdgeColor(Brightness brightness);

enum class ButtonRole {
  primary,      // the action the dialog exists for: the theme's button colour
  secondary,    // cancel, close, "later" and other ways out that change nothing: grey
  destructive,  // an action that removes, resets or stops something: the error colours
  confirm,      // a harmless confirmation, such as the OK of a question: outlined on the surface
};

// Marks `button` with `role` and restyles it.
void setButtonRole(QPushButton* button, ButtonRole role);

// The role `button` was given; a button without one is a primary button.
ButtonRole buttonRole(const QPushButton* button);

// Gives `layout` (a dialog's outer layout) the dialogs' padding.
void setDialogPadding(QLayout* layout);

// The dialogs' button row: the buttons at the end of the row in the order they are passed in,
// from the row's start. Buttons keep their focus order and roles.
QHBoxLayout* makeDialogButtonRow(const QList<QPushButton*>& buttons);

// Marks `label` as its dialog's title: one size and weight in every dialog.
void markDialogTitle(QLabel* label);

// What every dialog gets as it opens: its edge (dialogEdgeColor), the dialogs' padding unless it
// chose its own margins, and in
// its button boxes a grey cancel beside a confirming button and the destructive colours for a
// destructive one (buttons given a role keep it).
void applyDialogConventions(QDialog* dialog);

}  // namespace kv
