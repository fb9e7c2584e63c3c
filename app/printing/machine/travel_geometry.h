#pragma once
// The machine's vertical geometry: how tall an image may be printed from where the head stands,
// and which segments the vertical axis needs for a travel. Micrometres throughout.
#include "printer/protocol/messages_fwd.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

inline constexpr std::int64_t kUnlimitedHeightOffset = 610000;
inline constexpr std::int64_t kLongMountExtra = 135000;
inline constexpr std::int64_t kLimitMargin = 230000;
inline constexpr std::int64_t kAxisBaseTravel = 1660000;

// The printable height from `height`; negative when nothing fits. Saturates at the 64-bit range.
std::int64_t maxImageHeight(std::optional<std::int64_t> upperLimit, std::optional<std::int64_t> lowerLimit,
                            k5::settings::PrintStartPosition startPosition, std::int64_t height, bool longHeadMount);

// The four base segments, then the extension segments for `travel`.
std::vector<std::int64_t> axisExtensionSegments(std::int64_t travel);
// No drawn axis grows past this many extension segments, whatever travel is reported.
inline constexpr std::size_t kMaxExtensionSegments = 64;

// The lower-limit marker's vertical alignment, -1 top to +1 bottom: (1 - L / H) * 2 - 1 with
// L the lower limit (0 when none) and H the upper one (2 000 000 when none); clamped to -1..1,
// and at the bottom when H is not positive.
double lowerLimitMarkerAlignment(std::optional<std::int64_t> lower, std::optional<std::int64_t> upper);

// A millimetre value as the shortest text that reads back as the same number, always with a
// decimal point: 3000.0, 1234.567.
QString shortestDecimal(double value);

}  // namespace kv
