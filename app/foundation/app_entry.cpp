#include "foundation/app_entry.h"

#include "foundation/fonts.h"
#include "foundation/platform/platform.h"
#include "foundation/startup.h"

#include <QWidget>

extern "C" int korvane_app_start(kv::platform::PluginRegistry* registry, QWidget* view) {
  if (registry == nullptr || view == nullptr) return 1;
  kv::loadApplicationFonts();
  kv::StartupOptions options;
  options.plugins = registry;
  options.view = view;
  // Lives with the window; a failing step shows its error there instead of ending the process.
  auto* startup = new kv::Startup(std::move(options), view);
  startup->run();
  return 0;
}
