/*
 * Builds a dialog from top to bottom, title, optional message, button row, and returns it
 * unopened. Its widgets belong to it, and the OK handler lives in the button's connection.
 */
#include "settings/settings_dialogs.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

QDialog* makeMessageDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                           const QString& cancel, const QString& ok, std::function<void()> onOk) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  markDialogTitle(heading);
  // Plain text is forced, since a QLabel would otherwise interpret a text that looks like HTML as
  // markup.
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  if (!message.isEmpty()) {
    auto* body = new QLabel(message, dialog);
    body->setObjectName(QStringLiteral("dialogMessage"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // An empty label leaves the button out, which gives a dialog with OK alone.
  if (!cancel.isEmpty()) {
    auto* cancelButton = new QPushButton(escapeMnemonics(cancel), dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    setButtonRole(cancelButton, ButtonRole::secondary);
    buttons->addWidget(cancelButton);
    connectCloseAction(cancelButton);
  }
  auto* okButton = new QPushButton(escapeMnemonics(ok), dialog);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setAutoDefault(false);
  buttons->addWidget(okButton);
  layout->addLayout(buttons);
  QObject::connect(okButton, &QPushButton::clicked, dialog, [dialog, onOk = std::move(onOk)] {
    // Closes first, so that onOk runs with this dialog already accepted and may open another. An
    // empty onOk must be tested for, as calling an empty std::function throws.
    dialog->accept();
    if (onOk) onOk();
  });
  return dialog;
}

}  // namespace kv
