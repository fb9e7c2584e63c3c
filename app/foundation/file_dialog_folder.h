#pragma once
// Where the application's file and folder dialogs open: the folder last used in one of them
// while it still exists, otherwise the user's Documents folder.
#include <QString>

namespace kv {

// The user's Documents folder, as the platform names it; start-up sets it. Until then the
// system's own Documents location.
void setDocumentsFolder(const QString& folder);
QString documentsFolder();

// The folder a file or folder dialog starts in.
QString fileDialogStartFolder();
// Remembers `folder` (a file's folder, or a chosen folder) for the next dialog.
void rememberFileDialogFolder(const QString& folder);
// Forgets the last folder and the Documents folder (tests).
void resetFileDialogFoldersForTesting();

}  // namespace kv
