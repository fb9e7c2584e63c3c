/*
 * Owns POSIX file descriptors, serves bytes from memory, and encodes and checks UTF-8. System-call
 * failures come back as IoError values built from errno, and the transfer loops try again when a
 * signal interrupts them. read, write_all and the seeks work at the kernel's file offset, while
 * read_at takes its own position and leaves that offset alone. read_all drains a ByteSource up to
 * a limit. Validation and lossy conversion walk text with the same step function, so they agree on
 * where each sequence ends.
 */
#include <korvane_container/file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace kv {

File& File::operator=(File&& other) noexcept {
  // On self-move, the close below would shut the very descriptor being kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// A directory keeps its own errno, EISDIR, so a caller can tell it from the other kinds, which
// share InvalidInput and differ in their text.
IoError not_a_regular_file(unsigned mode) {
  if (S_ISDIR(mode)) return IoError::from_errno(EISDIR);
  const char* what = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return IoError::custom(IoErrorKind::InvalidInput, std::string("Not a regular file: ") + what);
}

IoResult<File> File::open_read(const std::string& path, Also also) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, and a device may wait too.
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) return err(IoError::last_os_error());
  struct stat st {};
  // The type comes from the open descriptor, not the path, so a rename after the open cannot
  // change the answer. The error is built before file is destroyed, so its close cannot overwrite
  // errno first.
  if (::fstat(file.fd(), &st) != 0) return err(IoError::last_os_error());
  const bool directory_taken = also == Also::Directory && S_ISDIR(st.st_mode);
  if (!S_ISREG(st.st_mode) && !directory_taken) return err(not_a_regular_file(st.st_mode));
  // Reads of a regular file never block; the flag only mattered for the open.
  const int flags = ::fcntl(file.fd(), F_GETFL);
  // Best effort: if the flags cannot be read or set, the file is still returned.
  if (flags >= 0) ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

IoResult<File> File::create(const std::string& path) {
  // An existing file loses its contents here. The process umask narrows 0666, and the descriptor
  // is write-only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return err(IoError::last_os_error());
  return File(fd);
}

IoResult<File> File::duplicate() const {
  // The copy shares its file offset with the original, so a read or seek through one moves the
  // other. read_at is unaffected.
  int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return err(IoError::last_os_error());
  return File(fd);
}

// May return fewer bytes than asked; 0 for a nonzero n means end of file.
IoResult<size_t> File::read(uint8_t* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return err(IoError::last_os_error());
  }
}

IoResult<Nothing> File::read_exact(uint8_t* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    auto r = read(buf + done, n - done);
    if (!r) return err(r.error());
    // End of input before n bytes is an error here. The bytes already read stay in buf, and the
    // offset stays past them.
    if (*r == 0) return err(IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
    done += *r;
  }
  return Nothing{};
}

IoResult<size_t> File::read_at(uint8_t* buf, size_t n, uint64_t pos) const {
  // off_t is signed, so a larger position would turn negative in the cast below.
  if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return err(IoError::from_errno(EINVAL));
  }
  for (;;) {
    ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(pos));
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return err(IoError::last_os_error());
  }
}

// Continues after short writes: if 6 of 10 bytes are taken, the next call offers the last 4. On
// failure, a leading part of data may already be in the file.
IoResult<Nothing> File::write_all(std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t r = ::write(fd_, data.data() + done, data.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return err(IoError::last_os_error());
    }
    // Without this, a write that accepts nothing would loop forever.
    if (r == 0) return err(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"));
    done += static_cast<size_t>(r);
  }
  return Nothing{};
}

IoResult<uint64_t> File::seek_set(uint64_t pos) {
  if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return err(IoError::from_errno(EINVAL));
  }
  off_t r = ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET);
  if (r < 0) return err(IoError::last_os_error());
  return static_cast<uint64_t>(r);
}

// Returns the new offset from the start: in a 100-byte file, a delta of -22 gives 78. A delta
// reaching before the start fails.
IoResult<uint64_t> File::seek_end(int64_t delta) {
  off_t r = ::lseek(fd_, static_cast<off_t>(delta), SEEK_END);
  if (r < 0) return err(IoError::last_os_error());
  return static_cast<uint64_t>(r);
}

IoResult<uint64_t> File::position() const {
  off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) return err(IoError::last_os_error());
  return static_cast<uint64_t>(r);
}

IoResult<uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return err(IoError::last_os_error());
  return static_cast<uint64_t>(st.st_size);
}

IoResult<Nothing> File::sync_all() {
  if (::fsync(fd_) != 0) return err(IoError::last_os_error());
  return Nothing{};
}

// Asks Linux to begin writing the range to disk without waiting for it. This is a hint whose
// result is ignored; sync_all is the call that waits and reports errors. Elsewhere it does
// nothing.
void File::start_writeback(uint64_t offset, uint64_t length) const {
#ifdef __linux__
  // sync_file_range takes a length of 0 to mean up to the end of the file, so an empty range must
  // not reach it.
  if (fd_ >= 0 && length > 0)
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)length;
#endif
}

IoResult<size_t> MemorySource::read(uint8_t* buf, size_t n) {
  // pos_ stays at or below the data size, so the subtraction cannot wrap. At the end take is 0,
  // which readers see as end of input.
  size_t take = std::min(n, data_.size() - pos_);
  if (take > 0) std::memcpy(buf, data_.data() + pos_, take);
  pos_ += take;
  return take;
}

// Hands out a pointer into the data instead of copying. n goes in as the wanted count and comes
// back as the count available; the pointer is good only while the underlying data lives.
const uint8_t* MemorySource::borrow(size_t& n) {
  n = std::min(n, data_.size() - pos_);
  const uint8_t* at = data_.data() + pos_;
  pos_ += n;
  return at;
}

IoResult<std::vector<uint8_t>> read_all(ByteSource& source, size_t max_bytes) {
  std::vector<uint8_t> out;
  uint8_t buf[8192];
  for (;;) {
    auto r = source.read(buf, sizeof buf);
    if (!r) return err(r.error());
    if (*r == 0) return out;
    // out never exceeds max_bytes, so the subtraction cannot wrap, as a sum could. With a limit of
    // 10000 and 8192 bytes held, a chunk of 1808 fits and one of 1809 is refused before it is
    // stored.
    if (*r > max_bytes - out.size()) {
      return err(IoError::custom(IoErrorKind::InvalidData, "entry exceeds its size limit"));
    }
    out.insert(out.end(), buf, buf + *r);
  }
}

// Expects a Unicode scalar value, so surrogate pairs must be joined first. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// The UTF-8 sequence that starts at bytes[i]: its length, and whether it is well-formed. An
// ill-formed one is its maximal subpart: the longest start of a well-formed sequence found there,
// or the one byte when none starts there (Unicode, chapter 3, Table 3-7 and "U+FFFD Substitution
// of Maximal Subparts").
struct Utf8Step {
  size_t length;
  bool well_formed;
};

// Needs i to be inside bytes. For E2 82 41 it returns length 2, ill-formed, so the 41 is looked at
// again as the start of the next sequence.
Utf8Step utf8_step(std::string_view bytes, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) return {1, true};
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // The narrowed second byte rejects overlong forms after E0 and F0, surrogates after ED, and
    // values above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  size_t k = 1;
  while (k < len && i + k < bytes.size()) {
    const unsigned char b = at(i + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
    ++k;
  }
  // Input that ends inside a sequence also stops with k below len, and so counts as ill-formed.
  return {k, k == len};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    if (!step.well_formed) return false;
    i += step.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes, std::string_view replacement) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.well_formed) {
      out.append(bytes.substr(i, step.length));
    } else {
      // One replacement stands for the whole ill-formed part: E2 82 41 gives one replacement, then
      // "A".
      out += replacement;
    }
    i += step.length;
  }
  return out;
}

}  // namespace kv
