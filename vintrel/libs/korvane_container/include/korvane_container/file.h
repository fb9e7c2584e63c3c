#pragma once
// A file handle and byte sources for the container, with failures as IoError values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <korvane_container/error.h>

namespace kv {

template <class T>
using IoResult = Result<T, IoError>;

// An owned POSIX file descriptor. Reads and writes retry interrupted calls.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // What open_read takes besides a regular file.
  enum class Also { Nothing, Directory };
  // Opens a regular file for reading. The open never waits: a named pipe, a device or a socket
  // is refused, so no caller can hang on one (a pipe nobody writes to); so is a directory,
  // unless `also` lets it open (its reads then fail).
  static IoResult<File> open_read(const std::string& path, Also also = Also::Nothing);
  // Created if missing, truncated if present, mode 0666 before the process's umask.
  static IoResult<File> create(const std::string& path);
  // A second handle on the same open file; both share one file position.
  IoResult<File> duplicate() const;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Reads up to n bytes; 0 at the end of the file.
  IoResult<size_t> read(uint8_t* buf, size_t n);
  // Reads exactly n bytes; the end of the file first is UnexpectedEof.
  IoResult<Nothing> read_exact(uint8_t* buf, size_t n);
  // Reads up to n bytes at an absolute position without moving the file position.
  IoResult<size_t> read_at(uint8_t* buf, size_t n, uint64_t pos) const;
  IoResult<Nothing> write_all(std::span<const uint8_t> data);
  IoResult<uint64_t> seek_set(uint64_t pos);
  IoResult<uint64_t> seek_end(int64_t delta);
  IoResult<uint64_t> position() const;
  IoResult<uint64_t> size() const;
  IoResult<Nothing> sync_all();
  // Asks the system to start writing a range of the file to storage now and returns at once;
  // a later sync_all then waits only for what is still pending. Best effort, no result.
  void start_writeback(uint64_t offset, uint64_t length) const;

 private:
  int fd_ = -1;
};

// Why something that is not a regular file (its st_mode) is refused: a directory is the system's
// "Is a directory (os error 21)", anything else "Not a regular file: " and what it is
// ("a named pipe", "a character device", "a block device", "a socket").
IoError not_a_regular_file(unsigned mode);

// A readable source of bytes: read returns 0 at its end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual IoResult<size_t> read(uint8_t* buf, size_t n) = 0;
  // For a source already in memory: the next up to n bytes in place (consumed, empty at the
  // end), so a reader need not copy them. Null when the source has to be read.
  virtual const uint8_t* borrow(size_t& n) {
    (void)n;
    return nullptr;
  }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  explicit MemorySource(std::string_view text) : data_(reinterpret_cast<const uint8_t*>(text.data()), text.size()) {}
  IoResult<size_t> read(uint8_t* buf, size_t n) override;
  const uint8_t* borrow(size_t& n) override;

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}
  IoResult<size_t> read(uint8_t* buf, size_t n) override { return file_.read(buf, n); }

 private:
  File& file_;
};

// Reads the whole source; more than max_bytes is an InvalidData error.
IoResult<std::vector<uint8_t>> read_all(ByteSource& source, size_t max_bytes);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);
// The text with each maximal subpart of an ill-formed UTF-8 sequence replaced by one U+FFFD,
// the Unicode standard's recommended practice. The one repair of ill-formed UTF-8 in the engine
// and the application: every other place that meets such bytes calls it. A writer that escapes
// the character may name its own replacement.
std::string utf8_lossy(std::string_view bytes, std::string_view replacement = "\xEF\xBF\xBD");
// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t cp);

}  // namespace kv
