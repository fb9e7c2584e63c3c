/*
 * Gathers what the print step check needs from the printer's report and the print options into one
 * plain struct, without keeping any state. The room for an image is worked out in micrometres from
 * the vertical limits, the present height and the corner where printing starts, and only the
 * result is rounded to millimetres. A limit that is not reported stays empty rather than becoming
 * zero, so the check can tell the two apart.
 */
#include "printing/home/print_step_inputs.h"

#include "printer/printer_model.h"
#include "printer/protocol/fields.h"
#include "printing/print_options_model.h"

#include <algorithm>
#include <limits>

namespace kv {
namespace {

// Interim reading of the machine's vertical room, until the shared limit and geometry
// functions of the machine control are in.
std::optional<std::int64_t> upperLimitOf(const k5::control::DriveParams& params) {
  std::optional<std::int64_t> hard;
  std::optional<std::int64_t> soft;
  if (params.has_verticalhardupperlimit()) hard = protocol::nullableValue(params.verticalhardupperlimit());
  if (params.has_verticalsoftupperlimit()) soft = protocol::nullableValue(params.verticalsoftupperlimit());
  // With both limits present the stricter one counts: 3000000 and 2800000 give 2800000.
  if (hard && soft) return std::min(*hard, *soft);
  return hard ? hard : soft;
}

std::optional<std::int64_t> lowerLimitOf(const k5::control::DriveParams& params) {
  std::optional<std::int64_t> hard;
  std::optional<std::int64_t> soft;
  if (params.has_verticalhardlowerlimit()) hard = protocol::nullableValue(params.verticalhardlowerlimit());
  if (params.has_verticalsoftlowerlimit()) soft = protocol::nullableValue(params.verticalsoftlowerlimit());
  // For the lower end the stricter limit is the larger: -100000 and 50000 give 50000.
  if (hard && soft) return std::max(*hard, *soft);
  return hard ? hard : soft;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting a negative number moves upwards, so here the test on b is reversed.
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t maxImageHeightOf(std::optional<std::int64_t> upper, std::optional<std::int64_t> lower,
                              k5::settings::PrintStartPosition start, std::int64_t height) {
  const std::int64_t unlimited = saturatingAdd(height, -610000);
  if (start == k5::settings::PRINT_START_BOTTOM_LEFT) {
    // An upper limit of 3000000 at height 500000 leaves 3000000 - 500000 - 230000 = 2270000
    // micrometres. The result may be negative.
    return upper ? saturatingAdd(saturatingSub(*upper, height), -230000) : unlimited;
  }
  if (start == k5::settings::PRINT_START_TOP_LEFT) {
    return lower ? saturatingAdd(saturatingSub(height, *lower), -230000) : unlimited;
  }
  // Another start position gives no room, so the check turns away a file with a height above zero.
  return 0;
}

}  // namespace

PrintStepInputs printStepInputs(const PrinterModel& printer, const PrintOptionsModel& options) {
  PrintStepInputs inputs;
  inputs.jobActive = isJobActive(printer.printUpdate().printstate());
  inputs.selectedFile = options.selectedFile();
  const auto& params = printer.driveParams();
  inputs.upperLimit = upperLimitOf(params);
  inputs.maxImageHeightMm = roundedMillimetres(maxImageHeightOf(
      inputs.upperLimit, lowerLimitOf(params), printer.printStartPosition(), printer.verticalPosition()));
  inputs.knownFiles = knownPrintFiles(printer.filesystem());
  return inputs;
}

}  // namespace kv
