/*
 * Turns image loading failures into a readable message and a diagnostic form. LoadError switches
 * on its kind and adds the stored text only where that kind carries one. A decoding failure is
 * first rebuilt as a DecodingError, whose diagnostic form then appears inside both outputs.
 */
#include "error/load_error.h"

#include "error/text_form.h"

namespace vintrel {

std::string DecodingError::diagnostic() const {
  // Anything but Png prints as Tiff, so a third codec would need its own branch here.
  return wrapped(codec == Codec::Png ? "Png" : "Tiff", quote_text(text));
}

std::string LoadError::message() const {
  switch (kind_) {
    case Kind::UnsupportedBitDepth:
      return "Unsupported bit depth";
    case Kind::UnsupportedColorType:
      return "Unsupported color type: " + text_;
    case Kind::UnsupportedFileExtension:
      return "Unsupported file extension";
    case Kind::Io:
      return "IO error: " + text_;
    case Kind::Decoding:
      // The nested text arrives quoted: tiff_decoding("short read") gives Decoding error:
      // Tiff("short read"), while tiff_error("short read") gives Tiff error: short read.
      return "Decoding error: " + decoding_error().diagnostic();
    case Kind::InvalidDimensions:
      return "Invalid dimensions";
    case Kind::InvalidFilename:
      return "Invalid filename";
    case Kind::ImageTooLarge:
      return "Image too large";
    case Kind::PngError:
      return "Png error: " + text_;
    case Kind::TiffError:
      return "Tiff error: " + text_;
    case Kind::JpegError:
      return "Jpeg error: " + text_;
  }
  return {};
}

std::string LoadError::diagnostic() const {
  switch (kind_) {
    case Kind::UnsupportedBitDepth:
      return "UnsupportedBitDepth";
    case Kind::UnsupportedColorType:
      return wrapped("UnsupportedColorType", quote_text(text_));
    case Kind::UnsupportedFileExtension:
      return "UnsupportedFileExtension";
    case Kind::Io:
      return wrapped("Io", quote_text(text_));
    case Kind::Decoding:
      // Not passed through quote_text again, which would put backslashes before the inner quotes.
      // The forms simply nest, as in Decoding(Png("bad data")).
      return wrapped("Decoding", decoding_error().diagnostic());
    case Kind::InvalidDimensions:
      return "InvalidDimensions";
    case Kind::InvalidFilename:
      return "InvalidFilename";
    case Kind::ImageTooLarge:
      return "ImageTooLarge";
    case Kind::PngError:
      return wrapped("PngError", quote_text(text_));
    case Kind::TiffError:
      return wrapped("TiffError", quote_text(text_));
    case Kind::JpegError:
      return wrapped("JpegError", quote_text(text_));
  }
  return {};
}

}  // namespace vintrel
