#pragma once
// The binary encoding and the event kinds: what the link does with each frame.
#include <string>
#include <optional>
#include <string_view>
#include <vector>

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
//
// parseDeviceEvent takes one exception: a text field whose only fault is invalid UTF-8 (a USB stick's
// Latin-1 file name) is read with each bad sequence replaced by U+FFFD, and the rest of the event is
// kept. The full names of the repaired fields go to `repairedFields` when given.
Result<k5::DeviceEvent> parseDeviceEvent(std::string_view bytes, std::vector<std::string>* repairedFields = nullptr);
Result<k5::settings::Settings> parseSettings(std::string_view bytes);

// `text` with each maximal subpart of an ill-formed UTF-8 sequence replaced by one U+FFFD, by the
// engine's one repair (utf8_lossy); `changed` tells whether there was one.
std::string repairUtf8(std::string_view text, bool* changed = nullptr);

// The frame with the invalid UTF-8 of its text fields repaired, read field by field as unknown
// fields and told apart by the message's descriptor; none when the frame is malformed in any
// other way than that.
std::optional<std::string> repairTextFields(const google::protobuf::Descriptor* type, std::string_view bytes,
                                            std::vector<std::string>* repairedFields = nullptr);

}  // namespace kv::protocol
