/*
 * Turns printer frames into messages and messages into bytes, and names the kind of an event. An
 * event is first parsed strictly; only when that fails does a slower path read the same bytes as
 * unknown fields, mend the text that the descriptor points out and parse the rewritten bytes once
 * more. The repair recurses between two helpers, one working on bytes and one on the fields read
 * from them. Calls share nothing but a constant name table.
 */
#include "printer/protocol/codec.h"

#include <array>
#include <cstdint>
#include <limits>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <korvane_container/file.h>

namespace kv::protocol {

namespace {

// Indexed by the enum's number, so the order must stay that of DeviceEvent_EventKind: deviceState
// is 3 and finds the fourth entry. With fewer than 19 names the remaining entries would be null
// pointers, which eventKindName must not turn into a string.
constexpr std::array<const char*, 19> kKindNames = {
    "maintenance", "deviceInfo",     "deviceStats", "deviceState", "drivePosition", "driveParams",    "printUpdate",
    "fsData",      "fsIndexing",     "fsUnmounted", "settings",    "config",        "updateDetected", "updateFinished",
    "logEntry",    "updateProgress", "keepalive",   "errorEvent",  "notSet",
};

template <typename M>
Result<M> parseFresh(std::string_view bytes) {
  M message;
  // The parser takes its length as an int, so the size is tested before the cast; a larger one
  // would wrap to a wrong or negative length.
  const bool fits = bytes.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (!fits || !message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
    return Result<M>::failure("Failed to parse " + M::descriptor()->full_name() + " from " +
                              std::to_string(bytes.size()) + " bytes: malformed message");
  return Result<M>::success(std::move(message));
}

// The repair parses each nested message in a separate call, so the parser cannot count the levels
// itself and the depth is passed along instead. The frame is level 0, level 100 is still read and
// level 101 is refused.
constexpr int kMaxRepairDepth = 100;  // the parser's own nesting limit

bool repairMessage(const google::protobuf::Descriptor* type, std::string_view bytes, std::string& out,
                   std::vector<std::string>* repaired, int depth);

// Repairs the text fields of `fields`, read as a `type`, in place, and the ones of the messages
// inside; false when a group, or a message field that holds no message, makes them malformed.
bool repairFields(const google::protobuf::Descriptor* type, google::protobuf::UnknownFieldSet& fields,
                  std::vector<std::string>* repaired, int depth) {
  using google::protobuf::FieldDescriptor;
  using google::protobuf::UnknownField;
  for (int i = 0; i < fields.field_count(); ++i) {
    UnknownField& field = *fields.mutable_field(i);
    switch (field.type()) {
      case UnknownField::TYPE_VARINT:
      case UnknownField::TYPE_FIXED32:
      case UnknownField::TYPE_FIXED64:
        break;
      case UnknownField::TYPE_LENGTH_DELIMITED: {
        // Unknown numbers, bytes fields and packed numbers match neither branch and keep their
        // bytes. A map field counts as a message here, its entries holding a key and a value
        // field, so text keys are repaired as well.
        const FieldDescriptor* known = type ? type->FindFieldByNumber(field.number()) : nullptr;
        if (known != nullptr && known->type() == FieldDescriptor::TYPE_STRING) {
          bool changed = false;
          std::string fixed = repairUtf8(field.length_delimited(), &changed);
          if (changed) {
            if (repaired) repaired->push_back(known->full_name());
            *field.mutable_length_delimited() = std::move(fixed);
          }
        } else if (known != nullptr && known->type() == FieldDescriptor::TYPE_MESSAGE) {
          std::string inner;
          if (!repairMessage(known->message_type(), field.length_delimited(), inner, repaired, depth + 1)) return false;
          *field.mutable_length_delimited() = std::move(inner);
        }
        break;
      }
      case UnknownField::TYPE_GROUP:
        return false;  // not used by this protocol
    }
  }
  return true;
}

// Reads `bytes` as the fields of a `type` without checking their text, repairs them and writes
// them back in the order read. A frame that is malformed as wire format (a zero tag, an unknown
// wire type, a truncated field, an end of group without its start) does not read.
bool repairMessage(const google::protobuf::Descriptor* type, std::string_view bytes, std::string& out,
                   std::vector<std::string>* repaired, int depth) {
  if (depth > kMaxRepairDepth || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  google::protobuf::UnknownFieldSet fields;
  if (!fields.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return false;
  if (!repairFields(type, fields, repaired, depth)) return false;
  // Writing the fields anew recomputes the length prefixes. A Latin-1 name of "caf" and the byte
  // E9 has 4 bytes; E9 becomes the three bytes of U+FFFD, so the length goes from 4 to 6 and the
  // enclosing messages grow with it.
  return fields.SerializeToString(&out);
}

}  // namespace

std::string repairUtf8(std::string_view text, bool* changed) {
  const bool wellFormed = is_valid_utf8(text);
  if (changed) *changed = !wellFormed;
  return wellFormed ? std::string(text) : utf8_lossy(text);
}

std::optional<std::string> repairTextFields(const google::protobuf::Descriptor* type, std::string_view bytes,
                                            std::vector<std::string>* repairedFields) {
  std::string out;
  out.reserve(bytes.size() + 16);
  // After a failure repairedFields may hold names pushed before the fault, so the list counts only
  // together with a result.
  if (!repairMessage(type, bytes, out, repairedFields, 0)) return std::nullopt;
  return out;
}

DeviceEvent_EventKind eventKind(const k5::DeviceEvent& event) {
  using E = k5::DeviceEvent;
  using K = DeviceEvent_EventKind;
  // The oneof's cases are numbered by field tag, so they are mapped one by one rather than cast.
  // Without a default label compilers can warn of an unmapped case, which would come out as
  // notSet.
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
    // The inner block matters: the coded stream hands its unused buffer back when destroyed, and
    // only then does the string have its final length.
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

Result<k5::DeviceEvent> parseDeviceEvent(std::string_view bytes, std::vector<std::string>* repairedFields) {
  auto parsed = parseFresh<k5::DeviceEvent>(bytes);
  if (parsed) return parsed;
  // Only a frame that parses once its text fields are valid UTF-8 is taken; any other fault
  // keeps the frame refused with the first error.
  std::vector<std::string> repaired;
  const auto fixed = repairTextFields(k5::DeviceEvent::descriptor(), bytes, &repaired);
  // With no field repaired the text was not at fault, and a second parse would fail the same way.
  if (!fixed || repaired.empty()) return parsed;
  auto second = parseFresh<k5::DeviceEvent>(*fixed);
  if (!second) return parsed;
  // Written only on this path: after a clean first parse or a refusal the caller's list keeps what
  // it held, so it should come in empty.
  if (repairedFields) *repairedFields = std::move(repaired);
  return second;
}

Result<k5::settings::Settings> parseSettings(std::string_view bytes) {
  return parseFresh<k5::settings::Settings>(bytes);
}

}  // namespace kv::protocol
