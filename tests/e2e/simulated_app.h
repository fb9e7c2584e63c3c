// The whole application's start-up over the test plug-ins, on the simulated printer with a
// manual clock, for end-to-end tests that drive the app as it runs.
#pragma once

#include "support/fakes.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "shell/root_app.h"
#include "shell/startup.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace kv::test {

// Registers the fake device, directories under `root` and `prefs`, and returns the start-up
// options that build the simulated printer on `clock` (stored in `printer`) and the root app.
inline StartupOptions simulatedAppStartup(platform::PluginRegistry& plugins, QWidget& view, const QString& root,
                                          std::shared_ptr<FakePreferenceStore> prefs,
                                          std::shared_ptr<sim::ManualScheduler> clock, PrinterMock*& printer) {
  plugins.add(platform::DeviceInfo::kClassName, std::make_shared<FakeDeviceInfo>());
  plugins.add(platform::DirectoryLocator::kClassName, std::make_shared<FakeDirectoryLocator>(root));
  plugins.add(platform::PreferenceStore::kClassName, std::move(prefs));
  StartupOptions options;
  options.plugins = &plugins;
  options.view = &view;
  options.console = [](const QString&) {};
  options.errorConsole = [](const QString&) {};
  options.createPrinterModel = [root, clock, &printer](bool) -> std::unique_ptr<PrinterModel> {
    PrinterMock::Options mock;
    mock.applicationSupportDirectory = [root] { return root + "/support"; };
    mock.scheduler = clock;
    mock.console = [](const QString&) {};
    auto model = std::make_unique<PrinterMock>(std::move(mock));
    printer = model.get();
    return model;
  };
  options.buildRootApp = [](QWidget* window, RootNavigator& navigator, const RouteTable& routes) -> QWidget* {
    return new RootApp(window, navigator, serviceLocator().get<AppSettings>(), routes);
  };
  return options;
}

}  // namespace kv::test
