#pragma once
// The axes the operator drives by hand, and the message each sends for a continuous value.
#include "printer/protocol/messages_fwd.h"

#include <QString>

#include <optional>

namespace kv {

enum class Axis { x, y, z, r };

// "Axis." followed by the value's name.
QString axisText(Axis axis);

// The continuous command for a slider value in -1..1: steering (x), vertical (y), distance (z),
// steer step x 100 truncated (r). None for a value that is not finite.
std::optional<k5::DeviceMessage> continuousAxisMessage(Axis axis, double value);

// A relative step of the x or y axis (micrometres); none outside the 32-bit range.
std::optional<k5::DeviceMessage> relativeStepMessage(Axis axis, std::int64_t micrometres);

// A job is active while the printer loads, prints or pauses one.
bool jobActive(const k5::printjob::PrintjobUpdate& update);

// A signed number with its unit as one isolated piece of text (first strong isolate), so that a
// right-to-left sentence around it keeps its sign in front and its unit behind.
QString isolatedNumber(const QString& text);

}  // namespace kv
