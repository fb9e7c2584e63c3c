#include "settings/app_changelog.h"

#include "foundation/widgets/document_dialog.h"

#include <QFile>

namespace kv {

void showAppChangelog(QWidget* context, const QString& assetRoot) {
  QFile file(assetRoot + QStringLiteral("/changelog.md"));
  QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  if (text.isEmpty()) text = QStringLiteral("No changelog available.");
  // The shared document dialog: title inside, the text not selectable, "Close" at the start.
  // `context` is the one the root navigator handed out: the dialog opens over it.
  auto* dialog = new DocumentDialog(QStringLiteral("App Changelog"), text, context);
  dialog->setObjectName(QStringLiteral("appChangelogDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kv
