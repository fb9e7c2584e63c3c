#pragma once
// How long a print file takes on the printer, from its size and resolutions, the passes, the
// direction and the printer's vertical speeds.
#include <QString>

#include <cstdint>
#include <optional>

namespace kv {

struct PrintTimeInput {
  int passes = 1;
  bool bidirectional = false;
  double width = 0;   // millimetres
  double height = 0;  // millimetres
  double vdpi = 0;
  double hdpi = 0;
  double ySpeed = 0;  // the printer's settings
  double yResetSpeed = 0;
};

struct PrintTimeEstimate {
  enum class Status {
    value,      // `seconds` holds the estimate
    noFactor,   // the pass product has no per-swath time (resolutions other than 300/600/1200)
    notFinite,  // the speeds are 0 or not numbers, or the result overflows
    tooManySwaths,
  };
  Status status = Status::value;
  double seconds = 0;
  bool ok() const { return status == Status::value; }
};

// Swath counts above this give no estimate instead of a long sum on the user-interface thread.
inline constexpr double kMaxEstimatedSwaths = 1e7;

PrintTimeEstimate estimatePrintTime(const PrintTimeInput& input);

// The per-swath fixed time of a pass product; none outside the table.
std::optional<double> swathFixedTime(double passProduct);

// Whole seconds (the fraction dropped), saturated to the 64-bit range; none when not finite.
std::optional<std::int64_t> wholeSeconds(double seconds);

}  // namespace kv
