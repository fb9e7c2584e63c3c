/*
 * Opens a folder dialog without blocking, starting in the remembered folder, and turns its signals
 * into one answer for the caller; a chosen folder is remembered before it is handed on.
 */
#include "foundation/folder_chooser.h"

#include "foundation/file_dialog_folder.h"
#include "foundation/widgets/dialog_focus.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace kv {

void DialogFolderChooser::chooseFolder(QWidget* parent, Done done) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("folderChooser"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setDirectory(fileDialogStartFolder());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shared by both slots, so that finished does not report a cancel after fileSelected has already
  // answered.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& folder) {
    *answered = true;
    rememberFileDialogFolder(folder);
    done(folder);
  });
  QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
    if (!*answered) done(std::nullopt);
  });
  keepDialogFocus(dialog);
  dialog->open();
}

}  // namespace kv
