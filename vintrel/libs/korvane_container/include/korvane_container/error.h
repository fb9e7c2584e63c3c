#pragma once
// Failures of the print-file container, and the system I/O error they may carry.
//
// Every error has two text forms: message() for display and diagnostic() for logs and for
// the engine's wrapped errors. The diagnostic form is the variant's name, followed for a variant
// with a value by the value's diagnostic form in parentheses; texts are quoted with backslash
// escapes (see debug_quote).
#include <optional>
#include <string>
#include <string_view>

#include <korvane_container/result.h>

namespace kv {

// A text in double quotes with backslashes before quotes and backslashes and control
// characters escaped (\n, \r, \t, \0, otherwise \u{hex}). Ill-formed UTF-8 is replaced as by
// utf8_lossy.
std::string debug_quote(std::string_view text);

// Classification of a system I/O error.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  StorageFull,
  NotSeekable,
  FileTooLarge,
  ResourceBusy,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  BrokenPipe,
  Other,
  Uncategorized,
};

std::string_view io_error_kind_name(IoErrorKind kind);
// The kind's own description, used as the message of an error that has only a kind.
std::string_view io_error_kind_description(IoErrorKind kind);
IoErrorKind io_error_kind_from_errno(int code);

// A system I/O error: either an OS error (errno with the system's message) or an error of a kind
// with its own message (for example the decoder's "premature eof").
class IoError {
 public:
  // From an errno value; the message is the system's description.
  static IoError from_errno(int code);
  // From the current errno.
  static IoError last_os_error();
  static IoError custom(IoErrorKind kind, std::string message);
  static IoError simple(IoErrorKind kind);

  IoErrorKind kind() const { return kind_; }
  std::optional<int> os_code() const { return code_; }
  // The system's or the custom message; for a simple error the kind's description.
  const std::string& text() const { return text_; }

  // "No such file or directory (os error 2)", "premature eof".
  std::string message() const;
  // Os { code: 2, kind: NotFound, message: "No such file or directory" },
  // Custom { kind: UnexpectedEof, error: "premature eof" }, Kind(UnexpectedEof).
  std::string diagnostic() const;

  bool operator==(const IoError&) const = default;

 private:
  enum class Repr { Os, Custom, Simple };
  IoError(Repr repr, IoErrorKind kind, std::optional<int> code, std::string text)
      : repr_(repr), kind_(kind), code_(code), text_(std::move(text)) {}
  Repr repr_;
  IoErrorKind kind_;
  std::optional<int> code_;
  std::string text_;
};

// The closed set of failures of the container.
class ContainerError {
 public:
  enum class Kind {
    SignatureError,    // the trailer marker cannot be found
    CompressionError,  // compressing an entry failed
    IoError,           // opening, seeking, reading, writing or decoding failed
    PoisonError,       // a lock was left in the failed state
    DirectoryError,    // encoding or decoding the directory failed
    MetadataError,     // text: the JSON reader's or writer's message
    IndexError,        // text: "File without name provided" / "File name is not valid UTF-8"
    EntryNotFound,     // text: the key
    InvalidSignature,  // the first 17 bytes are not the signature
  };

  static ContainerError signature_error() { return ContainerError(Kind::SignatureError); }
  static ContainerError compression_error() { return ContainerError(Kind::CompressionError); }
  static ContainerError io_error(kv::IoError error);
  static ContainerError poison_error() { return ContainerError(Kind::PoisonError); }
  static ContainerError directory_error() { return ContainerError(Kind::DirectoryError); }
  static ContainerError metadata_error(std::string message);
  static ContainerError index_error(std::string message);
  static ContainerError entry_not_found(std::string key);
  static ContainerError invalid_signature() { return ContainerError(Kind::InvalidSignature); }

  Kind kind() const { return kind_; }
  // The I/O error of an IoError, otherwise null.
  const kv::IoError* io() const { return io_ ? &*io_ : nullptr; }
  // The text of MetadataError, IndexError and EntryNotFound, otherwise empty.
  const std::string& text() const { return text_; }

  // The text form that reaches the application and the engine's wrapping errors:
  // SignatureError, IoError(Os { … }), EntryNotFound("metadata.json"), …
  std::string diagnostic() const;
  // Display form: "Entry not found: metadata.json", "I/O error: No such file … (os error 2)", …
  std::string message() const;

  bool operator==(const ContainerError&) const = default;

 private:
  explicit ContainerError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::optional<kv::IoError> io_;
  std::string text_;
};

std::string_view container_error_kind_name(ContainerError::Kind kind);

template <class T>
using ContainerResult = Result<T, ContainerError>;
using ContainerStatus = Status<ContainerError>;

}  // namespace kv
