#include "printing/printing_install.h"

#include "foundation/app_settings.h"
#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "printing/app_state.h"
#include "printing/machine/control_page.h"
#include "printing/main_page.h"
#include "printing/print_options_model.h"

namespace kv {

void installPrinting(InstallContext& context) {
  ServiceLocator& locator = context.locator;
  locator.registerSingleton<PrintOptionsModel>(loadPrintOptions(locator.get<AppSettings>().preferences()));
  AppState& appState = locator.registerSingleton<AppState>(std::make_unique<AppState>());
  context.setStepBody = [&appState](int index, StepBodyBuilder body) { appState.setStepBody(index, std::move(body)); };
  // The machine-control step.
  context.setStepBody(1, [](QWidget* parent) { return new ControlPage({}, parent); });
  context.routes.setFallback([](QWidget* parent) { return new MainPage(parent); });
}

}  // namespace kv
