#pragma once
#include <string_view>

namespace vintrel {

// The kind of source an image's samples came from.
enum class ColorType { Rgb, Rgba, Cmyk, Cmyka, Gray, Cmyk16, Cmyka16 };

// "RGB", "RGBA", "CMYK", "CMYKA", "Gray", "CMYK16", "CMYKA16".
std::string_view color_type_name(ColorType t);
// The variant name ("Rgb", "Cmyka16", ...).
std::string_view color_type_debug(ColorType t);

}  // namespace vintrel
