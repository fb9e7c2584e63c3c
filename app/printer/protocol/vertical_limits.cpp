/*
 * Reads the hard and soft vertical limits out of the drive parameters and merges each pair into
 * the tighter bound. A missing limit travels as an empty optional, so it never narrows the range.
 */
#include "printer/protocol/vertical_limits.h"

#include <algorithm>

#include "printer/protocol/fields.h"

namespace kv::protocol {

namespace {

// Protobuf returns a default instance for an unset message field, so presence is tested before the
// value is read.
std::optional<std::int64_t> limitValue(bool present, const k5::globals::NullableInt& value) {
  if (!present) return std::nullopt;
  return nullableValue(value);
}

}  // namespace

std::optional<std::int64_t> effectiveUpperVerticalLimit(const k5::control::DriveParams& params) {
  const auto hard = limitValue(params.has_verticalhardupperlimit(), params.verticalhardupperlimit());
  const auto soft = softUpperVerticalLimit(params);
  if (hard && soft) return std::min(*hard, *soft);
  return hard ? hard : soft;
}

std::optional<std::int64_t> effectiveLowerVerticalLimit(const k5::control::DriveParams& params) {
  const auto hard = limitValue(params.has_verticalhardlowerlimit(), params.verticalhardlowerlimit());
  const auto soft = softLowerVerticalLimit(params);
  // For a lower bound the larger number is the tighter one: hard 0 and soft 25 give 25.
  if (hard && soft) return std::max(*hard, *soft);
  return hard ? hard : soft;
}

std::optional<std::int64_t> softUpperVerticalLimit(const k5::control::DriveParams& params) {
  return limitValue(params.has_verticalsoftupperlimit(), params.verticalsoftupperlimit());
}

std::optional<std::int64_t> softLowerVerticalLimit(const k5::control::DriveParams& params) {
  return limitValue(params.has_verticalsoftlowerlimit(), params.verticalsoftlowerlimit());
}

}  // namespace kv::protocol
