/*
 * Converts protobuf messages to and from JSON whose keys are field tags, so a message with field 2
 * set to 5 becomes {"2":5}. Both directions walk the descriptor by reflection and need no code per
 * message type: appendObject and appendValue call each other to write, readObject and readValue to
 * read. Readers below readTagJson report trouble by throwing ReadError or ArgumentError;
 * readTagJson turns these into text, where an empty text means success. The settings functions at
 * the end are thin wrappers for one message type.
 */
#include "printer/protocol/settings_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <korvane_container/file.h>
#include <nlohmann/json.hpp>

#include "printer/protocol/fields.h"
#include "printer/protocol/number_text.h"

namespace kv::protocol {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Json = nlohmann::json;

namespace {

// ---- writing ----

// Appends `text` as a JSON string; ill-formed UTF-8 is repaired (each maximal subpart becomes
// the escape \ufffd), so the file stays readable.
void appendJsonString(std::string& out, const std::string& text) {
  // The escapes touch ASCII only, so escaping first leaves the subparts to repair as they were.
  std::string escaped;
  escaped.reserve(text.size() + 2);
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\b':
        escaped += "\\b";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          escaped += "\\u00";
          escaped += hex[c >> 4];
          escaped += hex[c & 0xF];
        } else {
          // Bytes from 0x80 up are copied as they are, since they may be parts of a UTF-8 sequence
          // that is judged only once the string is complete.
          escaped += byte;
        }
    }
  }
  out += '"';
  // The replacement already is an escape, so it has to go in after the escaping loop; earlier, its
  // backslash would have been doubled.
  out += utf8_lossy(escaped, "\\ufffd");
  out += '"';
}

// Declared ahead because appendValue and appendObject call each other for nested messages.
void appendObject(std::string& out, const Message& message);

void appendReal(std::string& out, const std::string& text) {
  // JSON readers take "-0" for the integer 0; "-0.0" keeps the sign of a negative zero.
  if (text == "-0") {
    out += "-0.0";
  } else if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
    // JSON has no literal for NaN or the infinities, so they are written as strings; doubleOf
    // recognises the same three spellings.
    out += '"';
    out += text;
    out += '"';
  } else {
    out += text;
  }
}

// One value of `field`: the singular value when index < 0, else element `index` of the repeated field.
void appendValue(std::string& out, const Message& message, const FieldDescriptor* field, int index) {
  const Reflection* r = message.GetReflection();
  // Reflection has separate getters for singular and repeated fields, and using the wrong kind is
  // a fatal error. The caller must therefore pass -1 for a singular field and a valid index for a
  // repeated one.
  const bool rep = index >= 0;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      out += std::to_string(rep ? r->GetRepeatedInt32(message, field, index) : r->GetInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      out += std::to_string(rep ? r->GetRepeatedUInt32(message, field, index) : r->GetUInt32(message, field));
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      // 64-bit numbers are quoted because many JSON readers hold numbers as doubles, which are
      // exact only up to 2^53: 9007199254740993 would come back as 9007199254740992. integerOf
      // accepts the quoted form.
      out += '"';
      out += std::to_string(rep ? r->GetRepeatedInt64(message, field, index) : r->GetInt64(message, field));
      out += '"';
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      out += '"';
      out += std::to_string(rep ? r->GetRepeatedUInt64(message, field, index) : r->GetUInt64(message, field));
      out += '"';
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      out += (rep ? r->GetRepeatedBool(message, field, index) : r->GetBool(message, field)) ? "true" : "false";
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      // Enums are written by number, so renaming a value does not affect files and a number
      // without a name still survives.
      out += std::to_string(rep ? r->GetRepeatedEnumValue(message, field, index) : r->GetEnumValue(message, field));
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      appendReal(out, realText(rep ? r->GetRepeatedFloat(message, field, index) : r->GetFloat(message, field)));
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      appendReal(out, realText(rep ? r->GetRepeatedDouble(message, field, index) : r->GetDouble(message, field)));
      break;
    case FieldDescriptor::CPPTYPE_STRING: {
      // The reference getters may build the string in scratch and return a reference to it, so
      // scratch has to live until appendJsonString is done.
      std::string scratch;
      appendJsonString(out, rep ? r->GetRepeatedStringReference(message, field, index, &scratch)
                                : r->GetStringReference(message, field, &scratch));
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      appendObject(out, rep ? r->GetRepeatedMessage(message, field, index) : r->GetMessage(message, field));
      break;
  }
}

// The descriptor lists fields in the order of their declaration, which may differ from tag order.
// Sorting a copy keeps the output the same when declarations are moved.
std::vector<const FieldDescriptor*> fieldsByTag(const google::protobuf::Descriptor* descriptor) {
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < descriptor->field_count(); ++i) fields.push_back(descriptor->field(i));
  std::sort(fields.begin(), fields.end(),
            [](const FieldDescriptor* a, const FieldDescriptor* b) { return a->number() < b->number(); });
  return fields;
}

// A map entry is written with both key and value, whatever their presence bits say.
void appendMap(std::string& out, const Message& message, const FieldDescriptor* field) {
  const Reflection* r = message.GetReflection();
  const int count = r->FieldSize(message, field);
  // Reflection shows a map as a repeated field of entry messages, with the key under tag 1 and the
  // value under tag 2.
  const FieldDescriptor* keyField = field->message_type()->map_key();
  const FieldDescriptor* valueField = field->message_type()->map_value();
  // Map order is unspecified in the runtime; sort by key so the file is stable.
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < count; ++i) {
    const Message& entry = r->GetRepeatedMessage(message, field, i);
    std::string key;
    std::string value;
    appendValue(key, entry, keyField, -1);
    appendValue(value, entry, valueField, -1);
    entries.emplace_back(std::move(key), std::move(value));
  }
  // Sorts by the written text, not by number: integer key 10 comes before 2. That is enough for a
  // stable file, and the order carries no meaning for a map.
  std::sort(entries.begin(), entries.end());
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    // Each entry is written as an ordinary message with tags 1 and 2. The reader therefore needs
    // no map code: it takes the array as a repeated message field.
    out += "{\"1\":";
    out += entries[i].first;
    out += ",\"2\":";
    out += entries[i].second;
    out += '}';
  }
  out += ']';
}

void appendObject(std::string& out, const Message& message) {
  const Reflection* r = message.GetReflection();
  out += '{';
  bool first = true;
  for (const FieldDescriptor* field : fieldsByTag(message.GetDescriptor())) {
    // HasField may not be called on a repeated field, so these are judged by size. A singular
    // field without presence tracking counts as unset at its default value and is left out; one
    // with presence is written even when it is 0.
    if (field->is_repeated() ? r->FieldSize(message, field) == 0 : !r->HasField(message, field)) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += std::to_string(field->number());
    out += "\":";
    // A map field also answers true to is_repeated, so this test has to come first, or the entries
    // would be written unsorted.
    if (field->is_map()) {
      appendMap(out, message, field);
    } else if (field->is_repeated()) {
      out += '[';
      const int count = r->FieldSize(message, field);
      for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        appendValue(out, message, field, i);
      }
      out += ']';
    } else {
      appendValue(out, message, field, -1);
    }
  }
  out += '}';
}

// ---- reading ----

struct ReadError {
  // The finished message for the caller of readTagJson; the type never leaves this source.
  std::string text;
};

// Applied twice: to the JSON levels while parsing, and to the message levels in readObject.
constexpr int kMaxDepth = 64;

// Gives the value on one line for an error text. With the default handler, dump would itself throw
// on ill-formed UTF-8 and hide the error being reported.
std::string valueText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Never returns, so callers can end on it without a return value. A number 2 for a bool field
// gives "Expected type bool, got 2".
[[noreturn]] void expected(const char* kind, const Json& value) {
  throw ReadError{std::string("Expected type ") + kind + ", got " + valueText(value)};
}

const char* kindName(const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return "int32";
    case FieldDescriptor::CPPTYPE_UINT32:
      return "uint32";
    case FieldDescriptor::CPPTYPE_INT64:
      return "int64";
    case FieldDescriptor::CPPTYPE_UINT64:
      return "uint64";
    case FieldDescriptor::CPPTYPE_BOOL:
      return "bool";
    case FieldDescriptor::CPPTYPE_ENUM:
      return "enum";
    case FieldDescriptor::CPPTYPE_FLOAT:
      return "float";
    case FieldDescriptor::CPPTYPE_DOUBLE:
      return "double";
    case FieldDescriptor::CPPTYPE_STRING:
      return "string";
    case FieldDescriptor::CPPTYPE_MESSAGE:
      return "object";
  }
  // Reached only for a type outside the listed ones; it keeps the function from ending without a
  // value.
  return "value";
}

// A whole number as given: a JSON integer or a decimal string, kept exact in sign and magnitude.
struct Integer {
  // Says which of the two members holds the number. The split is needed because no single 64-bit
  // type covers both -9223372036854775808 and 18446744073709551615.
  bool negative = false;
  std::int64_t signedValue = 0;     // when negative
  std::uint64_t unsignedValue = 0;  // when not negative

  std::string text() const { return negative ? std::to_string(signedValue) : std::to_string(unsignedValue); }
};

template <typename T>
bool parseWhole(const std::string& text, T& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto result = std::from_chars(begin, end, out);
  // The whole text must be used up: "12" parses, while "12a", " 12", "+12" and an empty text fail,
  // as does a number too large for T. T may be an integer or a double.
  return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// Fractional JSON numbers end in the last branch, so 2.0 is refused for an integer field although
// its value is whole.
Integer integerOf(const Json& value, const FieldDescriptor* field) {
  Integer n;
  // The library's is_number_integer is also true for unsigned values, so the unsigned test goes
  // first; otherwise values above the signed maximum would be read through a signed type.
  if (value.is_number_unsigned()) {
    n.unsignedValue = value.get<std::uint64_t>();
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    n.negative = v < 0;
    if (n.negative)
      n.signedValue = v;
    else
      n.unsignedValue = static_cast<std::uint64_t>(v);
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // The sign picks the target type: from_chars takes no minus for an unsigned number, and the
    // signed type cannot hold the upper half of the unsigned range.
    if (!text.empty() && text[0] == '-') {
      if (!parseWhole(text, n.signedValue)) expected(kindName(field), value);
      n.negative = n.signedValue < 0;
      if (!n.negative)  // "-0"
        n.unsignedValue = 0;
    } else if (!parseWhole(text, n.unsignedValue)) {
      expected(kindName(field), value);
    }
  } else {
    expected(kindName(field), value);
  }
  return n;
}

[[noreturn]] void outOfRange(const FieldDescriptor* field, const std::string& value, const char* reason) {
  throw ArgumentError(illegalValueText(field, value, reason));
}

std::int32_t int32Of(const Json& value, const FieldDescriptor* field) {
  const Integer n = integerOf(value, field);
  // Only the member in use is compared, each against the limit on its own side: -2147483649 fails
  // the first test, 2147483648 the second.
  if (n.negative ? n.signedValue < std::numeric_limits<std::int32_t>::min()
                 : n.unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    outOfRange(field, n.text(), "not in range -2147483648..2147483647");
  return n.negative ? static_cast<std::int32_t>(n.signedValue) : static_cast<std::int32_t>(n.unsignedValue);
}

std::uint32_t uint32Of(const Json& value, const FieldDescriptor* field) {
  const Integer n = integerOf(value, field);
  // -1 reads as 4294967295 and -4294967296 as 0. The setUInt32 functions and uint64Of refuse
  // negative values instead.
  if (n.negative)  // taken modulo 2^32
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(n.signedValue) & 0xFFFFFFFFu);
  if (n.unsignedValue > std::numeric_limits<std::uint32_t>::max())
    outOfRange(field, n.text(), "not in range 0..4294967295");
  return static_cast<std::uint32_t>(n.unsignedValue);
}

std::int64_t int64Of(const Json& value, const FieldDescriptor* field) {
  const Integer n = integerOf(value, field);
  if (n.negative) return n.signedValue;
  // Only the upper limit needs a test, because a negative number was already parsed as a signed
  // 64-bit value.
  if (n.unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    outOfRange(field, n.text(), "not in range -9223372036854775808..9223372036854775807");
  return static_cast<std::int64_t>(n.unsignedValue);
}

std::uint64_t uint64Of(const Json& value, const FieldDescriptor* field) {
  const Integer n = integerOf(value, field);
  if (n.negative) outOfRange(field, n.text(), "not in range 0..18446744073709551615");
  return n.unsignedValue;
}

// Besides true and false it takes the numbers 0 and 1 and the words "true" and "false" as strings.
// The string "1", the number 2 and null are refused.
bool boolOf(const Json& value, const FieldDescriptor* field) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v == 0 || v == 1) return v == 1;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "true" || text == "false") return text == "true";
  }
  expected(kindName(field), value);
}

double doubleOf(const Json& value, const FieldDescriptor* field) {
  if (value.is_number_float()) return value.get<double>();
  // Whole numbers are accepted for real fields, since the writer itself gives 2.0 as 2. Beyond
  // 2^53 the conversion may round.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    double parsed = 0;
    // Other strings must be a number from end to end; "1.5" is taken, "1.5 mm" is not.
    if (parseWhole(text, parsed)) return parsed;
  }
  expected(kindName(field), value);
}

float floatOf(const Json& value, const FieldDescriptor* field) {
  double v = doubleOf(value, field);
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // The shortest text of the float maximum ("3.4028235e+38") reads as a double just above it; anything
  // below the midpoint to the next power of two rounds to the maximum, so the file reads back as written.
  constexpr double kRoundsToFloatMax = 3.4028235677973366e38;
  // 3.4028235e+38 lies above the maximum 3.4028234663852886e38 but below the midpoint, so it is
  // pulled down to the maximum and passes the next test. 3.5e38 lies beyond the midpoint and is
  // refused. copysign does the same for negative values.
  if (std::isfinite(v) && std::fabs(v) > kFloatMax && std::fabs(v) < kRoundsToFloatMax) v = std::copysign(kFloatMax, v);
  if (std::isfinite(v) && (v > kFloatMax || v < -kFloatMax))
    outOfRange(field, realText(v), "not in range of a float (±3.4028234663852886e38)");
  return static_cast<float>(v);
}

// The result refers to the string inside the JSON value, so it is valid only as long as that tree
// lives.
const std::string& stringOf(const Json& value, const FieldDescriptor* field) {
  if (!value.is_string()) expected(kindName(field), value);
  return value.get_ref<const std::string&>();
}

// Declared ahead because readValue and readObject call each other for nested messages.
void readObject(const Json& object, Message& message, int depth);

// Sets the singular field, or appends to the repeated one.
void readValue(const Json& value, Message& message, const FieldDescriptor* field, int depth) {
  // Each case converts before it writes, so a value that is refused leaves its own field
  // untouched. JSON null is refused for every type; it does not mean unset.
  const Reflection* r = message.GetReflection();
  const bool rep = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const auto v = int32Of(value, field);
      rep ? r->AddInt32(&message, field, v) : r->SetInt32(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const auto v = uint32Of(value, field);
      rep ? r->AddUInt32(&message, field, v) : r->SetUInt32(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      const auto v = int64Of(value, field);
      rep ? r->AddInt64(&message, field, v) : r->SetInt64(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const auto v = uint64Of(value, field);
      rep ? r->AddUInt64(&message, field, v) : r->SetUInt64(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
      const auto v = boolOf(value, field);
      rep ? r->AddBool(&message, field, v) : r->SetBool(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Unknown numbers are kept, as on the wire.
      const auto v = int32Of(value, field);
      rep ? r->AddEnumValue(&message, field, v) : r->SetEnumValue(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const auto v = floatOf(value, field);
      rep ? r->AddFloat(&message, field, v) : r->SetFloat(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const auto v = doubleOf(value, field);
      rep ? r->AddDouble(&message, field, v) : r->SetDouble(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      const auto& v = stringOf(value, field);
      rep ? r->AddString(&message, field, v) : r->SetString(&message, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Checked before the message is asked for, because AddMessage and MutableMessage would
      // already have created an empty one.
      if (!value.is_object()) expected("object", value);
      // Only a step into a nested message raises the depth. MutableMessage returns the present
      // submessage if there is one, so its fields are merged with those read, not replaced.
      readObject(value, rep ? *r->AddMessage(&message, field) : *r->MutableMessage(&message, field), depth + 1);
      break;
  }
}

void readObject(const Json& object, Message& message, int depth) {
  // The outermost message has depth 0, so depth 64 is still read and 65 is refused. This bounds
  // the recursion between readObject and readValue.
  if (depth > kMaxDepth) throw ReadError{"JSON nested too deeply"};
  const auto* descriptor = message.GetDescriptor();
  std::vector<std::pair<const FieldDescriptor*, const Json*>> fields;
  for (auto it = object.begin(); it != object.end(); ++it) {
    int tag = 0;
    // A key that is not a whole number is skipped, and so is a tag the message does not have. A
    // file with extra entries can therefore still be read, but the entries are lost when it is
    // written again.
    if (!parseWhole(it.key(), tag)) continue;
    if (const FieldDescriptor* field = descriptor->FindFieldByNumber(tag)) fields.emplace_back(field, &it.value());
  }
  // Keys come back in text order; tag order keeps oneofs and duplicates deterministic.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.first->number() < b.first->number(); });
  // Among members of one oneof the highest tag wins, since setting one clears the others. Keys
  // "01" and "1" both mean tag 1; the stable sort keeps "01" first, so a singular field ends with
  // the value of "1".
  for (const auto& [field, value] : fields) {
    if (field->is_repeated()) {
      // A lone value is not taken as a list of one: a repeated field needs an array, even for a
      // single element. An empty array adds nothing.
      if (!value->is_array()) expected("array", *value);
      for (const Json& element : *value) readValue(element, message, field, depth);
    } else {
      readValue(*value, message, field, depth);
    }
  }
}

// Not derived from the library's exceptions, so the handler for ordinary parse errors cannot take
// it.
struct TooDeep {};

}  // namespace

std::string writeTagJson(const Message& message) {
  std::string out;
  appendObject(out, message);
  return out;
}

// Returns an empty text on success, else the reason. The message is not cleared first, and fields
// read before a failure stay set, so a caller that must not see half a result should read into a
// fresh message.
std::string readTagJson(std::string_view text, Message& message) {
  Json root;
  try {
    // The callback runs while the text is parsed, so nesting that is too deep stops the work
    // before the whole tree is built. It counts arrays as well as objects; a repeated message uses
    // up two levels here but one in readObject.
    root = Json::parse(text.begin(), text.end(), [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return "Malformed JSON: nested too deeply";
  } catch (const Json::exception& e) {
    return std::string("Malformed JSON: ") + e.what();
  }
  try {
    // Valid JSON can also be a bare number or an array; readObject expects an object with tags as
    // keys.
    if (!root.is_object()) expected("object", root);
    readObject(root, message, 0);
  } catch (const ReadError& e) {
    return e.text;
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return {};
}

std::string writeSettingsJson(const k5::settings::Settings& settings) { return writeTagJson(settings); }

Result<k5::settings::Settings> readSettingsJson(std::string_view text) {
  k5::settings::Settings settings;
  std::string error = readTagJson(text, settings);
  // The partly filled local message is dropped here, so a failed read never hands settings to the
  // caller.
  if (!error.empty()) return Result<k5::settings::Settings>::failure(std::move(error));
  return Result<k5::settings::Settings>::success(std::move(settings));
}

}  // namespace kv::protocol
