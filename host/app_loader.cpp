/*
 * Finds the application library relative to the executable, loads it, resolves its entry function
 * and calls it with the registry and the view. Each step that fails sets the error text and
 * returns false.
 */
#include "app_loader.h"

#include "shell/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace kv::host {

QString defaultAppLibraryPath() {
  // cleanPath() folds the "..": an executable in /opt/app/bin gives
  // /opt/app/lib/korVane/libApp.so.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/korVane/libApp.so"));
}

bool loadAndStartApplication(const QString& libraryPath, kv::platform::PluginRegistry* registry, QWidget* view,
                             QString* error) {
  // Never unloaded: the application's widgets and stores live until the process ends.
  auto* library = new QLibrary(libraryPath);
  if (!library->load()) {
    *error = QStringLiteral("cannot load the application library %1: %2").arg(libraryPath, library->errorString());
    // Deleted only here, where nothing was loaded; the failures further down leave the library in
    // the process.
    delete library;
    return false;
  }
  auto start = reinterpret_cast<KvAppStartFunction>(library->resolve(KV_APP_ENTRY_SYMBOL));
  if (start == nullptr) {
    *error = QStringLiteral("the application library %1 has no entry point %2")
                 .arg(libraryPath, QString::fromLatin1(KV_APP_ENTRY_SYMBOL));
    return false;
  }
  const int status = start(registry, view);
  if (status != 0) {
    *error = QStringLiteral("the application failed to start (status %1)").arg(status);
    return false;
  }
  return true;
}

}  // namespace kv::host
