/*
 * Derives figures from reported positions and limits: the tallest printable image, the sections
 * that make up an axis, a marker's alignment and a decimal text. The functions share no state, and
 * the two height and axis functions use saturating sums so that extreme reports do not wrap
 * around.
 */
#include "printing/machine/travel_geometry.h"

#include "printer/proto/k5_settings.pb.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// Signed overflow is undefined in C++, so the builtin detects it. A sum can only overflow in the
// direction of b, whose sign picks the end to stop at.
std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

// Mirrors add(): taking away a negative b can only overflow upwards.
std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

}  // namespace

// From the bottom left the room runs up to the upper limit, from the top left down to the lower
// one. A head past its limit gives a negative result, and an unknown start position gives 0.
std::int64_t maxImageHeight(std::optional<std::int64_t> upperLimit, std::optional<std::int64_t> lowerLimit,
                            k5::settings::PrintStartPosition startPosition, std::int64_t height, bool longHeadMount) {
  const std::int64_t unlimited = sub(longHeadMount ? add(height, kLongMountExtra) : height, kUnlimitedHeightOffset);
  switch (startPosition) {
    case k5::settings::PRINT_START_BOTTOM_LEFT:
      return upperLimit ? sub(sub(*upperLimit, height), kLimitMargin) : unlimited;
    case k5::settings::PRINT_START_TOP_LEFT:
      return lowerLimit ? sub(sub(height, *lowerLimit), kLimitMargin) : unlimited;
    default:
      return 0;
  }
}

std::vector<std::int64_t> axisExtensionSegments(std::int64_t travel) {
  std::vector<std::int64_t> segments{100000, 160000, 700000, 700000};
  const std::int64_t d = sub(travel, kAxisBaseTravel);
  if (d < 0) return segments;
  static const std::vector<std::vector<std::int64_t>> kRows = {
      {100000},
      {200000},
      {300000},
      {300000, 100000},
      {500000},
      {500000, 100000},
      {700000},
      {800000},
      {700000, 200000},
      {700000, 300000},
      {800000, 300000},
      {700000, 500000},
      {800000, 500000},
      {700000, 500000, 200000},
      {700000, 800000},
      {800000, 800000},
      {800000, 800000, 100000},
      {800000, 800000, 200000},
      {800000, 800000, 300000},
      {800000, 700000, 500000},
      {800000, 800000, 500000},
      {800000, 800000, 500000, 100000},
      {800000, 800000, 700000},
  };
  // Row n adds up to (n + 1) * 100000, just over the missing travel: 350000 picks row 3, 300000 +
  // 100000.
  const std::int64_t row = d / 100000;
  if (row < static_cast<std::int64_t>(kRows.size())) {
    const auto& ext = kRows[static_cast<std::size_t>(row)];
    segments.insert(segments.end(), ext.begin(), ext.end());
    return segments;
  }
  segments.insert(segments.end(), {800000, 800000, 700000});
  // One 500 000 for every started 500 000 beyond 2 300 000, bounded for absurd reports.
  const std::int64_t beyond = d - 2300000;
  // Rounds up: 500001 beyond needs two, exactly 0 needs none.
  const std::int64_t extra = beyond / 500000 + (beyond % 500000 != 0 ? 1 : 0);
  const std::int64_t room = static_cast<std::int64_t>(kMaxExtensionSegments) - 3;
  segments.insert(segments.end(), static_cast<std::size_t>(std::min(extra, room)), 500000);
  return segments;
}

double lowerLimitMarkerAlignment(std::optional<std::int64_t> lower, std::optional<std::int64_t> upper) {
  const double l = static_cast<double>(lower.value_or(0));
  const double h = static_cast<double>(upper.value_or(2000000));
  // Avoids dividing by zero. Otherwise a limit of 0 gives 1, half the upper limit 0, and the full
  // upper limit -1.
  if (!(h > 0)) return 1.0;
  return std::clamp((1.0 - l / h) * 2.0 - 1.0, -1.0, 1.0);
}

QString shortestDecimal(double value) {
  // Infinity and NaN return early, as they must not get the ".0" that turns "2" into "2.0".
  if (!std::isfinite(value)) return QString::number(value);
  QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace kv
