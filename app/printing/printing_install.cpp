/*
 * Wires printing into the application: it registers the stores, fills the hooks through which the
 * main page and the print step get their dialogs and pages, and starts the listeners that react to
 * the printer and to page moves. Order counts, because the file selection, the step hook and the
 * checks all hold stores registered before them. The hooks build their pages and dialogs only when
 * they are called.
 */
#include "printing/printing_install.h"

#include "foundation/app_settings.h"
#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/dialog_actions.h"
#include "prepare/dialogs/dpi_intensity.h"
#include "prepare/dialogs/icc_dialog.h"
#include "prepare/dialogs/image_size.h"
#include "printing/app_state.h"
#include "printing/home/home_actions.h"
#include "printing/home/print_step_checks.h"
#include "printing/home/print_step_switcher.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/control_page.h"
#include "printing/main_page.h"
#include "printing/options/print_options_page.h"
#include "printing/options_selection.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"
#include "printing/progress/print_progress_page.h"
#include "printer/printer_model.h"

namespace kv {

// The application settings and the printer model must be obtainable from the locator before this
// runs.
void installPrinting(InstallContext& context) {
  ServiceLocator& locator = context.locator;
  // The references taken here go into lambdas and objects that outlive this call, so the stores
  // have to stay alive as long as those are used.
  PrintOptionsModel& options =
      locator.registerSingleton<PrintOptionsModel>(loadPrintOptions(locator.get<AppSettings>().preferences()));
  AppState& appState = locator.registerSingleton<AppState>(std::make_unique<AppState>());
  // The preparation screen selects printer files through the options.
  locator.registerSingleton<PrintFileSelection>(std::make_unique<OptionsFileSelection>(options));
  context.setStepBody = [&appState](int index, StepBodyBuilder body) { appState.setStepBody(index, std::move(body)); };
  // The features that own the print step's pages and the main page's dialogs fill these in.
  PrintStepPages& pages = locator.registerSingleton<PrintStepPages>(std::make_unique<PrintStepPages>());
  HomeActions& home = locator.registerSingleton<HomeActions>(std::make_unique<HomeActions>());
  // Inside these lambdas `context` is the calling widget; it hides the install context of the same
  // name.
  home.moveToPosition = [](QWidget* context) { openMoveToPositionDialog(context); };
  home.axisControl = [](QWidget* context) { openDialogFrom(context, new AxisControlDialog()); };
  home.dpi = [](QWidget* context) { openDpiDialog(context); };
  home.icc = [](QWidget* context) { openIccProfileDialog(context); };
  home.imageSize = [](QWidget* context) { openImageSizeDialog(context); };
  home.intensity = [](QWidget* context) { openIntensityDialog(context); };
  home.openPrintStart = [](QWidget* context) -> QDialog* { return openPrintStartDialog(context); };
  pages.options = [](QWidget* parent) -> QWidget* { return new PrintOptionsPage({}, parent); };
  pages.progress = [](QWidget* parent) -> QWidget* { return new PrintProgressPage({}, parent); };
  appState.setStepBody(kPrintStepIndex, [](QWidget* parent) { return new PrintStepSwitcher({}, parent); });
  // The machine-control step.
  context.setStepBody(1, [](QWidget* parent) { return new ControlPage({}, parent); });
  context.routes.setFallback([](QWidget* parent) { return new MainPage(parent); });
  followPrintStarts(locator.get<PrinterModel>(), appState);
  // The checks before the print step listen to the main page's position for the whole run.
  PrintStepChecksStores checks;
  checks.appState = &appState;
  checks.printer = &locator.get<PrinterModel>();
  checks.options = &options;
  // A copy, so the registered actions keep their own hook when `checks` is moved away below.
  checks.openPrintStart = home.openPrintStart;
  new PrintStepChecks(std::move(checks), &appState);
}

void followPrintStarts(PrinterModel& printer, AppState& appState, std::function<void(int index)> goToPage) {
  // The flow store is the connection's context object: the connection ends with it, so the
  // captured reference is not used after the store is gone.
  QObject::connect(&printer, &PrinterModel::printStarted, &appState, [&appState, goToPage = std::move(goToPage)] {
    // Set before the move, so the store already asks for the progress view when the print step
    // comes up.
    appState.setPrintProgressShown(true);
    if (goToPage) {
      goToPage(kPrintStepIndex);
    } else {
      appState.goToPage(kPrintStepIndex);
    }
  });
}

}  // namespace kv
