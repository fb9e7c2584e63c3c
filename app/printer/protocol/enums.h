#pragma once
// The protocol's enums by number and by name. Value names are the enums' own ("PRINTING"), with no prefix.
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

namespace kv::protocol {

// The value with that number, or nothing when the enum does not list the number.
template <typename E>
std::optional<E> enumFromNumber(int number) {
  const auto* value = google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(number);
  if (!value) return std::nullopt;
  return static_cast<E>(value->number());
}

// Every value in the order the enum lists them.
template <typename E>
std::vector<E> enumValues() {
  const auto* descriptor = google::protobuf::GetEnumDescriptor<E>();
  std::vector<E> values;
  values.reserve(static_cast<std::size_t>(descriptor->value_count()));
  for (int i = 0; i < descriptor->value_count(); ++i) values.push_back(static_cast<E>(descriptor->value(i)->number()));
  return values;
}

// The value's name; a number the enum does not list (a newer printer's) comes out as the number.
template <typename E>
std::string enumName(E value) {
  const int number = static_cast<int>(value);
  if (const auto* known = google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(number)) return known->name();
  return std::to_string(number);
}

}  // namespace kv::protocol
