/*
 * Estimates a job's duration as one second plus a per-swath time for each swath. Passes and
 * horizontal resolution give both the table's fixed time and the swath width; height, vertical
 * resolution and speeds give the rest. Input that yields no usable number returns a status
 * instead.
 */
#include "printing/print_estimates.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kv {

std::optional<double> swathFixedTime(double passProduct) {
  static constexpr std::array<std::pair<double, double>, 8> kTable{
      {{1, 2.2}, {2, 1.4}, {4, 1.0}, {8, 0.8}, {16, 0.6}, {32, 0.5}, {64, 0.4}, {128, 0.3}}};
  for (const auto& [m, f] : kTable) {
    if (passProduct == m) return f;
  }
  return std::nullopt;
}

PrintTimeEstimate estimatePrintTime(const PrintTimeInput& in) {
  const double s = in.ySpeed * 10.0;
  const double r = in.yResetSpeed * 10.0;
  const double resolutionFactor = in.hdpi / 300.0;
  const double m = in.passes * resolutionFactor;
  const auto f = swathFixedTime(m);
  if (!f) return {PrintTimeEstimate::Status::noFactor, 0};

  // A table hit means both divisors are non-zero. For 4 passes at 600 dpi the product is 8 and a
  // is 4.064, so a width of 100 takes 25 swaths.
  const double a = 32.512 / resolutionFactor / in.passes;
  const double swaths = std::ceil(in.width / a);
  if (!std::isfinite(swaths) || swaths < 0) return {PrintTimeEstimate::Status::notFinite, 0};
  if (swaths > kMaxEstimatedSwaths) return {PrintTimeEstimate::Status::tooManySwaths, 0};
  const auto n = static_cast<std::int64_t>(swaths);

  const double t = in.height + 230.0;
  const double l = t * in.vdpi / 25.4;
  const double b = std::ceil(l / 256.0) * 0.00016;
  const double p = s / 1000.0 + s / 2000.0;
  const double k = p + t / s;
  const double q = p + t / r;
  const double d = l / 100000.0 - k;
  double w = std::max(*f, std::min(0.0, d) + b) + k;
  if (!in.bidirectional) w += q;

  double result = 1.0;
  for (std::int64_t i = 0; i < n; ++i) result += w;
  if (!std::isfinite(result)) return {PrintTimeEstimate::Status::notFinite, 0};
  return {PrintTimeEstimate::Status::value, result};
}

std::optional<std::int64_t> wholeSeconds(double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  const double whole = std::trunc(seconds);
  // As a double the literal rounds to 2^63, one past the largest value, so >= is needed to keep
  // the cast below defined.
  if (whole >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (whole <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(whole);
}

}  // namespace kv
