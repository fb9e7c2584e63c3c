#pragma once
// The small rules under the workflow and printer-settings screens: how their number entries
// filter, clamp and convert, what the ink shot tile reports, the upper-limit toggle's colour and
// command, the step bar's underline and the image name field. Plain functions, so each screen
// only places them.
#include "foundation/units.h"
#include "foundation/widgets/text_controller.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace k5 {
class DeviceMessage;
}

namespace kv {

// Rounds to the nearest integer, halves away from zero, saturated to the 64-bit range; a value
// that is not finite gives nothing.
std::optional<std::int64_t> roundHalfAwayFromZero(double value);

// The text as a plain decimal integer (an optional sign and digits only); none for an empty
// text or a number outside the 64-bit range.
std::optional<std::int64_t> parseDecimalInteger(const QString& text);
// The text as a decimal number ("12", "-0.25", "3."); none when it is not one (empty, "-").
std::optional<double> parseDecimalNumber(const QString& text);
// A typed decimal number, read wholly (surrounding spaces aside): digits with a point as the
// decimal separator in every locale, as the fields' own prefills write it ("1234.567" where the
// locale groups thousands with "." too). Never a comma, a group separator, an exponent or a
// unit: "1,000" and "12,5" are no numbers. Too many digits read as an infinity.
std::optional<double> parseDecimalEntry(const QString& text);

// ---- Integer entry filters --------------------------------------------------------------

// Drops every character that is not 0 to 9; the cursor stays after the same kept character.
TextEditValue digitsOnlyFilter(const TextEditValue& oldValue, const TextEditValue& newValue);
// Reads the new text as an integer: when it does not read, the text becomes empty (cursor kept,
// within the text); otherwise the clamped integer in plain decimal with the cursor at the new
// cursor position, within the text. Needs min <= max.
TextEditValue clampIntegerText(const TextEditValue& newValue, std::int64_t min, std::int64_t max);

// ---- Dwell time page --------------------------------------------------------------------

inline constexpr std::int64_t kDwellTimeMaxSeconds = 60;
// The start distance's largest entry in the unit: 4000 mm, 400 cm, 157 inches.
std::int64_t dwellDistanceUpperBound(Unit unit);
// The suffix of the distance entry: "mm", "cm", or the inch sign.
QString dwellDistanceSuffix(Unit unit);
// The time entry as milliseconds; 0 when the text does not read as a number.
std::int64_t dwellTimeMillisecondsFromText(const QString& text);
// The distance entry as the printer's start value in units of 10 mm; 0 when it does not read.
std::int64_t dwellStartFromDistanceText(Unit unit, const QString& text);
// What the two fields show for the stored values when the page starts.
QString dwellTimeTextFromMilliseconds(std::int64_t milliseconds);
QString dwellDistanceTextFromStart(Unit unit, std::int64_t start);

// ---- Laser offset page ------------------------------------------------------------------

inline constexpr std::int32_t kLaserOffsetLimit = 10000;  // micrometres either way
// The value an entry of `y` or `yBottom` stores: the negated micrometres, clamped to
// -10000..10000; none (nothing changes) when the text does not read as a number.
std::optional<std::int32_t> laserOffsetFromEntry(Unit unit, const QString& text);

// ---- Ink shot count tile ----------------------------------------------------------------

inline constexpr std::int64_t kRecommendedInkShotCount = 3;
// The text under the spin box: empty for no text; none when the text reads as 3; otherwise
// `recommendedPrefix` followed by " 3".
std::optional<QString> inkShotCountValidation(const std::optional<QString>& text, const QString& recommendedPrefix);
// The spin box value truncated towards zero (saturated; not finite gives 0).
std::int64_t inkShotCountFromValue(double value);

// ---- Upper vertical-limit toggle --------------------------------------------------------

enum class UpperLimitColorRole { primary, blinkingWarning, onSurface };
inline constexpr unsigned kUpperLimitWarningAmber = 0xFFFFC107;
inline constexpr unsigned kUpperLimitWarningRed = 0xFFF44336;
// Primary with a soft upper limit; the blinking warning without any upper limit; on-surface
// when only a hard one exists.
UpperLimitColorRole upperLimitColorRole(const std::optional<std::int64_t>& softUpperLimit,
                                        const std::optional<std::int64_t>& effectiveUpperLimit);
// Pressing the toggle: sets the soft upper limit at `verticalPosition` when none is set,
// otherwise clears it (a SetVerticalMax without value).
k5::DeviceMessage upperLimitToggleCommand(const std::optional<std::int64_t>& softUpperLimit,
                                          std::int64_t verticalPosition);

// ---- Print step bar underline -----------------------------------------------------------

struct UnderlineGeometry {
  double left = 0;
  double width = 0;
};
struct UnderlineInput {
  double barWidth = 0;
  int stepCount = 4;  // the number of steps, the last one included
  int currentIndex = 0;
  bool printActive = false;  // a job is loading, printing or paused
  double page = 0;           // the page view's position; 0 when it reports none
};
inline constexpr double kStepBarCompactWidth = 450;
inline constexpr double kStepBarVeryCompactWidth = 370;
inline constexpr double kStepUnderlineHeight = 2;
UnderlineGeometry printStepUnderline(const UnderlineInput& input);

// ---- Image details panel, name field ----------------------------------------------------

// The last component of the image's path, extension included; empty without an image.
QString imageNameFromPath(const std::optional<QString>& imagePath);

// The name field's text and the name last shown: the user's edits stay until the image's name
// changes.
class ImageNameFieldState {
 public:
  explicit ImageNameFieldState(TextController& controller) : controller_(controller) {}
  // At start, and at every later change of the loaded image.
  void start(const std::optional<QString>& imagePath);
  // True when the field was set anew.
  bool update(const std::optional<QString>& imagePath);
  const QString& lastShown() const { return lastShown_; }

 private:
  TextController& controller_;
  QString lastShown_;
};

// ---- Move-to-position dialog choices ----------------------------------------------------

// Vertical and absolute at first; absolute implies vertical, horizontal implies relative.
struct MoveToPositionChoice {
  bool vertical = true;
  bool relative = false;
  void chooseVertical(bool isVertical);
  void chooseRelative(bool isRelative);
};

// The preview layer a tap on a thumbnail shows next: 0 (colour) and 1 (white) in turn.
inline int nextPreviewLayer(int shown) { return shown == 0 ? 1 : 0; }

}  // namespace kv
