#pragma once
// The entry table of a print file and its trailer: the marker "korvane" and the binary encoding.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <korvane_container/error.h>
#include <korvane_container/file.h>

namespace kv {

inline constexpr std::string_view kContainerSignature = "kvcontainer_block";
inline constexpr std::string_view kTrailerMarker = "korvane";
inline constexpr std::string_view kDirectoryVersion = "0.7.0";
// Matched marker bytes over all candidates after which the trailer search gives up.
inline constexpr uint64_t kTrailerMatchLimit = 10'485'760;

struct DirectoryEntry {
  uint64_t offset = 0;
  uint64_t size = 0;
  bool operator==(const DirectoryEntry&) const = default;
};

class Directory {
 public:
  // An empty directory with version "0.7.0".
  Directory() : version_(kDirectoryVersion) {}
  // The same table under another version text (readers accept any version).
  Directory with_version(std::string version) && {
    version_ = std::move(version);
    return std::move(*this);
  }

  // Records or replaces the entry of key.
  void insert(std::string key, DirectoryEntry entry);
  std::optional<DirectoryEntry> find(std::string_view key) const;

  const std::string& version() const { return version_; }
  const std::unordered_map<std::string, DirectoryEntry>& table() const { return table_; }

  // The binary encoding: version, entry count and entries, integers as 8-byte little-endian.
  ContainerResult<std::vector<uint8_t>> serialize() const;
  // Decodes an encoding; bytes after the last entry are ignored.
  static ContainerResult<Directory> deserialize(std::span<const uint8_t> bytes);

  // Writes the marker, then the encoding, at the file's current position.
  ContainerStatus write(File& file) const;
  // Finds the last marker, decodes the directory after it and seeks the file back to 0.
  static ContainerResult<Directory> read(File& file);

  bool operator==(const Directory&) const = default;

 private:
  std::string version_;
  std::unordered_map<std::string, DirectoryEntry> table_;
};

// The outcome of the trailer search: the marker's position, or the failure.
struct TrailerSearch {
  std::optional<uint64_t> marker;
  std::optional<ContainerError> error;
};

// Finds the last trailer marker of a file of the given length, reading it backwards in blocks.
TrailerSearch find_trailer(const File& file, uint64_t length);

}  // namespace kv
