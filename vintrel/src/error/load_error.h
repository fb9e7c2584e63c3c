/*
 * Describes why loading an image failed, as a comparable value made through named factories.
 * LoadError keeps a kind, one text and a codec tag rather than a nested object: decoding() takes a
 * DecodingError apart and decoding_error() puts it together again. The text forms are built from
 * these fields on each call.
 */
#pragma once
#include <string>

namespace vintrel {

// A codec's failure text. It has no message of its own; LoadError shows its diagnostic form.
struct DecodingError {
  enum class Codec { Png, Tiff };
  Codec codec;
  std::string text;

  static DecodingError png(std::string t) { return {Codec::Png, std::move(t)}; }
  static DecodingError tiff(std::string t) { return {Codec::Tiff, std::move(t)}; }

  std::string diagnostic() const;
  bool operator==(const DecodingError&) const = default;
};

// Every failure of the image loaders.
class LoadError {
 public:
  enum class Kind {
    UnsupportedBitDepth,
    UnsupportedColorType,
    UnsupportedFileExtension,
    Io,
    Decoding,
    InvalidDimensions,
    InvalidFilename,
    ImageTooLarge,
    PngError,
    TiffError,
    JpegError,
  };

  static LoadError unsupported_bit_depth() { return LoadError(Kind::UnsupportedBitDepth); }
  static LoadError unsupported_color_type(std::string t) { return LoadError(Kind::UnsupportedColorType, std::move(t)); }
  static LoadError unsupported_file_extension() { return LoadError(Kind::UnsupportedFileExtension); }
  static LoadError io(std::string t) { return LoadError(Kind::Io, std::move(t)); }
  // The codec is set after construction because the constructor does not take one. Moving d.text
  // out first leaves d.codec intact.
  static LoadError decoding(DecodingError d) {
    LoadError e(Kind::Decoding, std::move(d.text));
    e.codec_ = d.codec;
    return e;
  }
  // The kind is Decoding, not PngError, so a caller that tests for PngError does not match this
  // error.
  static LoadError png_decoding(std::string t) { return decoding(DecodingError::png(std::move(t))); }
  static LoadError tiff_decoding(std::string t) { return decoding(DecodingError::tiff(std::move(t))); }
  static LoadError invalid_dimensions() { return LoadError(Kind::InvalidDimensions); }
  static LoadError invalid_filename() { return LoadError(Kind::InvalidFilename); }
  static LoadError image_too_large() { return LoadError(Kind::ImageTooLarge); }
  // Keeps the text under a kind of its own, so png_error("x") and png_decoding("x") compare
  // unequal, and message() shows this text without quotes.
  static LoadError png_error(std::string t) { return LoadError(Kind::PngError, std::move(t)); }
  static LoadError tiff_error(std::string t) { return LoadError(Kind::TiffError, std::move(t)); }
  static LoadError jpeg_error(std::string t) { return LoadError(Kind::JpegError, std::move(t)); }

  Kind kind() const { return kind_; }
  // The payload text (for Decoding: the codec's text).
  const std::string& text() const { return text_; }
  // Only for Decoding.
  DecodingError decoding_error() const { return {codec_, text_}; }

  std::string message() const;
  std::string diagnostic() const;

  // The codec counts for every kind, but outside decoding() it keeps its default, so it separates
  // only decoding errors.
  bool operator==(const LoadError&) const = default;

 private:
  explicit LoadError(Kind k, std::string t = {}) : kind_(k), text_(std::move(t)) {}

  Kind kind_;
  std::string text_;
  // Set only by decoding(). For other kinds the default carries no meaning: a TiffError also holds
  // Png here.
  DecodingError::Codec codec_ = DecodingError::Codec::Png;
};

}  // namespace vintrel
