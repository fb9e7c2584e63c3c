/*
 * Finds entries by key in a container's directory and decompresses them as streams.
 * Decompressor::create reads the directory once and keeps it with the path; decompress_key looks
 * up the key and opens the file anew, so entries read side by side do not disturb each other's
 * file position. EntryDecompressor::read then pulls compressed pieces from its own handle, never
 * more than the entry's recorded size, and feeds them to liblzma until the stream ends.
 */
#include <korvane_container/decompress.h>

#include <lzma.h>

#include <cerrno>
#include <limits>

#include <korvane_container/kv_log.h>

namespace kv {

namespace {

constexpr const char* kTarget = "korvane_container::decompress";
constexpr size_t kPiece = 8192;

// Codes without a case of their own, such as LZMA_PROG_ERROR, become IoErrorKind::Other.
IoError lzma_failure(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return IoError::custom(IoErrorKind::OutOfMemory, "cannot allocate memory");
    case LZMA_MEMLIMIT_ERROR:
      return IoError::custom(IoErrorKind::InvalidData, "memory usage limit reached");
    case LZMA_FORMAT_ERROR:
      return IoError::custom(IoErrorKind::InvalidData, "file format not recognized");
    case LZMA_OPTIONS_ERROR:
      return IoError::custom(IoErrorKind::InvalidData, "unsupported options");
    case LZMA_DATA_ERROR:
      return IoError::custom(IoErrorKind::InvalidData, "compressed data is corrupt");
    case LZMA_BUF_ERROR:
      return IoError::custom(IoErrorKind::InvalidData, "corrupt xz stream");
    case LZMA_UNSUPPORTED_CHECK:
      return IoError::custom(IoErrorKind::InvalidData, "unsupported integrity check");
    default:
      return IoError::custom(IoErrorKind::Other, "internal decoder error");
  }
}

}  // namespace

IoResult<EntryDecompressor> EntryDecompressor::from_path(const std::string& path, uint64_t offset, uint64_t size,
                                                         uint64_t memory_limit) {
  uint64_t end = 0;
  // File positions are signed 64-bit, so the end must fit in int64_t. An offset of 2^64-1 with
  // size 2 would wrap round to 1 and pass the range test, which is why the overflow is checked
  // first.
  if (__builtin_add_overflow(offset, size, &end) || end > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return err(IoError::custom(IoErrorKind::InvalidInput, "entry lies beyond the largest file position"));
  }
  auto file = File::open_read(path);
  if (!file) return err(file.error());
  auto s = file->seek_set(offset);
  if (!s) return err(s.error());

  EntryDecompressor d;
  d.file_ = std::move(*file);
  d.remaining_ = size;
  // From here d owns both allocations, and its destructor releases them if the decoder setup below
  // fails. LZMA_STREAM_INIT makes lzma_end valid even before that setup.
  d.strm_ = new lzma_stream(LZMA_STREAM_INIT);
  // On the heap because next_in points into it between reads; the address must survive a move of
  // the object.
  d.in_ = new uint8_t[kPiece];
  // Flags of 0 mean a single stream: decoding stops at its end and does not look for a second one.
  // Exceeding memory_limit shows up later, as an error from lzma_code.
  const lzma_ret ret = lzma_stream_decoder(d.strm_, memory_limit, 0);
  if (ret != LZMA_OK) return err(lzma_failure(ret));
  return d;
}

EntryDecompressor::EntryDecompressor(EntryDecompressor&& o) noexcept
    : file_(std::move(o.file_)),
      remaining_(o.remaining_),
      strm_(o.strm_),
      in_(o.in_),
      input_done_(o.input_done_),
      stream_end_(o.stream_end_) {
  // Without these resets both objects would free the same stream and buffer.
  o.strm_ = nullptr;
  o.in_ = nullptr;
}

EntryDecompressor& EntryDecompressor::operator=(EntryDecompressor&& o) noexcept {
  if (this != &o) {
    // Releases the current stream, buffer and file, then rebuilds the object in place through the
    // move constructor, which is noexcept and so cannot leave it destroyed. The self-assignment
    // test keeps the source from being destroyed first.
    this->~EntryDecompressor();
    new (this) EntryDecompressor(std::move(o));
  }
  return *this;
}

EntryDecompressor::~EntryDecompressor() {
  if (strm_) {
    lzma_end(strm_);
    delete strm_;
  }
  delete[] in_;
}

// Returns as soon as some output exists, so a result shorter than n is normal. For n above 0, a
// result of 0 means the stream has ended.
IoResult<size_t> EntryDecompressor::read(uint8_t* buf, size_t n) {
  if (stream_end_ || n == 0) return size_t{0};
  strm_->next_out = buf;
  strm_->avail_out = n;
  for (;;) {
    if (strm_->avail_in == 0 && !input_done_) {
      // The limit by remaining_ keeps the read from running into whatever follows the entry: with
      // full reads, an entry of 10000 bytes is fetched as 8192 and then 1808.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, remaining_));
      size_t got = 0;
      if (want > 0) {
        auto r = file_.read(in_, want);
        if (!r) return err(r.error());
        got = *r;
      }
      if (got == 0) {
        // Reached both when the entry's size is used up and when the file ends early; the decoder
        // may still hold output, so this alone is no error.
        input_done_ = true;
      } else {
        remaining_ -= got;
        strm_->next_in = in_;
        strm_->avail_in = got;
      }
    }
    const size_t in_before = strm_->avail_in;
    const size_t out_before = strm_->avail_out;
    const lzma_ret ret = lzma_code(strm_, LZMA_RUN);
    const size_t produced = n - strm_->avail_out;
    if (ret == LZMA_STREAM_END) {
      stream_end_ = true;
      return produced;
    }
    // LZMA_BUF_ERROR only says that no progress was possible, so the checks below decide what it
    // means.
    if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) return err(lzma_failure(ret));
    // Output comes before the verdict on a cut-off stream: the bytes decoded so far are returned
    // now, and a later call reports the premature end.
    if (produced > 0) return produced;
    if (input_done_ && strm_->avail_in == 0) {
      return err(IoError::custom(IoErrorKind::UnexpectedEof, "premature eof"));
    }
    // A call that neither consumed input nor produced output would repeat forever, so it ends the
    // loop as corruption.
    if (ret == LZMA_BUF_ERROR || (in_before > 0 && strm_->avail_in == in_before && strm_->avail_out == out_before)) {
      return err(IoError::custom(IoErrorKind::InvalidData, "corrupt xz stream"));
    }
  }
}

ContainerResult<Decompressor> Decompressor::create(const std::string& path, ReadLimits limits) {
  auto file = File::open_read(path);
  if (!file) return err(ContainerError::io_error(file.error()));
  auto dir = Directory::read(*file);
  if (!dir) return err(dir.error());
  return Decompressor(path, std::move(*dir), limits);
}

ContainerResult<EntryDecompressor> Decompressor::decompress_key(std::string_view key) const {
  if (log::enabled(log::Level::Trace)) log::trace(kTarget, "Decompressing key " + std::string(key));
  auto entry = directory_.find(key);
  if (!entry) return err(ContainerError::entry_not_found(std::string(key)));
  if (log::enabled(log::Level::Trace)) {
    log::trace(kTarget,
               "Entry has offset " + std::to_string(entry->offset) + " and size " + std::to_string(entry->size));
  }
  auto d = EntryDecompressor::from_path(path_, entry->offset, entry->size, limits_.decoder_memory);
  if (!d) return err(ContainerError::io_error(d.error()));
  return std::move(*d);
}

}  // namespace kv
