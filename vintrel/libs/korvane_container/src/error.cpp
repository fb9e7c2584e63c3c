/*
 * Builds the container library's two error types and renders them as text. An IoError comes from
 * an errno value, from a kind with its own message, or from a kind alone; a ContainerError has a
 * kind and, for some kinds, a text or a wrapped IoError. Both offer message(), a sentence for
 * people, and diagnostic(), a structured form that names the kind and quotes texts through
 * debug_quote. A ContainerError that wraps an IoError embeds the matching form of it.
 */
#include <korvane_container/error.h>

#include <korvane_container/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kv {

namespace {

// Decodes the well-formed UTF-8 sequence at text[i] and advances i past it.
char32_t next_code_point(std::string_view text, size_t& i) {
  // The caller must make sure that i is inside the text and that the text is well formed: neither
  // the lead byte nor the bytes after it are checked here, so a cut-off sequence would be read
  // past its end.
  const auto b0 = static_cast<unsigned char>(text[i]);
  const size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // The mask drops the length bits of the lead byte. For E2 82 AC the length is 3 and the mask
  // 0x0F, leaving 2; the next bytes add six bits each, giving 0x82 and then 0x20AC, the euro sign.
  char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

}  // namespace

// Puts the text in double quotes and escapes what would break the quoting or not show up, so the
// result stays on one line as far as control characters go.
std::string debug_quote(std::string_view text) {
  // Ill-formed UTF-8 is repaired first, by the one rule of utf8_lossy.
  std::string repaired;
  if (!is_valid_utf8(text)) {
    repaired = utf8_lossy(text);
    // text now views repaired, which is why that string is declared outside this block: it has to
    // outlive the loop below.
    text = repaired;
  }
  std::string out;
  // Room for the text and its two quotes; escapes make the result longer, and the string then
  // grows by itself.
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = next_code_point(text, i);
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          // Other characters, non-ASCII letters included, are kept as they are.
          append_utf8(out, cp);
        }
    }
  }
  out.push_back('"');
  return out;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// missing one. The return after it serves only values outside the enumeration.
std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "NotFound";
    case IoErrorKind::PermissionDenied:
      return "PermissionDenied";
    case IoErrorKind::AlreadyExists:
      return "AlreadyExists";
    case IoErrorKind::WouldBlock:
      return "WouldBlock";
    case IoErrorKind::NotADirectory:
      return "NotADirectory";
    case IoErrorKind::IsADirectory:
      return "IsADirectory";
    case IoErrorKind::DirectoryNotEmpty:
      return "DirectoryNotEmpty";
    case IoErrorKind::ReadOnlyFilesystem:
      return "ReadOnlyFilesystem";
    case IoErrorKind::StorageFull:
      return "StorageFull";
    case IoErrorKind::NotSeekable:
      return "NotSeekable";
    case IoErrorKind::FileTooLarge:
      return "FileTooLarge";
    case IoErrorKind::ResourceBusy:
      return "ResourceBusy";
    case IoErrorKind::InvalidInput:
      return "InvalidInput";
    case IoErrorKind::InvalidData:
      return "InvalidData";
    case IoErrorKind::TimedOut:
      return "TimedOut";
    case IoErrorKind::WriteZero:
      return "WriteZero";
    case IoErrorKind::Interrupted:
      return "Interrupted";
    case IoErrorKind::Unsupported:
      return "Unsupported";
    case IoErrorKind::UnexpectedEof:
      return "UnexpectedEof";
    case IoErrorKind::OutOfMemory:
      return "OutOfMemory";
    case IoErrorKind::BrokenPipe:
      return "BrokenPipe";
    case IoErrorKind::Other:
      return "Other";
    case IoErrorKind::Uncategorized:
      return "Uncategorized";
  }
  return "Uncategorized";
}

// These texts become the message of an error made by IoError::simple, so changing one changes what
// message() returns.
std::string_view io_error_kind_description(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "entity not found";
    case IoErrorKind::PermissionDenied:
      return "permission denied";
    case IoErrorKind::AlreadyExists:
      return "entity already exists";
    case IoErrorKind::WouldBlock:
      return "operation would block";
    case IoErrorKind::NotADirectory:
      return "not a directory";
    case IoErrorKind::IsADirectory:
      return "is a directory";
    case IoErrorKind::DirectoryNotEmpty:
      return "directory not empty";
    case IoErrorKind::ReadOnlyFilesystem:
      return "read-only filesystem or storage medium";
    case IoErrorKind::StorageFull:
      return "no storage space";
    case IoErrorKind::NotSeekable:
      return "seek on unseekable file";
    case IoErrorKind::FileTooLarge:
      return "file too large";
    case IoErrorKind::ResourceBusy:
      return "resource busy";
    case IoErrorKind::InvalidInput:
      return "invalid input parameter";
    case IoErrorKind::InvalidData:
      return "invalid data";
    case IoErrorKind::TimedOut:
      return "timed out";
    case IoErrorKind::WriteZero:
      return "write zero";
    case IoErrorKind::Interrupted:
      return "operation interrupted";
    case IoErrorKind::Unsupported:
      return "unsupported";
    case IoErrorKind::UnexpectedEof:
      return "unexpected end of file";
    case IoErrorKind::OutOfMemory:
      return "out of memory";
    case IoErrorKind::BrokenPipe:
      return "broken pipe";
    case IoErrorKind::Other:
      return "other error";
    case IoErrorKind::Uncategorized:
      return "uncategorized error";
  }
  return "uncategorized error";
}

// InvalidData, WriteZero, UnexpectedEof and Other have no errno here, so they arise only through
// custom or simple.
IoErrorKind io_error_kind_from_errno(int code) {
  switch (code) {
    case ENOENT:
      return IoErrorKind::NotFound;
    // Both codes share one kind; the number kept in the IoError still tells them apart.
    case EPERM:
    case EACCES:
      return IoErrorKind::PermissionDenied;
    case EEXIST:
      return IoErrorKind::AlreadyExists;
    // On Linux EWOULDBLOCK has the same value, so it is covered too, and a label of its own would
    // be a duplicate case.
    case EAGAIN:
      return IoErrorKind::WouldBlock;
    case ENOTDIR:
      return IoErrorKind::NotADirectory;
    case EISDIR:
      return IoErrorKind::IsADirectory;
    case ENOTEMPTY:
      return IoErrorKind::DirectoryNotEmpty;
    case EROFS:
      return IoErrorKind::ReadOnlyFilesystem;
    case ENOSPC:
      return IoErrorKind::StorageFull;
    case ESPIPE:
      return IoErrorKind::NotSeekable;
    case EFBIG:
      return IoErrorKind::FileTooLarge;
    case EBUSY:
      return IoErrorKind::ResourceBusy;
    case EINVAL:
      return IoErrorKind::InvalidInput;
    case ETIMEDOUT:
      return IoErrorKind::TimedOut;
    case EINTR:
      return IoErrorKind::Interrupted;
    case ENOSYS:
      return IoErrorKind::Unsupported;
    case ENOMEM:
      return IoErrorKind::OutOfMemory;
    case EPIPE:
      return IoErrorKind::BrokenPipe;
    default:
      // EIO, for example, ends here; its number and system text are still kept by from_errno.
      return IoErrorKind::Uncategorized;
  }
}

IoError IoError::from_errno(int code) {
  char buf[256];
  // The GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return IoError(Repr::Os, io_error_kind_from_errno(code), code, text ? text : "Unknown error");
}

// errno must still be that of the failed call, so nothing that may change it can run in between.
IoError IoError::last_os_error() { return from_errno(errno); }

// There is no errno, so message() returns the given text without an "os error" suffix.
IoError IoError::custom(IoErrorKind kind, std::string message) {
  return IoError(Repr::Custom, kind, std::nullopt, std::move(message));
}

IoError IoError::simple(IoErrorKind kind) {
  return IoError(Repr::Simple, kind, std::nullopt, std::string(io_error_kind_description(kind)));
}

std::string IoError::message() const {
  // On Linux, ENOENT typically reads "No such file or directory (os error 2)". Only this form may
  // dereference code_, since custom and simple leave it empty.
  if (repr_ == Repr::Os) return text_ + " (os error " + std::to_string(*code_) + ")";
  return text_;
}

std::string IoError::diagnostic() const {
  const std::string kind(io_error_kind_name(kind_));
  switch (repr_) {
    case Repr::Os:
      // ENOENT gives: Os { code: 2, kind: NotFound, message: "No such file or directory" }.
      return "Os { code: " + std::to_string(*code_) + ", kind: " + kind + ", message: " + debug_quote(text_) + " }";
    case Repr::Custom:
      return "Custom { kind: " + kind + ", error: " + debug_quote(text_) + " }";
    case Repr::Simple:
      // The text is left out because simple derives it from the kind and it would add nothing.
      return "Kind(" + kind + ")";
  }
  return "Kind(" + kind + ")";
}

// Fills io_, which message() and diagnostic() dereference without a check for this kind; an error
// of Kind::IoError must therefore be made here.
ContainerError ContainerError::io_error(kv::IoError error) {
  ContainerError e(Kind::IoError);
  e.io_ = std::move(error);
  return e;
}

ContainerError ContainerError::metadata_error(std::string message) {
  ContainerError e(Kind::MetadataError);
  e.text_ = std::move(message);
  return e;
}

ContainerError ContainerError::index_error(std::string message) {
  ContainerError e(Kind::IndexError);
  e.text_ = std::move(message);
  return e;
}

// text_ holds the bare key, and the wording around it is added when the error is rendered.
ContainerError ContainerError::entry_not_found(std::string key) {
  ContainerError e(Kind::EntryNotFound);
  e.text_ = std::move(key);
  return e;
}

std::string_view container_error_kind_name(ContainerError::Kind kind) {
  using K = ContainerError::Kind;
  switch (kind) {
    case K::SignatureError:
      return "SignatureError";
    case K::CompressionError:
      return "CompressionError";
    case K::IoError:
      return "IoError";
    case K::PoisonError:
      return "PoisonError";
    case K::DirectoryError:
      return "DirectoryError";
    case K::MetadataError:
      return "MetadataError";
    case K::IndexError:
      return "IndexError";
    case K::EntryNotFound:
      return "EntryNotFound";
    case K::InvalidSignature:
      return "InvalidSignature";
  }
  return "SignatureError";
}

// A kind that carries data is followed by it in parentheses, as in EntryNotFound("preview.png"),
// and a wrapped error nests: IoError(Kind(NotFound)).
std::string ContainerError::diagnostic() const {
  std::string out(container_error_kind_name(kind_));
  switch (kind_) {
    case Kind::IoError:
      out += "(" + io_->diagnostic() + ")";
      break;
    case Kind::MetadataError:
    case Kind::IndexError:
    case Kind::EntryNotFound:
      out += "(" + debug_quote(text_) + ")";
      break;
    // The remaining kinds carry no data and are shown by name alone. A new kind that does carry
    // data needs a case above, or its data is silently dropped here.
    default:
      break;
  }
  return out;
}

// Texts are inserted unquoted and unescaped, unlike in diagnostic(), so a line break inside a key
// or a parser message appears as it is.
std::string ContainerError::message() const {
  switch (kind_) {
    case Kind::SignatureError:
      return "Container trailer not found";
    case Kind::CompressionError:
      return "Failed to compress entry";
    case Kind::IoError:
      return "I/O error: " + io_->message();
    case Kind::PoisonError:
      return "A mutex was poisoned";
    case Kind::DirectoryError:
      return "Invalid container directory";
    case Kind::MetadataError:
      return "Metadata error: " + text_;
    case Kind::IndexError:
      return "Index error: " + text_;
    case Kind::EntryNotFound:
      return "Entry not found: " + text_;
    case Kind::InvalidSignature:
      return "Invalid container signature";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

}  // namespace kv
