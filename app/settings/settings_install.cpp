#include "settings/settings_install.h"

#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "settings/log_page.h"
#include "settings/printer_settings_editor.h"
#include "settings/settings_page.h"

namespace kv {

void installSettings(InstallContext& context) {
  context.locator.registerSingleton<PrinterSettingsEditor>(std::make_unique<PrinterSettingsEditor>());
  context.routes.add(QStringLiteral("/settings"), [](QWidget* parent) { return new SettingsPage(parent); });
  context.routes.add(QStringLiteral("/logs"), [](QWidget* parent) { return new LogPage(parent); });
}

}  // namespace kv
