#include "foundation/widgets/dialog_style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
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
    case ButtonRole::confirm:
      name = "confirm";
      break;
  }
  button->setProperty("role", QString::fromLatin1(name));
  restyle(button);
}

ButtonRole buttonRole(const QPushButton* button) {
  const QString name = button ? button->property("role").toString() : QString();
  if (name == QLatin1String("secondary")) return ButtonRole::secondary;
  if (name == QLatin1String("destructive")) return ButtonRole::destructive;
  if (name == QLatin1String("confirm")) return ButtonRole::confirm;
  return ButtonRole::primary;
}

void setDialogPadding(QLayout* layout) {
  if (layout != nullptr) layout->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
}

QHBoxLayout* makeDialogButtonRow(const QList<QPushButton*>& buttons) {
  // Each dialog's order is its own: a warning may ask with its confirmation first.
  auto* row = new QHBoxLayout;
  row->setObjectName(QStringLiteral("dialogButtonRow"));
  row->addStretch(1);
  for (QPushButton* button : buttons) {
    if (button != nullptr) row->addWidget(button);
  }
  return row;
}

void markDialogTitle(QLabel* label) {
  if (label == nullptr) return;
  label->setProperty("role", QStringLiteral("dialogTitle"));
  restyle(label);
}

void applyDialogConventions(QDialog* dialog) {
  if (dialog == nullptr) return;
  // An outer layout that kept the style's margins takes the dialogs' padding; margins a dialog
  // chose stay.
  if (QLayout* layout = dialog->layout()) {
    const QStyle* style = dialog->style();
    const QMargins styleMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, dialog));
    if (layout->contentsMargins() == styleMargins) setDialogPadding(layout);
  }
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
