/*
 * Maps a ColorType to one of two fixed spellings, returned as views of string literals that stay
 * valid for the whole run.
 */
#include "primitive/color_type.h"

namespace vintrel {

std::string_view color_type_name(ColorType t) {
  switch (t) {
    case ColorType::Rgb:
      return "RGB";
    case ColorType::Rgba:
      return "RGBA";
    case ColorType::Cmyk:
      return "CMYK";
    case ColorType::Cmyka:
      return "CMYKA";
    case ColorType::Gray:
      return "Gray";
    case ColorType::Cmyk16:
      return "CMYK16";
    case ColorType::Cmyka16:
      return "CMYKA16";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about an enumerator left out.
  return "";
}

std::string_view color_type_debug(ColorType t) {
  switch (t) {
    case ColorType::Rgb:
      return "Rgb";
    case ColorType::Rgba:
      return "Rgba";
    case ColorType::Cmyk:
      return "Cmyk";
    case ColorType::Cmyka:
      return "Cmyka";
    case ColorType::Gray:
      return "Gray";
    case ColorType::Cmyk16:
      return "Cmyk16";
    case ColorType::Cmyka16:
      return "Cmyka16";
  }
  return "";
}

}  // namespace vintrel
