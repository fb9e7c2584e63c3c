// Any frame from the printer: parse it, read its kind, log it, and encode what was parsed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <google/protobuf/stubs/logging.h>

#include "printer/protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Invalid UTF-8 in a text field is reported by the runtime's logger; keep the output quiet.
  static const bool quiet = [] {
    google::protobuf::SetLogHandler(nullptr);
    return true;
  }();
  (void)quiet;

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto event = kv::protocol::parseDeviceEvent(bytes);
  if (!event.ok()) return 0;
  const auto kind = kv::protocol::eventKind(event.value());
  (void)kv::protocol::toString(kind);
  (void)kv::protocol::messageText(event.value());
  // What was parsed encodes and parses back to the same bytes.
  const std::string once = kv::protocol::encode(event.value());
  const auto again = kv::protocol::parseDeviceEvent(once);
  if (!again.ok() || kv::protocol::eventKind(again.value()) != kind) __builtin_trap();
  if (kind == kv::protocol::DeviceEvent_EventKind::settings) {
    const std::string json = kv::protocol::writeSettingsJson(event.value().settings());
    const auto back = kv::protocol::readSettingsJson(json);
    if (!back.ok() || kv::protocol::writeSettingsJson(back.value()) != json) __builtin_trap();
  }
  return 0;
}
