#pragma once
// Arithmetic on values that come from commands: no overflow, no out-of-range conversion, no
// clamping with crossed bounds.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kv::sim {

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

inline std::uint32_t saturatingIncrement(std::uint32_t value) {
  return value == std::numeric_limits<std::uint32_t>::max() ? value : value + 1;
}

inline std::uint32_t saturatingDecrement(std::uint32_t value) { return value == 0 ? 0 : value - 1; }

// A finite real with its fraction cut off; beyond the 64-bit range it saturates. Not for NaN.
inline std::int64_t truncateToInt64(double value) {
  // 2^63 is exact as a double; every double below it in magnitude converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The nearer bound when the value lies outside [lower, upper]; nothing when the bounds cross.
inline std::optional<std::int64_t> clampToRange(std::int64_t value, std::int64_t lower, std::int64_t upper) {
  if (lower > upper) return std::nullopt;
  if (value < lower) return lower;
  if (value > upper) return upper;
  return value;
}

// floor(width / divisor * passes) computed exactly, limited to the 32-bit range of a swath count.
inline std::uint32_t swathTotal(std::uint64_t width, std::uint32_t passes, std::uint64_t divisor) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (divisor == 0 || passes == 0) return 0;
  // width * passes / divisor = (width / divisor) * passes + (width % divisor) * passes / divisor
  std::uint64_t total = 0;
  std::uint64_t extra = 0;
  if (__builtin_mul_overflow(width / divisor, std::uint64_t{passes}, &total) ||
      __builtin_mul_overflow(width % divisor, std::uint64_t{passes}, &extra) ||
      __builtin_add_overflow(total, extra / divisor, &total) || total > kMax) {
    return static_cast<std::uint32_t>(kMax);
  }
  return static_cast<std::uint32_t>(total);
}

}  // namespace kv::sim
