/*
 * Holds one ICC failure as a comparable value: a kind, a text and the role of the profile
 * concerned. The constructor is private, so a new error comes from a named factory, which pairs
 * the kind with the payload it needs. Callers branch on the kind or ask for one of the two text
 * forms.
 */
#pragma once
#include <string>

#include "icc/profile_type.h"

namespace vintrel {

class IccError {
 public:
  enum class Kind {
    ProfileLoadFailed,
    InvalidInputColorSpace,
    InvalidOutputColorSpace,
    TransformationCreationFailed,
    InvalidColorSpace,
    ProfileFallbackFailed,
    InvalidImageSize,
  };

  static IccError profile_load_failed(std::string text, ProfileType type) {
    return IccError(Kind::ProfileLoadFailed, std::move(text), type);
  }
  static IccError invalid_input_color_space(std::string text) {
    return IccError(Kind::InvalidInputColorSpace, std::move(text));
  }
  static IccError invalid_output_color_space(std::string text) {
    return IccError(Kind::InvalidOutputColorSpace, std::move(text));
  }
  static IccError transformation_creation_failed(std::string text) {
    return IccError(Kind::TransformationCreationFailed, std::move(text));
  }
  static IccError invalid_color_space() { return IccError(Kind::InvalidColorSpace); }
  static IccError profile_fallback_failed() { return IccError(Kind::ProfileFallbackFailed); }
  static IccError invalid_image_size(std::string text) { return IccError(Kind::InvalidImageSize, std::move(text)); }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  ProfileType profile_type() const { return profile_type_; }

  std::string message() const;
  std::string diagnostic() const;

  // Compares the role too, even for kinds that never set it; those all hold the same default, so
  // it cannot make them differ.
  bool operator==(const IccError&) const = default;

 private:
  // The defaults serve the kinds without a payload: their text stays empty.
  explicit IccError(Kind k, std::string text = {}, ProfileType t = ProfileType::Source)
      : kind_(k), text_(std::move(text)), profile_type_(t) {}

  Kind kind_;
  std::string text_;
  // Meaningful only for ProfileLoadFailed. Other kinds read Source here, even
  // InvalidOutputColorSpace.
  ProfileType profile_type_;
};

}  // namespace vintrel
