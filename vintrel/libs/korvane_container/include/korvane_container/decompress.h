#pragma once
// Reading single entries of a print file: the directory, and one .xz decoder per entry.
#include <cstdint>
#include <string>

#include <korvane_container/directory.h>
#include <korvane_container/error.h>
#include <korvane_container/file.h>

#include <lzma.h>

namespace kv {

// Bounds that keep a hostile print file from exhausting memory.
struct ReadLimits {
  // Memory the .xz decoder of one entry may use (preset 2 needs about 3 MiB).
  uint64_t decoder_memory = 128ull << 20;
  // Decoded size of "metadata.json".
  size_t metadata_bytes = 1u << 20;
  // Decoded size of each preview asset.
  size_t asset_bytes = 256u << 20;
};

// The decoded bytes of one entry. It owns its own handle of the file, reads at most the entry's
// recorded size through an 8,192-byte buffer and decodes exactly one .xz stream.
class EntryDecompressor final : public ByteSource {
 public:
  static IoResult<EntryDecompressor> from_path(const std::string& path, uint64_t offset, uint64_t size,
                                               uint64_t memory_limit = ReadLimits{}.decoder_memory);
  EntryDecompressor(EntryDecompressor&&) noexcept;
  EntryDecompressor& operator=(EntryDecompressor&&) noexcept;
  ~EntryDecompressor() override;

  // Decoded bytes; 0 at the end of the stream.
  IoResult<size_t> read(uint8_t* buf, size_t n) override;

 private:
  EntryDecompressor() = default;
  File file_;
  uint64_t remaining_ = 0;
  lzma_stream* strm_ = nullptr;
  uint8_t* in_ = nullptr;  // 8,192-byte input buffer
  bool input_done_ = false;
  bool stream_end_ = false;
};

class Decompressor {
 public:
  // Reads the directory of the file at path.
  static ContainerResult<Decompressor> create(const std::string& path, ReadLimits limits = {});

  ContainerResult<EntryDecompressor> decompress_key(std::string_view key) const;

  const std::string& path() const { return path_; }
  const Directory& directory() const { return directory_; }
  const ReadLimits& limits() const { return limits_; }

 private:
  Decompressor(std::string path, Directory directory, ReadLimits limits)
      : path_(std::move(path)), directory_(std::move(directory)), limits_(limits) {}
  std::string path_;
  Directory directory_;
  ReadLimits limits_;
};

}  // namespace kv
