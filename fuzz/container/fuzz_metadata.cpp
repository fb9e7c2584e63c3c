// Parses arbitrary bytes as "metadata.json"; whatever is accepted must write and read back equal.
#include <cstdint>
#include <string_view>

#include <korvane_container/metadata.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = kv::Metadata::from_json({reinterpret_cast<const char*>(data), size});
  if (!m) {
    if (m.error().kind() != kv::ContainerError::Kind::MetadataError) __builtin_trap();
    if (m.error().text().find(" at line ") == std::string::npos) __builtin_trap();
    return 0;
  }
  auto json = m->to_json();
  if (!json) __builtin_trap();
  auto back = kv::Metadata::from_json(*json);
  if (!back || !(*back == *m)) __builtin_trap();
  return 0;
}
