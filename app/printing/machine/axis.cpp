/*
 * Turns an axis and a value into the device message that moves that axis. Continuous values and
 * relative steps use different messages, and a request that cannot be expressed yields no message
 * instead of an error. The remaining functions name an axis, test the job state and wrap a number
 * for display.
 */
#include "printing/machine/axis.h"

#include "foundation/bidi_text.h"
#include "printer/protocol/factories.h"

#include <cmath>

namespace kv {

QString axisText(Axis axis) {
  switch (axis) {
    case Axis::x:
      return QStringLiteral("Axis.x");
    case Axis::y:
      return QStringLiteral("Axis.y");
    case Axis::z:
      return QStringLiteral("Axis.z");
    case Axis::r:
      return QStringLiteral("Axis.r");
  }
  return {};
}

std::optional<k5::DeviceMessage> continuousAxisMessage(Axis axis, double value) {
  // Infinity and NaN are stopped here, before the conversion to an integer for r, which is
  // undefined for them.
  if (!std::isfinite(value)) return std::nullopt;
  using protocol::makeDeviceMessage;
  switch (axis) {
    case Axis::x:
      return makeDeviceMessage({.controlSteering = protocol::makeSetSteeringControl(value)});
    case Axis::y:
      return makeDeviceMessage({.controlVertical = protocol::makeSetVerticalControl(value)});
    case Axis::z:
      return makeDeviceMessage({.controlDistance = protocol::makeSetDistanceControl(value)});
    case Axis::r:
      // Truncation goes towards zero, so 0.567 and -0.567 become 56 and -56.
      return makeDeviceMessage(
          {.controlSteerStep = protocol::makeSetSteerStep(static_cast<std::int64_t>(std::trunc(value * 100)))});
  }
  return std::nullopt;
}

std::optional<k5::DeviceMessage> relativeStepMessage(Axis axis, std::int64_t micrometres) {
  // The z and r axes have no relative step message here.
  if (axis != Axis::x && axis != Axis::y) return std::nullopt;
  // A step the factory refuses becomes an empty result, so callers test one optional and need not
  // catch anything.
  try {
    return protocol::makeDeviceMessage({.relativeControl = protocol::makeSetRelativeControl(
                                            axis == Axis::x ? k5::control::X : k5::control::Y, micrometres)});
  } catch (const protocol::ArgumentError&) {
    return std::nullopt;
  }
}

bool jobActive(const k5::printjob::PrintjobUpdate& update) {
  const auto state = update.printstate();
  return state == k5::printjob::LOADING || state == k5::printjob::PRINTING || state == k5::printjob::PAUSED;
}

QString isolatedNumber(const QString& text) { return bidi::isolate(text); }

}  // namespace kv
