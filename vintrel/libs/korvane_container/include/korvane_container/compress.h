#pragma once
// The print-file writer: many threads append entries at once; each compresses in its own
// thread, and only placing the bytes at the end of the file and recording them is serialized.
#include <lzma.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <korvane_container/directory.h>
#include <korvane_container/error.h>
#include <korvane_container/file.h>

namespace kv {

// An xz encoder kept from one entry to the next by the thread that owns it. liblzma keeps the
// match finder (tens of MiB at preset 2) when a live stream is set up again, so only the first
// entry allocates it and faults it in; the output buffer is kept the same way. The stream is
// ended once, when the encoder goes. One thread at a time.
class EntryEncoder {
 public:
  // allocator: where liblzma takes its memory; null for malloc.
  explicit EntryEncoder(const lzma_allocator* allocator = nullptr);
  ~EntryEncoder();
  EntryEncoder(const EntryEncoder&) = delete;
  EntryEncoder& operator=(const EntryEncoder&) = delete;

  // Compresses a whole source as one .xz stream (preset 2, CRC64), read in 8,192-byte pieces.
  // The bytes stay valid until the next call. A read or encoder failure is CompressionError.
  ContainerResult<std::span<const uint8_t>> compress(ByteSource& source);

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<uint8_t> out_;  // its whole size is usable room; only the front holds the stream
};

// compress with an encoder of its own, for a single entry.
ContainerResult<std::vector<uint8_t>> compress_entry(ByteSource& source);

// An entry compressed ahead of its place in the file: the key and its finished .xz stream.
struct CompressedEntry {
  std::string key;
  std::vector<uint8_t> stream;
};

// The first half of append_path, without a writer: opens the file, takes its name as the key
// and compresses its whole content. It may run on any thread, long before the entry is placed.
ContainerResult<CompressedEntry> compress_path(const std::string& path);
ContainerResult<CompressedEntry> compress_path(const std::string& path, EntryEncoder& encoder);

class ConcurrentCompressor {
 public:
  // Writes the signature at the output's current position; the output must be writable and
  // empty. The writer owns the handle and closes it when the last copy is released.
  static ContainerResult<ConcurrentCompressor> create(File output);

  ContainerStatus append_data_concurrent(std::string key, ByteSource& data);
  ContainerStatus append_data_concurrent(std::string key, std::span<const uint8_t> data);
  // The same through the calling thread's own encoder, which it keeps for its next entries.
  ContainerStatus append_data_concurrent(std::string key, std::span<const uint8_t> data, EntryEncoder& encoder);
  // Appends a file's whole content under its file name (the path's last component).
  ContainerStatus append_path(const std::string& path);
  // Places an entry compressed ahead (compress_path) at the end of the file and records it.
  ContainerStatus append_compressed(CompressedEntry entry);
  // Writes the trailer; neither closes nor flushes the file.
  ContainerStatus finish();

  // A copy of the directory as it stands.
  ContainerResult<Directory> directory() const;

 private:
  struct State;
  explicit ConcurrentCompressor(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ContainerStatus store(std::string key, ByteSource& data, EntryEncoder& encoder);
  ContainerStatus place(std::string key, std::span<const uint8_t> stream);
  std::shared_ptr<State> state_;
};

// The key append_path uses for a path, or IndexError.
ContainerResult<std::string> file_name_key(const std::string& path);

}  // namespace kv
