#pragma once
// Internal to the dithering: the kernels behind process_block and what they share.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dither/dither_masks.h"
#include "dither/process_block.h"

namespace vintrel::dither_detail {

// Where a kernel writes: the five planes (kBlockPlaneBytes each, fifth null without alpha) and
// the dot counts. The planes arrive zeroed, except for the AVX2 kernel, which writes every byte.
struct BlockTarget {
  std::uint8_t* plane[5] = {};
  std::uint64_t droplets[5] = {};
};

void run_reference(std::uint32_t column, std::uint64_t row, const DitherSource& image, std::uint32_t out_width,
                   std::uint32_t out_height, BlockTarget& target);
void run_scalar(std::uint32_t column, std::uint64_t row, const DitherSource& image, std::uint32_t out_width,
                std::uint32_t out_height, BlockTarget& target);
bool avx2_supported();
void run_avx2(std::uint32_t column, std::uint64_t row, const DitherSource& image, std::uint32_t out_width,
              std::uint32_t out_height, BlockTarget& target);

// Truncation of a double into 0 .. 4,294,967,295; not-a-number gives 0.
inline std::uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// Rounds half away from zero and clamps to 0 .. 255; not-a-number gives 0.
inline std::uint8_t round_clamp_u8(double v) {
  if (!(v > 0.0)) return 0;
  if (v > 255.0) v = 255.0;
  return static_cast<std::uint8_t>(std::round(v));
}

// Left edge x0 = 384 c and top edge y0 = 256 r, both in 32-bit arithmetic.
inline std::uint32_t block_x0(std::uint32_t column) { return column * kBlockWidth; }
inline std::uint32_t block_y0(std::uint64_t row) { return static_cast<std::uint32_t>(row) * kBlockHeight; }

inline std::uint32_t mask_coord(std::uint32_t v) { return v & (kMaskSide - 1); }

// Source position of the 8-bit bilinear resampling along one axis.
struct Bilinear {
  std::uint32_t low;  // floor, clamped
  double frac;        // s - trunc(s)
};

// x: the group's first pixel xg plus b, as two products added (xg * s + b * s).
inline Bilinear bilinear_x(std::uint32_t xg, std::uint32_t b, double s) {
  const double sx = static_cast<double>(xg) * s + static_cast<double>(b) * s;
  return {saturate_u32(std::floor(sx)), sx - std::trunc(sx)};
}

inline Bilinear bilinear_y(std::uint32_t y, double t) {
  const double sy = static_cast<double>(y) * t;
  return {saturate_u32(std::floor(sy)), sy - std::trunc(sy)};
}

// trunc(v / out * in) for the 16-bit nearest resampling, computed exactly in integers: in double
// precision v / out * in can land just below a whole number (232 / 700 * 700 gives 231.99...),
// which would shift a group by one pixel even when the output has the image's own size.
inline std::uint32_t nearest_source(std::uint32_t v, std::uint32_t out, std::uint32_t in) {
  const std::uint64_t q = std::uint64_t(v) * in / out;
  return q < 4294967295u ? static_cast<std::uint32_t>(q) : 4294967295u;
}

// Source line of a 16-bit output row, limited to h - 1 (h > 0, H > 0).
inline std::uint32_t nearest_line(std::uint32_t y, std::uint32_t out_height, std::uint32_t height) {
  const std::uint32_t sy = nearest_source(y, out_height, height);
  return sy < height - 1 ? sy : height - 1;
}

// First source column of a 16-bit group, limited to w - 8. Images narrower than eight pixels
// start every group at 0 and clamp each pixel's column to w - 1 instead (see nearest_column).
inline std::uint32_t nearest_group(std::uint32_t xg, std::uint32_t out_width, std::uint32_t width) {
  const std::uint32_t sx = nearest_source(xg, out_width, width);
  const std::uint32_t limit = width >= 8 ? width - 8 : 0;
  return sx < limit ? sx : limit;
}

inline std::uint32_t nearest_column(std::uint32_t group_sx, std::uint32_t b, std::uint32_t width) {
  const std::uint32_t x = group_sx + b;
  return x < width - 1 ? x : width - 1;
}

}  // namespace vintrel::dither_detail

namespace vintrel::dither_detail {

// Per-block tables of the fast kernels: everything that depends only on the output column.
struct ColumnTables {
  // 8-bit bilinear: source column, its fraction and 1 - fraction, per pixel of the block.
  std::uint32_t xl[kBlockWidth];
  double fx[kBlockWidth];
  double omfx[kBlockWidth];
  // Per group: every fraction is 0 (the value is then the left-top sample as it is) and the
  // eight source columns are consecutive.
  bool exact[kBlockLineBytes];
  bool consecutive[kBlockLineBytes];
  // 16-bit nearest: the first source column of each group.
  std::uint32_t group_sx[kBlockLineBytes];
};

inline void fill_column_tables(std::uint32_t x0, const DitherSource& img, std::uint32_t out_width, double s,
                               ColumnTables& tab) {
  for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
    const std::uint32_t xg = x0 + 8 * j;
    bool exact = true;
    bool consecutive = true;
    for (std::uint32_t b = 0; b < 8; ++b) {
      const Bilinear bx = bilinear_x(xg, b, s);
      const std::uint32_t idx = 8 * j + b;
      tab.xl[idx] = bx.low;
      tab.fx[idx] = bx.frac;
      tab.omfx[idx] = 1.0 - bx.frac;
      exact = exact && bx.frac == 0.0;
      consecutive = consecutive && bx.low == tab.xl[8 * j] + b && tab.xl[8 * j] <= 0xfffffff0u;
    }
    tab.exact[j] = exact;
    tab.consecutive[j] = consecutive;
    tab.group_sx[j] = img.width > 0 ? nearest_group(xg, out_width, img.width) : 0;
  }
}

}  // namespace vintrel::dither_detail
