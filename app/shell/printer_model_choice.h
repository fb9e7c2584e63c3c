#pragma once
#include <memory>

namespace kv {

class PrinterModel;

// The model for this run: the simulated printer when `usePrinterMock`, else the network model.
std::unique_ptr<PrinterModel> createPrinterModel(bool usePrinterMock);

}  // namespace kv
