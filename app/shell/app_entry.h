#pragma once
// The application's entry point, which the host finds by name in libApp.
#include <QtGlobal>

class QWidget;
namespace kv::platform {
class PluginRegistry;
}

#define KV_APP_ENTRY_SYMBOL "korvane_app_start"

extern "C" {
// Builds the application inside `view` with the platform plug-ins of `registry`.
// Returns 0 when the application started.
using KvAppStartFunction = int (*)(kv::platform::PluginRegistry* registry, QWidget* view);
Q_DECL_EXPORT int korvane_app_start(kv::platform::PluginRegistry* registry, QWidget* view);
}
