#pragma once
// The two profiles built into the engine, embedded at build time.
#include <cstdint>
#include <span>

namespace vintrel::icc {

// sRGB, the default for RGB sources.
std::span<const std::uint8_t> builtin_srgb_profile();
// Coated FOGRA39 CMYK, the default for CMYK samples.
std::span<const std::uint8_t> builtin_fogra39_profile();

}  // namespace vintrel::icc
