/*
 * Hands the caller sole ownership of a newly built printer model, either the simulated or the
 * networked one.
 */
#include "shell/printer_model_choice.h"

#include "printer/network_printer_model.h"
#include "printer/simulation/printer_mock.h"

namespace kv {

std::unique_ptr<PrinterModel> createPrinterModel(bool usePrinterMock) {
  if (usePrinterMock) return std::make_unique<PrinterMock>();
  return std::make_unique<NetworkPrinterModel>();
}

}  // namespace kv
