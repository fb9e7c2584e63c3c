/*
 * Keeps edited printer settings between protocol messages and pages without losing which fields
 * were set. Reading copies the fields that are present into optionals, and writing sends back just
 * the filled ones, so a message survives the round trip with absent fields still absent. Channel
 * values live in a small list searched from the front.
 */
#include "settings/editor/settings_values.h"

#include "printer/protocol/fields.h"

#include <algorithm>

namespace kv {

void ChannelValues::set(k5::globals::InkChannel channel, qint64 value) {
  // Overwriting in place keeps the entry's position. Order counts in operator==, so the same pairs
  // set in another order compare unequal.
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [channel](const Entry& entry) { return entry.first == channel; });
  if (it != entries_.end()) {
    it->second = value;
  } else {
    entries_.emplace_back(channel, value);
  }
}

std::optional<qint64> ChannelValues::value(k5::globals::InkChannel channel) const {
  for (const Entry& entry : entries_) {
    if (entry.first == channel) return entry.second;
  }
  return std::nullopt;
}

LaserOffsetValue LaserOffsetValue::fromMessage(const k5::settings::LaserOffset& message) {
  LaserOffsetValue value;
  // An explicit zero is kept as a set value, while a missing x stays empty.
  if (message.has_x()) value.x = message.x();
  if (message.has_y()) value.y = message.y();
  if (message.has_xbottom()) value.xBottom = message.xbottom();
  if (message.has_ybottom()) value.yBottom = message.ybottom();
  return value;
}

k5::settings::LaserOffset LaserOffsetValue::toMessage() const {
  k5::settings::LaserOffset message;
  // Testing the optional, not the number, lets an entered 0 reach the message.
  if (x) protocol::setInt32(message, k5::settings::LaserOffset::kXFieldNumber, *x);
  if (y) protocol::setInt32(message, k5::settings::LaserOffset::kYFieldNumber, *y);
  if (xBottom) protocol::setInt32(message, k5::settings::LaserOffset::kXBottomFieldNumber, *xBottom);
  if (yBottom) protocol::setInt32(message, k5::settings::LaserOffset::kYBottomFieldNumber, *yBottom);
  return message;
}

DistanceControlModeValue DistanceControlModeValue::fromMessage(
    const k5::settings::SetAutomaticDistanceControlMode& message) {
  DistanceControlModeValue value;
  if (message.has_mode()) value.mode = message.mode();
  if (message.has_lookahead()) value.lookahead = message.lookahead();
  return value;
}

k5::settings::SetAutomaticDistanceControlMode DistanceControlModeValue::toMessage() const {
  k5::settings::SetAutomaticDistanceControlMode message;
  if (mode) protocol::setInt32(message, k5::settings::SetAutomaticDistanceControlMode::kModeFieldNumber, *mode);
  if (lookahead) {
    // Lookahead is an unsigned field, mode a signed one, hence the different setters.
    protocol::setUInt32(message, k5::settings::SetAutomaticDistanceControlMode::kLookaheadFieldNumber, *lookahead);
  }
  return message;
}

}  // namespace kv
