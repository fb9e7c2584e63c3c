#include "printer/protocol/codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/wire_format_lite.h>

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

constexpr int kMaxRepairDepth = 100;  // the parser's own nesting limit

void appendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

bool repairMessage(const google::protobuf::Descriptor* type, std::string_view bytes, std::string& out,
                   std::vector<std::string>* repaired, int depth) {
  using google::protobuf::FieldDescriptor;
  using google::protobuf::internal::WireFormatLite;
  if (depth > kMaxRepairDepth || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               static_cast<int>(bytes.size()));
  while (input.CurrentPosition() < static_cast<int>(bytes.size())) {
    const std::uint32_t tag = input.ReadTag();
    if (tag == 0) return false;
    appendVarint(out, tag);
    switch (WireFormatLite::GetTagWireType(tag)) {
      case WireFormatLite::WIRETYPE_VARINT: {
        std::uint64_t value = 0;
        if (!input.ReadVarint64(&value)) return false;
        appendVarint(out, value);
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED64: {
        std::string raw;
        if (!input.ReadString(&raw, 8)) return false;
        out += raw;
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED32: {
        std::string raw;
        if (!input.ReadString(&raw, 4)) return false;
        out += raw;
        break;
      }
      case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
        std::uint32_t length = 0;
        std::string payload;
        if (!input.ReadVarint32(&length) || !input.ReadString(&payload, static_cast<int>(length))) return false;
        const FieldDescriptor* field = type ? type->FindFieldByNumber(WireFormatLite::GetTagFieldNumber(tag)) : nullptr;
        if (field != nullptr && field->type() == FieldDescriptor::TYPE_STRING) {
          bool changed = false;
          std::string fixed = repairUtf8(payload, &changed);
          if (changed) {
            if (repaired) repaired->push_back(field->full_name());
            payload = std::move(fixed);
          }
        } else if (field != nullptr && field->type() == FieldDescriptor::TYPE_MESSAGE) {
          std::string inner;
          if (!repairMessage(field->message_type(), payload, inner, repaired, depth + 1)) return false;
          payload = std::move(inner);
        }
        appendVarint(out, payload.size());
        out += payload;
        break;
      }
      default:
        return false;  // groups and unknown wire types: malformed for this protocol
    }
  }
  return true;
}

}  // namespace

std::string repairUtf8(std::string_view text, bool* changed) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  bool any = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Well-formed sequences: the length by the lead byte, and the range of the second byte.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3;
      low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3;
      high = 0x9F;
    } else if (lead == 0xF0) {
      length = 4;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4;
      high = 0x8F;
    }
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + good]);
      const unsigned char lo = good == 1 ? low : 0x80;
      const unsigned char hi = good == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++good;
    }
    if (length != 0 && good == length) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      any = true;
      i += std::max<std::size_t>(good, 1);
    }
  }
  if (changed) *changed = any;
  return out;
}

std::optional<std::string> repairTextFields(const google::protobuf::Descriptor* type, std::string_view bytes,
                                            std::vector<std::string>* repairedFields) {
  std::string out;
  out.reserve(bytes.size() + 16);
  if (!repairMessage(type, bytes, out, repairedFields, 0)) return std::nullopt;
  return out;
}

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

Result<k5::DeviceEvent> parseDeviceEvent(std::string_view bytes, std::vector<std::string>* repairedFields) {
  auto parsed = parseFresh<k5::DeviceEvent>(bytes);
  if (parsed) return parsed;
  // Only a frame that parses once its text fields are valid UTF-8 is taken; any other fault
  // keeps the frame refused with the first error.
  std::vector<std::string> repaired;
  const auto fixed = repairTextFields(k5::DeviceEvent::descriptor(), bytes, &repaired);
  if (!fixed || repaired.empty()) return parsed;
  auto second = parseFresh<k5::DeviceEvent>(*fixed);
  if (!second) return parsed;
  if (repairedFields) *repairedFields = std::move(repaired);
  return second;
}

Result<k5::settings::Settings> parseSettings(std::string_view bytes) {
  return parseFresh<k5::settings::Settings>(bytes);
}

}  // namespace kv::protocol
