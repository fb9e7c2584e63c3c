#pragma once
// The vertical travel the printer allows: its hard and soft limits combined. Shared by the
// screens and the simulated printer, so both read the same limits from the same report.
#include <cstdint>
#include <optional>

#include "printer/proto/k5_control.pb.h"

namespace kv::protocol {

// The lower of the set upper limits; none when neither the hard nor the soft one holds a number.
std::optional<std::int64_t> effectiveUpperVerticalLimit(const k5::control::DriveParams& params);
// The higher of the set lower limits; none when neither holds a number.
std::optional<std::int64_t> effectiveLowerVerticalLimit(const k5::control::DriveParams& params);

// The soft limits alone (the ones the operator sets and clears).
std::optional<std::int64_t> softUpperVerticalLimit(const k5::control::DriveParams& params);
std::optional<std::int64_t> softLowerVerticalLimit(const k5::control::DriveParams& params);

}  // namespace kv::protocol
