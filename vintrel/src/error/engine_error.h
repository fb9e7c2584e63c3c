/*
 * Models errors as plain values that can be copied, compared and turned into text. RuntimeError
 * and ThumbnailError pair a kind with its content and are built through named factories, which
 * keep the two in step. EngineError holds one of them, or an ICC or load error, in a variant, and
 * its converting constructors let code with a narrower error return it as the engine's error.
 */
#pragma once
// The engine object's errors: EngineError wraps the runtime, ICC, thumbnail and load errors.
#include <string>
#include <variant>

#include <korvane_container/error.h>
#include "error/icc_error.h"
#include "error/load_error.h"

namespace vintrel {

// The private constructor leaves the factories as the way to build a new value, so a kind that
// carries no text always starts with an empty text_.
class RuntimeError {
 public:
  enum class Kind {
    NoImageLoaded,
    TempdirCreationFailed,
    JsonSerializationFailed,
    IoError,
    ContainerError,
    InvalidModel,
    InvalidContainerType,
    PoisonError,
  };

  static RuntimeError no_image_loaded() { return RuntimeError(Kind::NoImageLoaded); }
  static RuntimeError tempdir_creation_failed(std::string t) {
    return RuntimeError(Kind::TempdirCreationFailed, std::move(t));
  }
  static RuntimeError json_serialization_failed(std::string t) {
    return RuntimeError(Kind::JsonSerializationFailed, std::move(t));
  }
  static RuntimeError io_error(std::string t) { return RuntimeError(Kind::IoError, std::move(t)); }
  // From an errno value: the system's text with its code.
  static RuntimeError io_error_from_errno(int errnum);
  // Carries a container error's diagnostic form as text.
  static RuntimeError container_error(std::string diagnostic) {
    return RuntimeError(Kind::ContainerError, std::move(diagnostic));
  }
  // A container failure keeps its diagnostic form, e.g. IoError(Os { … }).
  static RuntimeError from(const kv::ContainerError& e) { return container_error(e.diagnostic()); }
  // A system I/O failure keeps its message, e.g. "No such file or directory (os error 2)".
  static RuntimeError from(const kv::IoError& e) { return io_error(e.message()); }
  static RuntimeError invalid_model() { return RuntimeError(Kind::InvalidModel); }
  static RuntimeError invalid_container_type() { return RuntimeError(Kind::InvalidContainerType); }
  static RuntimeError poison_error() { return RuntimeError(Kind::PoisonError); }

  Kind kind() const { return kind_; }
  // Empty for the kinds without content, such as NoImageLoaded; the raw text has neither the
  // prefix of message() nor the quotes of diagnostic().
  const std::string& text() const { return text_; }
  std::string message() const;
  std::string diagnostic() const;
  // Compares kind and text, so two I/O errors with different system texts are not equal.
  bool operator==(const RuntimeError&) const = default;

 private:
  explicit RuntimeError(Kind k, std::string t = {}) : kind_(k), text_(std::move(t)) {}
  Kind kind_;
  std::string text_;
};

// The kind decides which alternative value_ holds: an IccError for Kind::IccError and a string for
// every other kind. message() and diagnostic() rely on this pairing when they read the variant.
class ThumbnailError {
 public:
  enum class Kind { IccError, EncodingError, NoImageLoaded, IoError, PngError };

  static ThumbnailError icc_error(IccError e) { return ThumbnailError(Kind::IccError, std::move(e)); }
  static ThumbnailError encoding_error(std::string t) { return ThumbnailError(Kind::EncodingError, std::move(t)); }
  // Stores an empty string only because the variant must hold something; neither text form reads
  // it.
  static ThumbnailError no_image_loaded() { return ThumbnailError(Kind::NoImageLoaded, std::string()); }
  static ThumbnailError io_error(std::string t) { return ThumbnailError(Kind::IoError, std::move(t)); }
  static ThumbnailError png_error(std::string t) { return ThumbnailError(Kind::PngError, std::move(t)); }

  Kind kind() const { return kind_; }
  std::string message() const;
  std::string diagnostic() const;
  bool operator==(const ThumbnailError&) const = default;

 private:
  // Does not check that kind and content match; a new factory must pass the alternative that the
  // text functions read for its kind.
  ThumbnailError(Kind k, std::variant<std::string, IccError> v) : kind_(k), value_(std::move(v)) {}
  Kind kind_;
  std::variant<std::string, IccError> value_;
};

// Exactly one alternative is held at a time. Equality needs the same alternative with equal
// content, so a RuntimeError and a ThumbnailError that both say no image is loaded still differ.
class EngineError {
 public:
  struct Other {
    std::string text;
    bool operator==(const Other&) const = default;
  };
  // Has no data, so any two values are equal; the comparison is there because EngineError's
  // defaulted one needs it from every alternative.
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  using Value = std::variant<RuntimeError, IccError, ThumbnailError, LoadError, Other, Cancelled>;

  // These constructors are deliberately not explicit, so each specific error converts to
  // EngineError where one is expected.
  EngineError(RuntimeError e) : v_(std::move(e)) {}
  EngineError(IccError e) : v_(std::move(e)) {}
  EngineError(ThumbnailError e) : v_(std::move(e)) {}
  EngineError(LoadError e) : v_(std::move(e)) {}
  EngineError(Other e) : v_(std::move(e)) {}
  EngineError(Cancelled e) : v_(e) {}
  // A container error becomes RuntimeError::ContainerError with its diagnostic form.
  EngineError(const kv::ContainerError& e) : v_(RuntimeError::from(e)) {}

  // Other and Cancelled complete the enumeration; no engine operation gives either.
  static EngineError other(std::string t) { return EngineError(Other{std::move(t)}); }
  static EngineError cancelled() { return EngineError(Cancelled{}); }

  const Value& value() const { return v_; }
  template <class T>
  const T* get_if() const {
    // Gives null when another alternative is held. The pointer refers into this object, so it must
    // not be used after the error is destroyed or assigned to.
    return std::get_if<T>(&v_);
  }

  std::string message() const;
  std::string diagnostic() const;
  bool operator==(const EngineError&) const = default;

 private:
  Value v_;
};

}  // namespace vintrel
