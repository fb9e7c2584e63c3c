#pragma once
// The two threshold mask sets of the dithering, embedded in the engine's read-only data.
// Geometry: 1024 rows x 1024 columns x 4 planes, row-major, the four plane values of one position
// stored together; plane k of (mx, my) is element (my * 1024 + mx) * 4 + k.
// Made by tools/masks/gen_dither_masks.cpp (blue noise, void-and-cluster, fixed seeds).

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {
__attribute__((visibility("hidden"))) extern const std::uint8_t DITHER_MASK[];
__attribute__((visibility("hidden"))) extern const std::uint16_t DITHER_MASK16[];  // little-endian
}

namespace vintrel {

inline constexpr std::uint32_t kMaskSide = 1024;
inline constexpr std::size_t kMaskPositions = std::size_t(kMaskSide) * kMaskSide;
inline constexpr std::size_t kMaskElements = kMaskPositions * 4;

inline std::span<const std::uint8_t, kMaskElements> dither_mask8() {
  return std::span<const std::uint8_t, kMaskElements>(DITHER_MASK, kMaskElements);
}

inline std::span<const std::uint16_t, kMaskElements> dither_mask16() {
  return std::span<const std::uint16_t, kMaskElements>(DITHER_MASK16, kMaskElements);
}

}  // namespace vintrel
