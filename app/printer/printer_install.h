#pragma once
#include "foundation/install_context.h"

#include <memory>

namespace kv {

class PrinterModel;

// Registers the printer model chosen for this run under PrinterModel.
void installPrinter(InstallContext& context, std::unique_ptr<PrinterModel> model);

}  // namespace kv
