/*
 * Turns typed text into the numbers that settings and printer commands carry, and stored numbers
 * back into field text. An entry must first match a strict pattern; then Qt converts it, and unit
 * conversion, rounding and clamping follow, so unreadable text ends as no value, 0 or an empty
 * field. Other rules pick a colour, build a command or compute the step bar's underline from their
 * arguments alone. Only the image name state and the move choice keep data between calls.
 */
#include "controls/entry_rules.h"

#include "foundation/units.h"

#include "printer/proto/k5.pb.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

std::optional<std::int64_t> roundHalfAwayFromZero(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);  // std::round rounds halves away from zero
  constexpr double kTwoTo63 = 0x1p63;
  // 2^63 itself does not fit a signed 64-bit integer while -2^63 does, hence >= here and a strict
  // < below. Casting a double outside the range would be undefined behaviour.
  if (rounded >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

std::optional<std::int64_t> parseDecimalInteger(const QString& text) {
  static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
  if (!kInteger.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;  // outside the 64-bit range
  return static_cast<std::int64_t>(value);
}

std::optional<double> parseDecimalNumber(const QString& text) {
  static const QRegularExpression kNumber(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  if (!kNumber.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseDecimalEntry(const QString& text) {
  const QString entry = text.trimmed();
  static const QRegularExpression kNumber(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
  if (!kNumber.match(entry).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = entry.toDouble(&ok);
  // Too many digits is still a number: an infinite one, which callers refuse by its size.
  if (!ok && !std::isinf(value)) return std::nullopt;
  return value;
}

TextEditValue digitsOnlyFilter(const TextEditValue&, const TextEditValue& newValue) {
  TextEditValue out;
  // The cursor is brought within the text first, then counted again as the digits kept before it:
  // "1a2b" with the cursor at 3 becomes "12" with the cursor at 2.
  const int cursor = std::clamp(newValue.cursor, 0, static_cast<int>(newValue.text.size()));
  for (int i = 0; i < newValue.text.size(); ++i) {
    const QChar c = newValue.text.at(i);
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      out.text.append(c);
      if (i < cursor) ++out.cursor;
    }
  }
  return out;
}

// With 0..60, "75" becomes "60" and "007" becomes "7", its cursor moving from 3 to 1. A number too
// long for 64 bits does not parse, so it empties the text instead of giving the maximum.
TextEditValue clampIntegerText(const TextEditValue& newValue, std::int64_t min, std::int64_t max) {
  const auto number = parseDecimalInteger(newValue.text);
  TextEditValue out;
  if (!number) {
    out.cursor = 0;  // the empty text has room for no other cursor
    return out;
  }
  out.text = QString::number(static_cast<qlonglong>(std::clamp(*number, min, max)));
  out.cursor = std::clamp(newValue.cursor, 0, static_cast<int>(out.text.size()));
  return out;
}

std::int64_t dwellDistanceUpperBound(Unit unit) {
  switch (unit) {
    case Unit::mm:
      return 4000;
    case Unit::cm:
      return 400;
    case Unit::fractInch:
    case Unit::deimalInch:
      return 157;  // 4000 / 25.4 to the nearest integer
  }
  return 4000;
}

QString dwellDistanceSuffix(Unit unit) { return unitSign(unit); }

std::int64_t dwellTimeMillisecondsFromText(const QString& text) {
  const auto seconds = parseDecimalNumber(text);
  if (!seconds) return 0;
  // "1.5" gives 1500. A finite entry can still overflow to infinity when multiplied; the rounding
  // then returns nothing and the result is 0.
  return roundHalfAwayFromZero(*seconds * 1000.0).value_or(0);
}

std::int64_t dwellStartFromDistanceText(Unit unit, const QString& text) {
  const auto number = parseDecimalNumber(text);
  if (!number) return 0;
  // Steps of 10 mm lose detail: 25 mm gives 2.5, is stored as 3 and reads back as 30 mm.
  return roundHalfAwayFromZero(entryToMillimetres(unit, *number) / 10.0).value_or(0);
}

// Whole seconds only, as the field takes no decimals: 1500 ms shows as "2".
QString dwellTimeTextFromMilliseconds(std::int64_t milliseconds) {
  return QString::number(
      static_cast<qlonglong>(roundHalfAwayFromZero(static_cast<double>(milliseconds) / 1000.0).value_or(0)));
}

QString dwellDistanceTextFromStart(Unit unit, std::int64_t start) {
  const double entry = millimetresToEntry(unit, static_cast<double>(start) * 10.0);
  return QString::number(static_cast<qlonglong>(roundHalfAwayFromZero(entry).value_or(0)));
}

std::optional<std::int32_t> laserOffsetFromEntry(Unit unit, const QString& text) {
  const auto number = parseDecimalNumber(text);
  if (!number) return std::nullopt;
  const auto micrometres = millimetresToMicrometres(entryToMillimetres(unit, *number));
  if (!micrometres) return std::nullopt;
  // Negate after clamping the magnitude, so the 64-bit minimum cannot overflow.
  const std::int64_t clamped = std::clamp<std::int64_t>(*micrometres, -kLaserOffsetLimit, kLaserOffsetLimit);
  // The limit also makes the narrowing to 32 bits fit. An entry of 0.25 mm is 250 micrometres and
  // stores -250; 12 mm is cut to 10000 and stores -10000.
  return static_cast<std::int32_t>(-clamped);
}

std::optional<QString> inkShotCountValidation(const std::optional<QString>& text, const QString& recommendedPrefix) {
  if (!text) return QString();
  // Compares the parsed number, not the text, so "03" also counts as 3. Text that does not parse
  // compares unequal and gets the recommendation.
  if (parseDecimalInteger(*text) == kRecommendedInkShotCount) return std::nullopt;
  return recommendedPrefix + QStringLiteral(" ") + QString::number(kRecommendedInkShotCount);
}

std::int64_t inkShotCountFromValue(double value) {
  if (!std::isfinite(value)) return 0;
  // Drops the fraction instead of rounding: 2.9 gives 2 and -2.9 gives -2.
  const double truncated = std::trunc(value);
  constexpr double kTwoTo63 = 0x1p63;
  if (truncated >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (truncated < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(truncated);
}

UpperLimitColorRole upperLimitColorRole(const std::optional<std::int64_t>& softUpperLimit,
                                        const std::optional<std::int64_t>& effectiveUpperLimit) {
  // The soft limit is tested first, so it wins whatever the effective limit holds.
  if (softUpperLimit) return UpperLimitColorRole::primary;
  if (!effectiveUpperLimit) return UpperLimitColorRole::blinkingWarning;
  return UpperLimitColorRole::onSurface;
}

k5::DeviceMessage upperLimitToggleCommand(const std::optional<std::int64_t>& softUpperLimit,
                                          std::int64_t verticalPosition) {
  k5::DeviceMessage message;
  // Taking the mutable submessage already selects this command, so leaving its value unset still
  // sends a SetVerticalMax, the form that clears the limit.
  k5::control::SetVerticalMax* vmax = message.mutable_controlvmax();
  if (!softUpperLimit) vmax->mutable_value()->set_data(verticalPosition);
  return message;
}

namespace {
double lerp(double a, double b, double t) { return a * (1.0 - t) + b * t; }
}  // namespace

UnderlineGeometry printStepUnderline(const UnderlineInput& in) {
  const int n = in.stepCount;
  // Fewer than two steps would divide by zero below; the negated comparison also turns away a NaN
  // width.
  if (n < 2 || !(in.barWidth > 0)) return {};
  const double itemWidth = in.barWidth / (n - 1);
  const bool compact = in.barWidth < kStepBarCompactWidth;
  const bool veryCompact = in.barWidth < kStepBarVeryCompactWidth;
  const double page = std::isfinite(in.page) ? in.page : 0.0;
  // While a job is active the last step is out of reach. With 4 steps on a 600 wide bar an item is
  // 200 wide, so p stops at 2 and the underline ends at 400 + 200 = 600.
  const double p = std::clamp(page, 0.0, static_cast<double>(in.printActive ? n - 2 : n - 1));

  UnderlineGeometry g;
  if (!compact) {
    g.left = itemWidth * p;
    g.width = itemWidth;
    return g;
  }
  const double base = veryCompact ? itemWidth : std::max(itemWidth, 150.0);
  const double d = std::abs(p - in.currentIndex);
  // In a compact bar the underline shrinks towards 48 as the page leaves the current step. At
  // width 420 with 4 steps, index 1 and page 1.5, the item width is 140, so the width is halfway
  // from 150 to 48, 99, and left is 24 + 94 = 118.
  g.width = lerp(base, 48, std::clamp(d, 0.0, 1.0));
  g.left = p > in.currentIndex ? 48 * (p - 1) + lerp(48, itemWidth, d) : 48 * p;
  // With 4 steps and an active job, every page from 2 upwards was clamped to exactly 2, so the
  // equality test catches them all.
  if (in.printActive && p == 2) {
    g.left = 96;
    g.width = itemWidth;
  }
  return g;
}

QString imageNameFromPath(const std::optional<QString>& imagePath) {
  if (!imagePath || imagePath->isEmpty()) return {};
  return QFileInfo(*imagePath).fileName();
}

void ImageNameFieldState::start(const std::optional<QString>& imagePath) {
  lastShown_ = imageNameFromPath(imagePath);
  controller_.setText(lastShown_);
}

bool ImageNameFieldState::update(const std::optional<QString>& imagePath) {
  const QString name = imageNameFromPath(imagePath);
  // Compares with the name last shown, not with the field's text, so edits survive. An image of
  // the same name from another folder counts as unchanged too.
  if (name == lastShown_) return false;
  start(imagePath);
  return true;
}

void MoveToPositionChoice::chooseVertical(bool isVertical) {
  vertical = isVertical;
  // Together with chooseRelative() this rules out horizontal with absolute: each setter corrects
  // the other field, while choosing vertical or relative leaves it alone.
  if (!vertical) relative = true;
}

void MoveToPositionChoice::chooseRelative(bool isRelative) {
  relative = isRelative;
  if (!relative) vertical = true;
}

}  // namespace kv
