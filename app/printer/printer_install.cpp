#include "printer/printer_install.h"

#include "foundation/service_locator.h"
#include "printer/printer_model.h"

#include <stdexcept>

namespace kv {

void installPrinter(InstallContext& context, std::unique_ptr<PrinterModel> model) {
  if (!model) throw std::logic_error("installPrinter: no printer model");
  context.locator.registerSingleton<PrinterModel>(std::move(model));
}

}  // namespace kv
