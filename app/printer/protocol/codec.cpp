#include "printer/protocol/codec.h"

#include <array>
#include <limits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>

namespace kv::protocol {

namespace {

constexpr std::array<const char*, 19> kKindNames = {
    "maintenance", "deviceInfo",     "deviceStats", "deviceState", "drivePosition", "driveParams",    "printUpdate",
    "fsData",      "fsIndexing",     "fsUnmounted", "settings",    "config",        "updateDetected", "updateFinished",
    "logEntry",    "updateProgress", "keepalive",   "errorEvent",  "notSet",
};

template <typename M>
Result<M> parseFresh(std::string_view bytes) {
  M message;
  const bool fits = bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (!fits || !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    return Result<M>::failure("Failed to parse " + M::descriptor()->full_name() + " from " +
                              std::to_string(bytes.size()) + " bytes: malformed message");
  return Result<M>::success(std::move(message));
}

}  // namespace

DeviceEvent_EventKind eventKind(const k5::DeviceEvent& event) {
  using E = k5::DeviceEvent;
  using K = DeviceEvent_EventKind;
  switch (event.eventKind_case()) {
    case E::kMaintenance:
      return K::maintenance;
    case E::kDeviceInfo:
      return K::deviceInfo;
    case E::kDeviceStats:
      return K::deviceStats;
    case E::kDeviceState:
      return K::deviceState;
    case E::kDrivePosition:
      return K::drivePosition;
    case E::kDriveParams:
      return K::driveParams;
    case E::kPrintUpdate:
      return K::printUpdate;
    case E::kFsData:
      return K::fsData;
    case E::kFsIndexing:
      return K::fsIndexing;
    case E::kFsUnmounted:
      return K::fsUnmounted;
    case E::kSettings:
      return K::settings;
    case E::kConfig:
      return K::config;
    case E::kUpdateDetected:
      return K::updateDetected;
    case E::kUpdateFinished:
      return K::updateFinished;
    case E::kLogEntry:
      return K::logEntry;
    case E::kUpdateProgress:
      return K::updateProgress;
    case E::kKeepalive:
      return K::keepalive;
    case E::kErrorEvent:
      return K::errorEvent;
    case E::EVENTKIND_NOT_SET:
      break;
  }
  return K::notSet;
}

std::string eventKindName(DeviceEvent_EventKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : "notSet";
}

std::string toString(DeviceEvent_EventKind kind) { return "DeviceEvent_EventKind." + eventKindName(kind); }

std::string encode(const google::protobuf::Message& message) {
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

bool messagesEqual(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  return a.GetDescriptor() == b.GetDescriptor() && google::protobuf::util::MessageDifferencer::Equals(a, b);
}

Result<k5::DeviceEvent> parseDeviceEvent(std::string_view bytes) { return parseFresh<k5::DeviceEvent>(bytes); }

Result<k5::settings::Settings> parseSettings(std::string_view bytes) {
  return parseFresh<k5::settings::Settings>(bytes);
}

}  // namespace kv::protocol
