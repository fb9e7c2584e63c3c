#pragma once
// The binary encoding and the event kinds: what the link does with each frame.
#include <string>
#include <string_view>

#include "printer/proto/k5.pb.h"
#include "printer/protocol/result.h"

namespace kv::protocol {

// The cases of DeviceEvent's eventKind oneof, in this order, and notSet for an event without one.
enum class DeviceEvent_EventKind {
  maintenance,
  deviceInfo,
  deviceStats,
  deviceState,
  drivePosition,
  driveParams,
  printUpdate,
  fsData,
  fsIndexing,
  fsUnmounted,
  settings,
  config,
  updateDetected,
  updateFinished,
  logEntry,
  updateProgress,
  keepalive,
  errorEvent,
  notSet,
};

DeviceEvent_EventKind eventKind(const k5::DeviceEvent& event);
// The bare case name: "deviceState".
std::string eventKindName(DeviceEvent_EventKind kind);
// The text form: "DeviceEvent_EventKind.deviceState".
std::string toString(DeviceEvent_EventKind kind);

// The standard binary encoding: fields in ascending tag order, every set field written, even at its default.
// Map entries are written in key order, so equal messages encode to equal bytes.
std::string encode(const google::protobuf::Message& message);

// Value equality of two messages of the same type: the same fields set to the same values (maps compared
// as maps, NaN unequal to itself as in C++).
bool messagesEqual(const google::protobuf::Message& a, const google::protobuf::Message& b);

// Each parse reads into a fresh message; on malformed bytes (truncated, bad tag or wire type, nested too
// deep, invalid UTF-8 in a text field) the result holds only the error. Unknown tags and enum numbers are kept.
Result<k5::DeviceEvent> parseDeviceEvent(std::string_view bytes);
Result<k5::settings::Settings> parseSettings(std::string_view bytes);

}  // namespace kv::protocol
