/*
 * Encodes and decodes the directory stored behind a marker near the end of a container file. The
 * encoding is a version text, an entry count, and for each entry its key, offset and size; numbers
 * take 8 bytes, lowest byte first, and a text is its length followed by its bytes.
 * Directory::write puts out the marker and then the result of serialize. Directory::read goes the
 * other way: find_trailer searches backwards for the marker, and decode parses what follows
 * through an EncodingReader.
 */
#include <korvane_container/directory.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <korvane_container/kv_log.h>

namespace kv {

namespace {

constexpr size_t kSearchBlock = 64 * 1024;
constexpr size_t kMarkerLen = kTrailerMarker.size();

// Lowest byte first: 258 is stored as 2, 1 and six zeros.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads the encoding from a source whose remaining length is known, so that a count or a length
// is checked against the bytes left before anything is allocated for it.
class EncodingReader {
 public:
  EncodingReader(ByteSource& source, uint64_t remaining) : source_(source), remaining_(remaining) {}

  uint64_t remaining() const { return remaining_; }

  // False when the data ends first or cannot be read (io_error_ tells which).
  bool bytes(uint8_t* out, size_t n) {
    // Asking for more than is left fails without setting io_error_, which decode turns into a
    // directory error instead of an I/O error.
    if (n > remaining_) return false;
    size_t done = 0;
    while (done < n) {
      auto r = source_.read(out + done, n - done);
      if (!r) {
        io_error_ = r.error();
        return false;
      }
      if (*r == 0) {
        // The file got shorter while reading.
        io_error_ = IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer");
        return false;
      }
      done += *r;
    }
    // Lowered only after a complete read. After a failure the count no longer matches the source,
    // so the reader must not be used further; decode stops at the first failure.
    remaining_ -= n;
    return true;
  }

  bool u64(uint64_t& v) {
    uint8_t b[8];
    if (!bytes(b, 8)) return false;
    v = 0;
    // The last byte is the most significant, so going from 7 down to 0 undoes put_u64.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return true;
  }

  bool text(std::string& out) {
    uint64_t len = 0;
    if (!u64(len) || len > remaining_) return false;
    out.resize(static_cast<size_t>(len));
    if (!bytes(reinterpret_cast<uint8_t*>(out.data()), out.size())) return false;
    // Ill-formed UTF-8 is refused without an I/O error, so it too ends as a directory error.
    return is_valid_utf8(out);
  }

  std::optional<IoError> io_error_;

 private:
  ByteSource& source_;
  uint64_t remaining_;
};

ContainerResult<Directory> decode(EncodingReader& in) {
  Directory dir;
  std::string version;
  if (!in.text(version)) {
    if (in.io_error_) return err(ContainerError::io_error(*in.io_error_));
    return err(ContainerError::directory_error());
  }
  // With 100 bytes left, 100 / 24 rounds down to 4, so a count of 4 passes and 5 is refused.
  // Dividing the bytes left, rather than multiplying the count, cannot overflow.
  uint64_t count = 0;
  // Each entry takes at least 24 bytes, so a larger count cannot be met by the data.
  if (!in.u64(count) || count > in.remaining() / 24) {
    if (in.io_error_) return err(ContainerError::io_error(*in.io_error_));
    return err(ContainerError::directory_error());
  }
  for (uint64_t i = 0; i < count; ++i) {
    std::string key;
    uint64_t offset = 0, size = 0;
    if (!in.text(key) || !in.u64(offset) || !in.u64(size)) {
      if (in.io_error_) return err(ContainerError::io_error(*in.io_error_));
      return err(ContainerError::directory_error());
    }
    // A repeated key replaces the earlier entry, so the table can end up smaller than count. Bytes
    // after the last entry are ignored.
    dir.insert(std::move(key), {offset, size});
  }
  return std::move(dir).with_version(std::move(version));
}

}  // namespace

void Directory::insert(std::string key, DirectoryEntry entry) { table_.insert_or_assign(std::move(key), entry); }

std::optional<DirectoryEntry> Directory::find(std::string_view key) const {
  auto it = table_.find(std::string(key));
  if (it == table_.end()) return std::nullopt;
  return it->second;
}

ContainerResult<std::vector<uint8_t>> Directory::serialize() const {
  std::vector<uint8_t> out;
  try {
    // 16 covers the version length and the count; the 24 per entry below covers the key length,
    // the offset and the size.
    size_t total = 16 + version_.size();
    for (const auto& [k, v] : table_) total += 24 + k.size();
    out.reserve(total);
    put_u64(out, version_.size());
    out.insert(out.end(), version_.begin(), version_.end());
    put_u64(out, table_.size());
    for (const auto& [key, e] : table_) {
      put_u64(out, key.size());
      out.insert(out.end(), key.begin(), key.end());
      put_u64(out, e.offset);
      put_u64(out, e.size);
    }
  } catch (const std::bad_alloc&) {
    return err(ContainerError::directory_error());
  }
  return out;
}

// Writes at the file's current position. The encoding is built first, so running out of memory
// there leaves the file untouched.
ContainerStatus Directory::write(File& file) const {
  auto bytes = serialize();
  if (!bytes) return err(bytes.error());
  auto m = file.write_all({reinterpret_cast<const uint8_t*>(kTrailerMarker.data()), kMarkerLen});
  if (!m) return err(ContainerError::io_error(m.error()));
  auto w = file.write_all(*bytes);
  if (!w) return err(ContainerError::io_error(w.error()));
  return Nothing{};
}

// Returns either the marker's position or an error, never both. Going backwards makes the last
// occurrence win, so marker bytes inside earlier data do not matter once the real one is found.
// Offset 0 is not a candidate.
TrailerSearch find_trailer(const File& file, uint64_t length) {
  const auto* marker = reinterpret_cast<const uint8_t*>(kTrailerMarker.data());
  if (length == 0) {
    // The first candidate would lie before the start of the file.
    return {std::nullopt, ContainerError::io_error(IoError::from_errno(EINVAL))};
  }
  uint64_t matched = 0;
  // Candidates are visited from length-1 down to 1; each block holds the candidates
  // [lo, hi) and the marker's length less one of the bytes after them.
  std::vector<uint8_t> buf(kSearchBlock + kMarkerLen);
  // With a length of 100000 and blocks of 65536, the first block covers candidates 34464 to 99999
  // and the second 1 to 34463; hi is then 1 and the loop ends.
  uint64_t hi = length;
  while (hi > 1) {
    const uint64_t lo = hi - std::min<uint64_t>(hi - 1, kSearchBlock);
    // The extra bytes let a marker that begins in this block and ends in the next be compared
    // whole.
    const uint64_t end = std::min<uint64_t>(length, hi + kMarkerLen - 1);
    const size_t want = static_cast<size_t>(end - lo);
    size_t got = 0;
    while (got < want) {
      auto r = file.read_at(buf.data() + got, want - got, lo + got);
      if (!r) return {std::nullopt, ContainerError::io_error(r.error())};
      if (*r == 0) break;
      got += *r;
    }
    if (got < want) {
      // The file got shorter while searching.
      return {std::nullopt,
              ContainerError::io_error(IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"))};
    }
    // The test comes before the decrement, so p runs from hi-1 down to lo without wrapping below
    // zero.
    for (uint64_t p = hi; p-- > lo;) {
      const size_t at = static_cast<size_t>(p - lo);
      if (buf[at] != marker[0]) continue;
      const size_t avail = static_cast<size_t>(std::min<uint64_t>(kMarkerLen, length - p));
      size_t m = 1;
      while (m < avail && buf[at + m] == marker[m]) ++m;
      // Counts matching bytes over the whole search, which bounds the work on data full of partial
      // matches.
      matched += m;
      if (matched > kTrailerMatchLimit) return {std::nullopt, ContainerError::signature_error()};
      if (m == kMarkerLen) return {p, std::nullopt};
      // The file ends while all bytes so far match, which counts as a cut-off marker: the search
      // stops here and does not try earlier positions.
      if (m == avail) {
        return {std::nullopt,
                ContainerError::io_error(IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"))};
      }
    }
    hi = lo;
  }
  return {std::nullopt, ContainerError::signature_error()};
}

// Expects the bytes to begin with the version length, without the marker that write puts in front.
ContainerResult<Directory> Directory::deserialize(std::span<const uint8_t> bytes) {
  MemorySource source(bytes);
  EncodingReader in(source, bytes.size());
  return decode(in);
}

ContainerResult<Directory> Directory::read(File& file) {
  auto length = file.size();
  if (!length) return err(ContainerError::io_error(length.error()));
  auto found = find_trailer(file, *length);
  if (found.error) return err(*found.error);
  // A full match lies wholly inside the file, so start is at most the length and the subtraction
  // below cannot wrap.
  const uint64_t start = *found.marker + kMarkerLen;
  auto s = file.seek_set(start);
  if (!s) return err(ContainerError::io_error(s.error()));
  FileSource source(file);
  EncodingReader in(source, *length - start);
  auto dir = decode(in);
  if (!dir) return dir;
  // Only a successful read returns the position to the start of the file.
  auto back = file.seek_set(0);
  if (!back) return err(ContainerError::io_error(back.error()));
  return dir;
}

}  // namespace kv
