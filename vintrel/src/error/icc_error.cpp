/*
 * Renders an IccError in two ways from the same stored fields: a readable sentence and a compact
 * form that names the kind and wraps its payload. Both methods switch on the kind and use only the
 * fields which that kind carries, so a new kind needs a case in each switch.
 */
#include "error/icc_error.h"

#include "error/text_form.h"

namespace vintrel {

std::string IccError::message() const {
  switch (kind_) {
    case Kind::ProfileLoadFailed:
      // The role appears as Input or Output here: a Source profile with the text "other error"
      // gives "Failed to load Input profile: other error".
      return "Failed to load " + std::string(profile_type_display(profile_type_)) + " profile: " + text_;
    case Kind::InvalidInputColorSpace:
      return "Invalid color space for input profile: " + text_;
    case Kind::InvalidOutputColorSpace:
      return "Invalid color space for output profile: " + text_;
    case Kind::TransformationCreationFailed:
      return "Failed to create ICC transformation: " + text_;
    case Kind::InvalidColorSpace:
      return "Invalid color space";
    case Kind::ProfileFallbackFailed:
      return "Failed to load fallback profile";
    case Kind::InvalidImageSize:
      return "Invalid Image size: " + text_;
  }
  // Reached only if kind_ holds a value outside the enum. Leaving out a default case lets
  // compilers warn about a kind that was missed.
  return {};
}

std::string IccError::diagnostic() const {
  switch (kind_) {
    case Kind::ProfileLoadFailed:
      // Text first, then the role's variant name, as in ProfileLoadFailed("other error", Source).
      return wrapped("ProfileLoadFailed", quote_text(text_) + ", " + std::string(profile_type_debug(profile_type_)));
    case Kind::InvalidInputColorSpace:
      return wrapped("InvalidInputColorSpace", quote_text(text_));
    case Kind::InvalidOutputColorSpace:
      return wrapped("InvalidOutputColorSpace", quote_text(text_));
    case Kind::TransformationCreationFailed:
      return wrapped("TransformationCreationFailed", quote_text(text_));
    case Kind::InvalidColorSpace:
      return "InvalidColorSpace";
    case Kind::ProfileFallbackFailed:
      return "ProfileFallbackFailed";
    case Kind::InvalidImageSize:
      return wrapped("InvalidImageSize", quote_text(text_));
  }
  return {};
}

}  // namespace vintrel
