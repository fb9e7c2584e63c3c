#include "shell/app_entry.h"

#include "foundation/fonts.h"
#include "foundation/app_settings.h"
#include "foundation/platform/platform.h"
#include "shell/root_app.h"
#include "foundation/service_locator.h"
#include "shell/startup.h"
#include "foundation/widgets/markdown_view.h"

#include <QWidget>

extern "C" int korvane_app_start(kv::platform::PluginRegistry* registry, QWidget* view) {
  if (registry == nullptr || view == nullptr) return 1;
  kv::loadApplicationFonts();
  // Links in documents open through the platform's URL opener.
  if (!kv::serviceLocator().isRegistered<kv::LinkOpener>()) {
    kv::serviceLocator().registerSingleton(std::make_unique<kv::LinkOpener>(registry->get<kv::platform::UrlOpener>()));
  }
  kv::StartupOptions options;
  options.plugins = registry;
  options.view = view;
  options.buildRootApp = [](QWidget* root, kv::RootNavigator& navigator, const kv::RouteTable& routes) -> QWidget* {
    return new kv::RootApp(root, navigator, kv::serviceLocator().get<kv::AppSettings>(), routes);
  };
  // Lives with the window; a failing step shows its error there instead of ending the process.
  auto* startup = new kv::Startup(std::move(options), view);
  startup->run();
  return 0;
}
