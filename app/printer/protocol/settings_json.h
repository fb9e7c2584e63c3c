#pragma once
// The tag-keyed JSON form of a message: the simulated printer's settings file.
//
// Keys are field tags in decimal, in ascending order; int32, uint32 and enums are JSON numbers, int64
// and uint64 decimal strings (exact, never through a double), floats and doubles the shortest text that
// reads back to the same value ("NaN", "Infinity", "-Infinity" as strings), messages nested objects,
// repeated fields arrays, maps arrays of {"1": key, "2": value}. Compact, no spaces.
#include <string>
#include <string_view>

#include "printer/proto/k5_settings.pb.h"
#include "printer/protocol/result.h"

namespace google::protobuf {
class Message;
}

namespace kv::protocol {

std::string writeSettingsJson(const k5::settings::Settings& settings);

// Accepts what writeSettingsJson writes, and also numbers as decimal strings for any number field,
// "true", "false", 1 and 0 for a flag, and negative numbers for a uint32 field (taken modulo 2^32).
// Keys that name no field are skipped. A value of the wrong kind fails with "Expected type <kind>, got
// <value>"; a number that does not fit its field fails with the checked setters' range text.
Result<k5::settings::Settings> readSettingsJson(std::string_view text);

// The same form for any message. readTagJson fills `message` (which should be fresh) and returns the
// error text, empty on success.
std::string writeTagJson(const google::protobuf::Message& message);
std::string readTagJson(std::string_view text, google::protobuf::Message& message);

}  // namespace kv::protocol
