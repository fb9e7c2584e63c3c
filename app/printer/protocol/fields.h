#pragma once
// Checked setters for the protocol's 32-bit and float fields, and the nullable number.
//
// The generated setters take the field's own C++ type, so a wider value passed to them is silently cut.
// Every 32-bit and float field that gets its value from a computation or from input goes through these
// instead: they check the range, leave the message unchanged and throw ArgumentError when it does not fit.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "printer/proto/k5_globals.pb.h"

namespace google::protobuf {
class Message;
class FieldDescriptor;
}  // namespace google::protobuf

namespace kv::protocol {

// A value that does not fit the field: "Illegal to set field <name> (<tag>) of <full name> to value (<v>): <why>".
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Fields are named by tag (the generated k...FieldNumber constants) or by their protocol name. A field
// that does not exist or has another type is a programming error: std::logic_error.
void setInt32(google::protobuf::Message& message, int fieldNumber, std::int64_t value);
void setInt32(google::protobuf::Message& message, std::string_view fieldName, std::int64_t value);
void setUInt32(google::protobuf::Message& message, int fieldNumber, std::int64_t value);
void setUInt32(google::protobuf::Message& message, std::string_view fieldName, std::int64_t value);
// A float field takes any value within the float's finite range, NaN or an infinity; a double field any value.
void setReal(google::protobuf::Message& message, int fieldNumber, double value);
void setReal(google::protobuf::Message& message, std::string_view fieldName, double value);

// The same checks on a field descriptor of the message (used by the settings-file reader).
void setInt32(google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field, std::int64_t value);
void setUInt32(google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field, std::int64_t value);
void setReal(google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field, double value);

// The text of a range failure, for a value already known not to fit.
std::string illegalValueText(const google::protobuf::FieldDescriptor* field, std::string_view value,
                             std::string_view reason);

// NullableInt: holds a number only in its data case; the null case and an empty one hold none.
using NullableInt = k5::globals::NullableInt;
NullableInt makeNullableInt(std::optional<std::int64_t> data = std::nullopt);
std::optional<std::int64_t> nullableValue(const NullableInt& value);

// One channel's entry of a per-channel map; a command with a channel changes only that entry.
// A channel number the enum does not list changes nothing and reads as 0.
void setChannelValue(k5::globals::ChannelMap& map, k5::globals::InkChannel channel, std::int64_t value);
std::int64_t channelValue(const k5::globals::ChannelMap& map, k5::globals::InkChannel channel);

}  // namespace kv::protocol
