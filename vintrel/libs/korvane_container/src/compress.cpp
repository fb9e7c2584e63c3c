#include <korvane_container/compress.h>

#include <lzma.h>

#include <mutex>

#include <korvane_container/kv_log.h>

namespace kv {

namespace {
constexpr const char* kTarget = "korvane_container::compress";
constexpr size_t kPiece = 8192;
constexpr size_t kMinOutput = 64 * 1024;
}  // namespace

struct ConcurrentCompressor::State {
  std::mutex mutex;
  // Set when an operation aborted while holding the lock; later calls refuse the state.
  bool poisoned = false;
  Directory directory;
  File output;
};

EntryEncoder::EntryEncoder(const lzma_allocator* allocator) { stream_.allocator = allocator; }

EntryEncoder::~EntryEncoder() { lzma_end(&stream_); }

ContainerResult<std::span<const uint8_t>> EntryEncoder::compress(ByteSource& source) {
  // Set up again on the live stream: liblzma resets its state and keeps its allocations.
  if (lzma_easy_encoder(&stream_, 2, LZMA_CHECK_CRC64) != LZMA_OK) return err(ContainerError::compression_error());

  uint8_t in[kPiece];
  size_t used = 0;
  bool eof = false;
  try {
    // The encoder writes straight into the kept buffer, which only ever grows.
    if (out_.size() < kMinOutput) out_.resize(kMinOutput);
    for (;;) {
      if (stream_.avail_in == 0 && !eof) {
        // The same 8,192-byte pieces either way; bytes already in memory are handed over in place.
        size_t n = sizeof in;
        const uint8_t* piece = source.borrow(n);
        if (!piece) {
          auto r = source.read(in, sizeof in);
          if (!r) return err(ContainerError::compression_error());
          piece = in;
          n = *r;
        }
        if (n == 0) {
          eof = true;
        } else {
          stream_.next_in = piece;
          stream_.avail_in = n;
        }
      }
      if (used == out_.size()) out_.resize(out_.size() * 2);
      stream_.next_out = out_.data() + used;
      stream_.avail_out = out_.size() - used;
      const lzma_ret ret = lzma_code(&stream_, eof ? LZMA_FINISH : LZMA_RUN);
      used = out_.size() - stream_.avail_out;
      if (ret == LZMA_STREAM_END) break;
      if (ret != LZMA_OK) return err(ContainerError::compression_error());
    }
  } catch (const std::bad_alloc&) {
    return err(ContainerError::compression_error());
  }
  return std::span<const uint8_t>(out_.data(), used);
}

ContainerResult<std::vector<uint8_t>> compress_entry(ByteSource& source) {
  EntryEncoder encoder;
  auto r = encoder.compress(source);
  if (!r) return err(r.error());
  return std::vector<uint8_t>(r->begin(), r->end());
}

ContainerResult<ConcurrentCompressor> ConcurrentCompressor::create(File output) {
  auto w = output.write_all({reinterpret_cast<const uint8_t*>(kContainerSignature.data()), kContainerSignature.size()});
  if (!w) return err(ContainerError::io_error(w.error()));
  auto state = std::make_shared<State>();
  state->output = std::move(output);
  return ConcurrentCompressor(std::move(state));
}

ContainerStatus ConcurrentCompressor::store(std::string key, ByteSource& data, EntryEncoder& encoder) {
  log::Span span(log::Level::Info, "append_data_concurrent", {{"key", log::field_text(key)}});
  if (log::enabled(log::Level::Trace)) log::trace(kTarget, "Appending data for key " + key);

  auto compressed = encoder.compress(data);
  if (!compressed) return err(compressed.error());
  return place(std::move(key), *compressed);
}

ContainerStatus ConcurrentCompressor::place(std::string key, std::span<const uint8_t> stream) {
  uint64_t at = 0;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->poisoned) return err(ContainerError::poison_error());
    try {
      // Position, write and insert within one hold so the offset is where the bytes landed.
      auto offset = state_->output.position();
      if (!offset) return err(ContainerError::io_error(offset.error()));
      auto w = state_->output.write_all(stream);
      if (!w) return err(ContainerError::io_error(w.error()));
      state_->directory.insert(std::move(key), {*offset, stream.size()});
      at = *offset;
    } catch (...) {
      state_->poisoned = true;
      throw;
    }
  }
  // Written back while the other entries are still being compressed, so that the caller's
  // final flush does not wait for the whole file; outside the lock, it may take a moment.
  state_->output.start_writeback(at, stream.size());
  return Nothing{};
}

ContainerStatus ConcurrentCompressor::append_data_concurrent(std::string key, ByteSource& data) {
  EntryEncoder encoder;
  return store(std::move(key), data, encoder);
}

ContainerStatus ConcurrentCompressor::append_data_concurrent(std::string key, std::span<const uint8_t> data) {
  EntryEncoder encoder;
  return append_data_concurrent(std::move(key), data, encoder);
}

ContainerStatus ConcurrentCompressor::append_data_concurrent(std::string key, std::span<const uint8_t> data,
                                                             EntryEncoder& encoder) {
  MemorySource source(data);
  return store(std::move(key), source, encoder);
}

ContainerResult<std::string> file_name_key(const std::string& path) {
  // The last normal component: none for the root, for "." or ".." at the end.
  std::string_view p(path);
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == ".." || name == "/") {
    return err(ContainerError::index_error("File without name provided"));
  }
  if (name == ".") {
    // "dir/." names dir itself; its own last component is the name.
    std::string parent(p.substr(0, slash == std::string_view::npos ? 0 : slash));
    if (parent.empty()) return err(ContainerError::index_error("File without name provided"));
    return file_name_key(parent);
  }
  std::string key(name);
  if (!is_valid_utf8(key)) return err(ContainerError::index_error("File name is not valid UTF-8"));
  return key;
}

ContainerResult<CompressedEntry> compress_path(const std::string& path) {
  EntryEncoder encoder;
  return compress_path(path, encoder);
}

ContainerResult<CompressedEntry> compress_path(const std::string& path, EntryEncoder& encoder) {
  // A folder opens and then fails as data that cannot be read; a pipe or a device, which could
  // keep the call waiting, is refused at once.
  auto file = File::open_read(path, File::Also::Directory);
  if (!file) return err(ContainerError::io_error(file.error()));
  auto key = file_name_key(path);
  if (!key) return err(key.error());
  log::Span span(log::Level::Info, "append_data_concurrent", {{"key", log::field_text(*key)}});
  if (log::enabled(log::Level::Trace)) log::trace(kTarget, "Appending data for key " + *key);
  FileSource source(*file);
  auto compressed = encoder.compress(source);
  if (!compressed) return err(compressed.error());
  return CompressedEntry{std::move(*key), std::vector<uint8_t>(compressed->begin(), compressed->end())};
}

ContainerStatus ConcurrentCompressor::append_path(const std::string& path) {
  auto entry = compress_path(path);
  if (!entry) return err(entry.error());
  return append_compressed(std::move(entry).value());
}

ContainerStatus ConcurrentCompressor::append_compressed(CompressedEntry entry) {
  return place(std::move(entry.key), entry.stream);
}

ContainerStatus ConcurrentCompressor::finish() {
  std::unique_lock lock(state_->mutex);
  if (state_->poisoned) return err(ContainerError::poison_error());
  try {
    Directory copy = state_->directory;
    return copy.write(state_->output);
  } catch (...) {
    state_->poisoned = true;
    throw;
  }
}

ContainerResult<Directory> ConcurrentCompressor::directory() const {
  std::unique_lock lock(state_->mutex);
  if (state_->poisoned) return err(ContainerError::poison_error());
  return state_->directory;
}

}  // namespace kv
