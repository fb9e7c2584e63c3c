#pragma once
// The value types of the printer settings edits. Numbers are held wide (64-bit), as the pages
// compute them; whether a value fits its protocol field is checked only when the command is
// built, so that an oversized entry is refused by name instead of being cut.
#include "printer/proto/k5.pb.h"

#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The wheel diameter the settings' wheel scales count from.
inline constexpr qint64 kWheelDiameterReference = 148060;

// Per-channel values in the order their channels were first set.
class ChannelValues {
 public:
  using Entry = std::pair<k5::globals::InkChannel, qint64>;

  // Replaces the channel's value where it has one, else appends it.
  void set(k5::globals::InkChannel channel, qint64 value);
  std::optional<qint64> value(k5::globals::InkChannel channel) const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  bool operator==(const ChannelValues& other) const = default;

 private:
  std::vector<Entry> entries_;
};

// A LaserOffset as the laser page edits it: the fields set, each as wide as entered.
struct LaserOffsetValue {
  std::optional<qint64> x;
  std::optional<qint64> y;
  std::optional<qint64> xBottom;
  std::optional<qint64> yBottom;

  static LaserOffsetValue fromMessage(const k5::settings::LaserOffset& message);
  // Throws protocol::ArgumentError when a field does not fit.
  k5::settings::LaserOffset toMessage() const;
  bool operator==(const LaserOffsetValue& other) const = default;
};

// A SetAutomaticDistanceControlMode as the distance control page edits it.
struct DistanceControlModeValue {
  std::optional<qint64> mode;
  std::optional<qint64> lookahead;  // 0.1 mm

  static DistanceControlModeValue fromMessage(const k5::settings::SetAutomaticDistanceControlMode& message);
  // Throws protocol::ArgumentError when a field does not fit.
  k5::settings::SetAutomaticDistanceControlMode toMessage() const;
  bool operator==(const DistanceControlModeValue& other) const = default;
};

// One setting as a page holds it: the printer's value last seen and the value being edited.
// A printer value that differs from the one last seen replaces both.
template <typename T>
class MirroredValue {
 public:
  explicit MirroredValue(T printer = T()) : seen_(printer), edited_(std::move(printer)) {}

  // True when the printer's value was new and replaced the edit.
  bool follow(const T& printer) {
    if (printer == seen_) return false;
    seen_ = printer;
    edited_ = printer;
    return true;
  }
  const T& seen() const { return seen_; }
  const T& edited() const { return edited_; }
  void edit(T value) { edited_ = std::move(value); }

 private:
  T seen_;
  T edited_;
};

}  // namespace kv
