#pragma once
// The print file's "metadata.json": written as compact JSON with its keys in a fixed order,
// read by a tolerant but strict reader that reports the position of every refusal.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <korvane_container/error.h>
#include <korvane_container/file.h>

namespace kv {

struct EngineMetadata {
  std::string build_id;
  std::string version;
  bool operator==(const EngineMetadata&) const = default;
};

struct ColorSettingsMetadata {
  bool icc_profile_used = false;
  std::optional<std::string> icc_input_profile;
  std::optional<std::string> icc_output_profile;
  // Cyan, magenta, yellow, black, fifth.
  std::vector<uint32_t> color_multiples;
  bool operator==(const ColorSettingsMetadata&) const = default;
};

struct Metadata {
  std::string uuid;
  uint64_t timestamp = 0;
  std::string version;
  std::string filename;
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t x_dpi = 0;
  uint64_t y_dpi = 0;
  EngineMetadata engine_metadata;
  ColorSettingsMetadata color_settings_metadata;
  // Dots set per channel: cyan, magenta, yellow, key, fifth.
  std::array<uint64_t, 5> ink_droplets_total{};

  // Compact JSON, keys in the written order; MetadataError with the writer's message.
  ContainerResult<std::string> to_json() const;
  // Reads the whole source and parses it; MetadataError with the reader's message (and,
  // for a refused text, " at line L column C").
  static ContainerResult<Metadata> from_reader(ByteSource& source);
  static ContainerResult<Metadata> from_json(std::string_view text);

  bool operator==(const Metadata&) const = default;
};

}  // namespace kv
