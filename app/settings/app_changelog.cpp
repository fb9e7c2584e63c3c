#include "settings/app_changelog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kv {

void showAppChangelog(QWidget* context, const QString& assetRoot) {
  QFile file(assetRoot + QStringLiteral("/changelog.md"));
  QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  if (text.isEmpty()) text = QStringLiteral("No changelog available.");

  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("appChangelogDialog"));
  dialog->setWindowTitle(QStringLiteral("App Changelog"));
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  auto* browser = new QTextBrowser(dialog);
  browser->setMarkdown(text);
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog->resize(600, 500);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kv
