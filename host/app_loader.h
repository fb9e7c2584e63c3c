#pragma once
#include <QString>

class QWidget;
namespace kv::platform {
class PluginRegistry;
}

namespace kv::host {

// Where the host looks for libApp: the application's own lib/korVane/ beside the executable's bin/
// (where the executable's runpath finds libnative too).
QString defaultAppLibraryPath();

// Loads libApp by name and starts the application in `view`. On failure returns false and sets
// `error` to a message for the user.
bool loadAndStartApplication(const QString& libraryPath, kv::platform::PluginRegistry* registry, QWidget* view,
                             QString* error);

}  // namespace kv::host
