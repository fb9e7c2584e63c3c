/*
 * Holds the Documents folder and the folder last used in memory for the whole process, and starts
 * a dialog in the first of them that exists on disk, otherwise in the home folder.
 */
#include "foundation/file_dialog_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {
namespace {

QString& documentsSetting() {
  static QString folder;
  return folder;
}

QString& lastFolder() {
  static QString folder;
  return folder;
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

void setDocumentsFolder(const QString& folder) { documentsSetting() = folder; }

QString documentsFolder() {
  if (!documentsSetting().isEmpty()) return documentsSetting();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString fileDialogStartFolder() {
  // Checked at each call, so a folder deleted meanwhile is passed over.
  if (isFolder(lastFolder())) return lastFolder();
  const QString documents = documentsFolder();
  // A Documents folder that does not exist (yet) would leave the dialog in the working folder.
  if (isFolder(documents)) return documents;
  return QDir::homePath();
}

void rememberFileDialogFolder(const QString& folder) {
  // An empty path keeps the earlier folder; cleanPath turns "/a/b/../c/" into "/a/c".
  if (!folder.isEmpty()) lastFolder() = QDir::cleanPath(folder);
}

void resetFileDialogFoldersForTesting() {
  documentsSetting().clear();
  lastFolder().clear();
}

}  // namespace kv
