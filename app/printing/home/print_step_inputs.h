#pragma once
// The print step check's inputs, derived from the printer and the print options.
#include "printing/home/print_step_rule.h"

namespace kv {

class PrinterModel;
class PrintOptionsModel;

PrintStepInputs printStepInputs(const PrinterModel& printer, const PrintOptionsModel& options);

}  // namespace kv
