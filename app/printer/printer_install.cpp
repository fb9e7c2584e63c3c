/*
 * Hands the run's printer model over to the service locator and ties its link to the application's
 * end.
 */
#include "printer/printer_install.h"

#include "foundation/service_locator.h"
#include "printer/printer_model.h"

#include <QCoreApplication>

#include <stdexcept>

namespace kv {

void installPrinter(InstallContext& context, std::unique_ptr<PrinterModel> model) {
  if (!model) throw std::logic_error("installPrinter: no printer model");
  closePrinterLinkAtExit(context.locator.registerSingleton<PrinterModel>(std::move(model)));
}

void closePrinterLinkAtExit(PrinterModel& model) {
  if (auto* app = QCoreApplication::instance()) {
    // With the model as context object, Qt drops this connection when the model is destroyed, so
    // the captured reference is not used afterwards.
    QObject::connect(app, &QCoreApplication::aboutToQuit, &model, [&model] { model.closeLinkAtExit(); });
  }
}

}  // namespace kv
