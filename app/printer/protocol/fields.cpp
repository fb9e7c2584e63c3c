/*
 * Writes numbers into protobuf messages through reflection and refuses those that the field cannot
 * hold. The overloads by tag and by name only look up the descriptor and pass it to the descriptor
 * overload, which runs fieldOf, then the range check, then the single write. Since the write comes
 * last, a throw leaves the message as it was. The helpers for nullable numbers and channel maps
 * use the generated accessors directly.
 */
#include "printer/protocol/fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "printer/protocol/number_text.h"

namespace kv::protocol {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Lets through only a singular field of this very message type with C++ type a or b. setReal
// passes two types; the integer setters pass the same one twice.
const FieldDescriptor* fieldOf(const Message& message, const FieldDescriptor* field, FieldDescriptor::CppType a,
                               FieldDescriptor::CppType b) {
  // The null test must come first: byNumber and byName give null for an unknown field, and the
  // error can then name only the message. The second test catches a descriptor taken from another
  // message type.
  if (!field || field->containing_type() != message.GetDescriptor())
    throw std::logic_error("no such field in " + message.GetDescriptor()->full_name());
  // Reflection treats a singular setter on a repeated field, or one of the wrong type, as a fatal
  // usage error, so both are turned into an exception here.
  if (field->is_repeated() || (field->cpp_type() != a && field->cpp_type() != b))
    throw std::logic_error("field " + field->name() + " of " + message.GetDescriptor()->full_name() +
                           " has another type");
  return field;
}

const FieldDescriptor* byNumber(const Message& message, int number) {
  return message.GetDescriptor()->FindFieldByNumber(number);
}

const FieldDescriptor* byName(const Message& message, std::string_view name) {
  return message.GetDescriptor()->FindFieldByName(std::string(name));
}

}  // namespace

std::string illegalValueText(const FieldDescriptor* field, std::string_view value, std::string_view reason) {
  std::string text = "Illegal to set field ";
  text += field->name();
  text += " (";
  text += std::to_string(field->number());
  text += ") of ";
  text += field->containing_type()->full_name();
  text += " to value (";
  text += value;
  text += "): ";
  text += reason;
  return text;
}

void setInt32(Message& message, const FieldDescriptor* field, std::int64_t value) {
  field = fieldOf(message, field, FieldDescriptor::CPPTYPE_INT32, FieldDescriptor::CPPTYPE_INT32);
  // The comparison runs in 64 bits, before the cast. 2147483648 is refused, where the cast alone
  // would have made it -2147483648.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw ArgumentError(illegalValueText(field, std::to_string(value), "not in range -2147483648..2147483647"));
  message.GetReflection()->SetInt32(&message, field, static_cast<std::int32_t>(value));
}

void setUInt32(Message& message, const FieldDescriptor* field, std::int64_t value) {
  field = fieldOf(message, field, FieldDescriptor::CPPTYPE_UINT32, FieldDescriptor::CPPTYPE_UINT32);
  // The unsigned limit is widened to 64 bits for the comparison, so a negative value is not turned
  // into a large unsigned one; -1 fails the first test.
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
    throw ArgumentError(illegalValueText(field, std::to_string(value), "not in range 0..4294967295"));
  message.GetReflection()->SetUInt32(&message, field, static_cast<std::uint32_t>(value));
}

void setReal(Message& message, const FieldDescriptor* field, double value) {
  field = fieldOf(message, field, FieldDescriptor::CPPTYPE_FLOAT, FieldDescriptor::CPPTYPE_DOUBLE);
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_DOUBLE) {
    message.GetReflection()->SetDouble(&message, field, value);
    return;
  }
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // Only finite values are tested, so NaN and the infinities pass to the cast, which keeps them.
  // 1e39 is refused instead of being cast to a float that cannot hold it.
  if (std::isfinite(value) && (value > kFloatMax || value < -kFloatMax))
    throw ArgumentError(illegalValueText(field, realText(value), "not in range of a float (±3.4028234663852886e38)"));
  message.GetReflection()->SetFloat(&message, field, static_cast<float>(value));
}

void setInt32(Message& message, int fieldNumber, std::int64_t value) {
  setInt32(message, byNumber(message, fieldNumber), value);
}
void setInt32(Message& message, std::string_view fieldName, std::int64_t value) {
  setInt32(message, byName(message, fieldName), value);
}
void setUInt32(Message& message, int fieldNumber, std::int64_t value) {
  setUInt32(message, byNumber(message, fieldNumber), value);
}
void setUInt32(Message& message, std::string_view fieldName, std::int64_t value) {
  setUInt32(message, byName(message, fieldName), value);
}
void setReal(Message& message, int fieldNumber, double value) {
  setReal(message, byNumber(message, fieldNumber), value);
}
void setReal(Message& message, std::string_view fieldName, double value) {
  setReal(message, byName(message, fieldName), value);
}

NullableInt makeNullableInt(std::optional<std::int64_t> data) {
  NullableInt value;
  // Without data neither case of the message is chosen; nullableValue reads that as no number. A
  // given 0 is stored and comes back as 0.
  if (data) value.set_data(*data);
  return value;
}

std::optional<std::int64_t> nullableValue(const NullableInt& value) {
  if (value.has_data()) return value.data();
  return std::nullopt;
}

void setChannelValue(k5::globals::ChannelMap& map, k5::globals::InkChannel channel, std::int64_t value) {
  switch (channel) {
    case k5::globals::CYAN:
      map.set_cyan(value);
      break;
    case k5::globals::MAGENTA:
      map.set_magenta(value);
      break;
    case k5::globals::YELLOW:
      map.set_yellow(value);
      break;
    case k5::globals::KEY:
      map.set_key(value);
      break;
    case k5::globals::FIFTH:
      map.set_fifth(value);
      break;
    // A protobuf enum variable can hold a number without a name, so this branch can be reached.
    default:
      break;
  }
}

std::int64_t channelValue(const k5::globals::ChannelMap& map, k5::globals::InkChannel channel) {
  switch (channel) {
    case k5::globals::CYAN:
      return map.cyan();
    case k5::globals::MAGENTA:
      return map.magenta();
    case k5::globals::YELLOW:
      return map.yellow();
    case k5::globals::KEY:
      return map.key();
    case k5::globals::FIFTH:
      return map.fifth();
    default:
      return 0;
  }
}

}  // namespace kv::protocol
