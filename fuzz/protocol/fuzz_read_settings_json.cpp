// Any settings file: read it; what was read writes out and reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer/protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = kv::protocol::readSettingsJson(text);
  if (!settings.ok()) return 0;
  const std::string json = kv::protocol::writeSettingsJson(settings.value());
  const auto back = kv::protocol::readSettingsJson(json);
  if (!back.ok() || kv::protocol::writeSettingsJson(back.value()) != json) __builtin_trap();
  (void)kv::protocol::messageText(settings.value());
  (void)kv::protocol::encode(settings.value());
  return 0;
}
