#pragma once
#include "foundation/install_context.h"

#include <memory>

namespace kv {

class PrinterModel;

// Registers the printer model chosen for this run under PrinterModel.
void installPrinter(InstallContext& context, std::unique_ptr<PrinterModel> model);
// As the application ends (its event loop has stopped), the model closes its link: a stop that a
// control sent as the window closed still reaches the printer, followed by the close frame.
void closePrinterLinkAtExit(PrinterModel& model);

}  // namespace kv
