#include "settings/settings_install.h"

#include "controls/immediate_adjustment_controls.h"
#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/dialog_actions.h"
#include "settings/immediate_adjustments.h"
#include "settings/log_page.h"
#include "settings/printer_settings_editor.h"
#include "settings/settings_page.h"

namespace kv {

void installSettings(InstallContext& context) {
  context.locator.registerSingleton<PrinterSettingsEditor>(std::make_unique<PrinterSettingsEditor>());
  context.routes.add(QStringLiteral("/settings"), [](QWidget* parent) { return new SettingsPage(parent); });
  context.routes.add(QStringLiteral("/logs"), [](QWidget* parent) { return new LogPage(parent); });
  auto adjustments = std::make_unique<ImmediateAdjustmentControls>();
  adjustments->wheelDiameterAdjuster = [](PrinterStores stores, QWidget* parent) -> QWidget* {
    return new WheelDiameterAdjuster(stores, parent);
  };
  adjustments->uvIntensitySlider = [](PrinterStores stores, QWidget* parent) -> QWidget* {
    return new UvIntensitySlider(stores, parent);
  };
  adjustments->openPrintStartPosition = [](k5::settings::PrintStartPosition current, PrinterStores stores,
                                           QWidget* origin) {
    const PrinterStores s = stores.resolved();
    openDialogFrom(origin, new PrintStartPositionSetting(current, s), s.navigator);
  };
  context.locator.registerSingleton<ImmediateAdjustmentControls>(std::move(adjustments));
}

}  // namespace kv
