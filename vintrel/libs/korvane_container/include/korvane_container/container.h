#pragma once
// An opened print file: its metadata, read once at open, and its entries decoded on request.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <korvane_container/decompress.h>
#include <korvane_container/error.h>
#include <korvane_container/metadata.h>

namespace kv {

enum class ContainerAsset { Preview, PreviewWhite };

// "preview.png" or "preview_white.png".
std::string_view asset_key(ContainerAsset asset);

// The first 20 bytes of the file as text (zeros where the file is shorter, invalid UTF-8
// replaced by U+FFFD), or IoError when it cannot be opened.
ContainerResult<std::string> read_head(const std::string& path);

class Container {
 public:
  // Checks the signature, reads the directory and the metadata. Keeps no file open.
  static ContainerResult<Container> open(const std::string& path, ReadLimits limits = {});

  Metadata metadata() const { return metadata_; }
  // Appends the asset's decoded bytes to out; on failure out may hold part of them.
  ContainerStatus get_asset(ContainerAsset asset, std::vector<uint8_t>& out) const;

  // The directory read at open.
  const Directory& directory() const;

 private:
  struct Shared;
  Container(Metadata metadata, std::shared_ptr<Shared> shared)
      : metadata_(std::move(metadata)), shared_(std::move(shared)) {}
  Metadata metadata_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kv
