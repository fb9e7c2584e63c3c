#include "foundation/widgets/dialog_style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace kv {

namespace {

void restyle(QWidget* widget) {
  // A property selector is read when the widget is polished.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace

void setButtonRole(QPushButton* button, ButtonRole role) {
  if (button == nullptr) return;
  const char* name = "primary";
  switch (role) {
    case ButtonRole::primary:
      break;
    case ButtonRole::secondary:
      name = "secondary";
      break;
    case ButtonRole::destructive:
      name = "destructive";
      break;
  }
  button->setProperty("role", QString::fromLatin1(name));
  restyle(button);
}

void markDialogTitle(QLabel* label) {
  if (label == nullptr) return;
  label->setProperty("role", QStringLiteral("dialogTitle"));
  restyle(label);
}

void applyDialogConventions(QDialog* dialog) {
  if (dialog == nullptr) return;
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
    const QList<QAbstractButton*> buttons = box->buttons();
    const bool confirms = std::any_of(buttons.begin(), buttons.end(), [box](QAbstractButton* b) {
      const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
      return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole ||
             role == QDialogButtonBox::ApplyRole;
    });
    for (QAbstractButton* b : buttons) {
      auto* button = qobject_cast<QPushButton*>(b);
      if (button == nullptr || button->property("role").isValid()) continue;
      const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
      if (role == QDialogButtonBox::DestructiveRole) {
        setButtonRole(button, ButtonRole::destructive);
      } else if (confirms && (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole)) {
        setButtonRole(button, ButtonRole::secondary);
      }
    }
  }
}

}  // namespace kv
