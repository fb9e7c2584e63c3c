#pragma once
// Where a simulated printer keeps the files uploaded to it: one folder, each file under a safe
// name, written beside and renamed into place so a half-written file never shows. A stored
// file's FileInfo is read from its container's metadata.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "printer/proto/k5.pb.h"

namespace kv::sim {

// Picolitres per droplet.
inline constexpr double kDropletPicolitres = 12.4;

class UploadFolder {
 public:
  explicit UploadFolder(std::filesystem::path directory);

  const std::filesystem::path& directory() const { return directory_; }

  // The last path component of an uploaded name with separators and control characters
  // removed; "", "." and ".." become "upload.korvane".
  static std::string safeName(std::string_view name);

  // Stores the bytes under the safe form of `name`, replacing a file of that name, and lists it
  // under `id` (none: the safe name). Fails, with `error` set, when the bytes are no print file
  // or cannot be written; nothing is left behind then.
  std::optional<k5::filesystem::FileInfo> store(std::string_view name, std::span<const std::uint8_t> bytes,
                                                std::string* error, std::optional<std::string> id = std::nullopt);

  // Every readable print file of the folder (listed again at a start); unreadable ones are skipped.
  std::vector<k5::filesystem::FileInfo> list();

  // The stored file of an id; none for an unknown id. Only files this folder lists are served.
  std::optional<std::filesystem::path> pathOf(const std::string& id) const;
  // The preview PNG (colour or white layer) of a stored file.
  std::optional<std::vector<std::uint8_t>> preview(const std::string& id, bool white) const;
  // The stored file's bytes.
  std::optional<std::vector<std::uint8_t>> contents(const std::string& id) const;

  // The FileInfo of a print file; none with `error` set when it cannot be read.
  static std::optional<k5::filesystem::FileInfo> readInfo(const std::filesystem::path& path, const std::string& id,
                                                          const std::string& name, std::string* error);

 private:
  std::filesystem::path directory_;
  std::map<std::string, std::filesystem::path> byId_;
};

}  // namespace kv::sim
