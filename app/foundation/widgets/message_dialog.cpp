/*
 * Builds question and notice dialogs: the constructor stacks an optional title, an optional
 * message and a button row, which addButton then fills. makeMessageDialog is the ready-made form,
 * with an ok button and an optional cancel button already connected.
 */
#include "foundation/widgets/message_dialog.h"

#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

MessageDialog::MessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message)
    : QDialog(parent) {
  setObjectName(objectName);
  setWindowTitle(title);
  column_ = new QVBoxLayout(this);
  setDialogPadding(column_);
  if (!title.isEmpty()) {
    title_ = makeDialogTitle(title, this, QStringLiteral("dialogTitle"));
    column_->addWidget(title_);
  }
  if (!message.isEmpty()) {
    message_ = makeLabel(LabelRole::body, message, this, QStringLiteral("dialogMessage"));
    column_->addWidget(message_);
  }
  buttons_ = makeDialogButtonRow({});
  column_->addLayout(buttons_);
}

QPushButton* MessageDialog::addButton(const QString& text, const QString& objectName, ButtonRole role) {
  auto* button = new QPushButton(escapeMnemonics(text), this);
  button->setObjectName(objectName);
  // QPushButton turns auto-default on by itself inside a QDialog, so it has to be switched off
  // here.
  button->setAutoDefault(false);
  setButtonRole(button, role);
  buttons_->addWidget(button);
  return button;
}

// The button row must stay the column's last item: count() - 1 is then its index, and the widget
// lands just above it, at index 2 when a title and a message are present.
void MessageDialog::addContent(QWidget* widget) { column_->insertWidget(column_->count() - 1, widget); }

QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                           const QString& cancel, const QString& ok, std::function<void()> onOk) {
  auto* dialog = new MessageDialog(parent, objectName, title, message);
  if (!cancel.isEmpty())
    connectCloseAction(dialog->addButton(cancel, QStringLiteral("cancelButton"), ButtonRole::secondary));
  QPushButton* okButton = dialog->addButton(ok, QStringLiteral("okButton"), ButtonRole::primary);
  QObject::connect(okButton, &QPushButton::clicked, dialog, [dialog, onOk = std::move(onOk)] {
    // Closing first means onOk runs with the dialog already hidden.
    dialog->accept();
    if (onOk) onOk();
  });
  return dialog;
}

}  // namespace kv
