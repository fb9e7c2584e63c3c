#pragma once
// Shortest round-trip decimal forms of floating-point numbers ("2", "0.1", "1e+39"), never through printf.
#include <string>

namespace kv::protocol {

// NaN and the infinities come out as "NaN", "Infinity" and "-Infinity".
std::string realText(double value);
std::string realText(float value);

}  // namespace kv::protocol
