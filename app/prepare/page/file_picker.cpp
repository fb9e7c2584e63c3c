/*
 * Shows Qt's file dialogs without blocking and reports the outcome through a callback. saveFile
 * and openFile each set up a dialog of their own, then openDialog connects the answers, remembers
 * the chosen folder and opens the dialog. The dialog deletes itself on closing, so nothing here
 * keeps a pointer to it.
 */
#include "prepare/page/file_picker.h"

#include "foundation/file_dialog_folder.h"
#include "foundation/widgets/dialog_focus.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace kv {

namespace {

void openDialog(QFileDialog* dialog, FilePicker::Picked picked) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shared by both handlers, so that a rejection after a chosen file does not report a second
  // answer.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked, answered](const QString& path) {
    *answered = true;
    rememberFileDialogFolder(QFileInfo(path).absolutePath());
    picked(path);
  });
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [picked, answered] {
    if (*answered) return;
    *answered = true;
    picked(std::nullopt);
  });
  keepDialogFocus(dialog);
  dialog->open();
}

}  // namespace

void DialogFilePicker::saveFile(QWidget* context, const QString& proposedName, const QString& extension,
                                Picked picked) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDirectory(fileDialogStartFolder());
  dialog->setNameFilter(QStringLiteral("*.") + extension);
  // A name typed without a suffix gets this one.
  dialog->setDefaultSuffix(extension);
  dialog->selectFile(proposedName);
  openDialog(dialog, std::move(picked));
}

void DialogFilePicker::openFile(QWidget* context, const QStringList& extensions, Picked picked) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setDirectory(fileDialogStartFolder());
  QStringList patterns;
  // The extensions png and tiff become the filter *.png *.tiff.
  for (const QString& e : extensions) patterns << QStringLiteral("*.") + e;
  // No extensions: any file.
  if (!patterns.isEmpty()) dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
  openDialog(dialog, std::move(picked));
}

}  // namespace kv
