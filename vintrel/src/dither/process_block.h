#pragma once
// Channel separation and mask dithering of one 384 x 256 block of the printed area.
//
// process_block resamples the image to the output size on the fly and sets a dot wherever a
// channel's value is strictly greater than the threshold mask at that output position. It is a
// pure function: the image and the masks are only read and every call writes only its own
// planes (new buffers, or the caller's with process_block_into), so the block workers may call
// it from any number of threads at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vintrel {

inline constexpr std::uint32_t kBlockWidth = 384;
inline constexpr std::uint32_t kBlockHeight = 256;
inline constexpr std::size_t kBlockLineBytes = kBlockWidth / 8;                  // 48
inline constexpr std::size_t kBlockPlaneBytes = kBlockLineBytes * kBlockHeight;  // 12,288

enum class SampleBits : std::uint8_t { U8, U16 };

// What process_block reads of an image: the samples in the image's own layout, borrowed.
// data: four samples per pixel (C, M, Y, K), rows top to bottom, no gaps; std::uint8_t for U8,
// std::uint16_t (native order) for U16. alpha: one sample per pixel of the same width, or null.
// The sample counts bound every read: a read past them counts as 0.
struct DitherSource {
  SampleBits bits = SampleBits::U8;
  const void* data = nullptr;
  std::size_t data_samples = 0;
  const void* alpha = nullptr;
  std::size_t alpha_samples = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  static DitherSource u8(const std::uint8_t* data, std::size_t data_samples, std::uint32_t width, std::uint32_t height,
                         const std::uint8_t* alpha = nullptr, std::size_t alpha_samples = 0) {
    return {SampleBits::U8, data, data_samples, alpha, alpha ? alpha_samples : 0, width, height};
  }
  static DitherSource u16(const std::uint16_t* data, std::size_t data_samples, std::uint32_t width,
                          std::uint32_t height, const std::uint16_t* alpha = nullptr, std::size_t alpha_samples = 0) {
    return {SampleBits::U16, data, data_samples, alpha, alpha ? alpha_samples : 0, width, height};
  }
  bool has_alpha() const { return alpha != nullptr; }
};

// Dot planes: 256 lines of 48 bytes, line i for output row y0 + i; bit b of byte j is the pixel
// x0 + 8j + b. `fifth` (from the alpha plane) is present exactly when the image has alpha.
struct ProcessedBlock {
  std::array<std::uint64_t, 5> droplets{};  // dots set in cyan, magenta, yellow, key, fifth
  std::vector<std::uint8_t> cyan;
  std::vector<std::uint8_t> magenta;
  std::vector<std::uint8_t> yellow;
  std::vector<std::uint8_t> key;
  std::optional<std::vector<std::uint8_t>> fifth;
};

// Block (column, row) of an output of out_width x out_height pixels. With an output width or
// height of 0 there is no output pixel at all: the planes stay empty (all bits clear).
ProcessedBlock process_block(std::uint32_t column, std::uint64_t row, const DitherSource& image,
                             std::uint32_t out_width, std::uint32_t out_height);

// Where process_block_into writes a block: five planes of kBlockPlaneBytes each, in the layout
// of ProcessedBlock (fifth null exactly when the image has no alpha). Their bytes may hold
// anything before the call; every one is written.
struct BlockPlanes {
  std::uint8_t* plane[5] = {};
};

// process_block into the caller's planes (a column buffer, say) instead of new vectors; returns
// the dot counts in cyan, magenta, yellow, key, fifth.
std::array<std::uint64_t, 5> process_block_into(std::uint32_t column, std::uint64_t row, const DitherSource& image,
                                                std::uint32_t out_width, std::uint32_t out_height,
                                                const BlockPlanes& out);

// The implementations behind process_block. Reference is the plain per-pixel form; the others
// give bit-identical results. process_block uses the fastest one the CPU supports.
enum class DitherKernel : std::uint8_t { Reference, Scalar, Avx2 };

bool dither_kernel_available(DitherKernel kernel);
DitherKernel dither_kernel_selected();
const char* dither_kernel_name(DitherKernel kernel);

// For tests and benchmarks; an unavailable kernel falls back to Reference.
ProcessedBlock process_block_with(DitherKernel kernel, std::uint32_t column, std::uint64_t row,
                                  const DitherSource& image, std::uint32_t out_width, std::uint32_t out_height);
std::array<std::uint64_t, 5> process_block_into_with(DitherKernel kernel, std::uint32_t column, std::uint64_t row,
                                                     const DitherSource& image, std::uint32_t out_width,
                                                     std::uint32_t out_height, const BlockPlanes& out);

}  // namespace vintrel
