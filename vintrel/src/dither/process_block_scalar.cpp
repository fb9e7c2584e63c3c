// The portable fast kernel: per-block column tables, eight pixels per step, packed bytes and
// bit counts, plain scalar arithmetic in the reference's order. Used where AVX2 is missing.

#include <bit>

#include "dither/dither_kernels.h"

namespace vintrel::dither_detail {
namespace {

// Thresholds one block of output pixels against the dither masks, with repeated work moved out of
// the pixel loop. run_scalar picks the path by sample size. For 8-bit samples, block_u8 fills the
// column tables once, then refreshes the vertical fields of one shared Line8 before each call of
// line_u8, which blends and thresholds that line. block_u16 handles its lines itself and takes
// nearest source pixels without blending. The 8-bit path skips lines and byte groups that lie
// outside the source without writing them, so the planes must already hold 0 there to match the
// reference.
struct Line8 {
  const std::uint8_t* data;
  const std::uint8_t* alpha;
  std::uint64_t pixels;   // whole pixels in data
  std::uint64_t alphas;   // samples in alpha
  std::uint64_t rowbase;  // yl * w
  std::uint32_t w;
  bool below;  // yl < h - 1 (alpha edge rule)
  double fy;
  double omfy;
};

inline void load_pixel(const Line8& l, std::uint64_t p, double out[4]) {
  if (p < l.pixels) {
    const std::uint8_t* q = l.data + p * 4;
    for (int k = 0; k < 4; ++k) out[k] = q[k];
  } else {
    for (int k = 0; k < 4; ++k) out[k] = 0.0;
  }
}

inline double load_alpha(const Line8& l, std::uint64_t p) { return p < l.alphas ? l.alpha[p] : 0.0; }

void line_u8(const Line8& l, const ColumnTables& tab, const std::uint8_t* mask_row4, const std::uint8_t* mask_row_flat,
             std::uint32_t mx0, std::uint8_t* const out[5], std::uint64_t droplets[5], int channels) {
  const bool no_fy = l.fy == 0.0;
  for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
    if (tab.xl[8 * j] >= l.w) continue;  // xl only grows along the group
    // The AND works as a remainder only while kMaskSide is a power of two. Only the group's start
    // is wrapped, so mx + 7 must stay within the mask row for mx + b to agree with the reference,
    // which wraps each x.
    const std::uint32_t mx = (mx0 + 8 * j) & (kMaskSide - 1);
    std::uint8_t bytes[5] = {};
    for (std::uint32_t b = 0; b < 8; ++b) {
      const std::uint32_t idx = 8 * j + b;
      const std::uint32_t xl = tab.xl[idx];
      // Pixels from here on keep their 0 bits, but the byte is still stored below, with the bits
      // found so far.
      if (xl >= l.w) break;
      const std::uint64_t p00 = l.rowbase + xl;
      const double fx = tab.fx[idx];
      const double omfx = tab.omfx[idx];
      const std::uint8_t* thr = mask_row4 + std::size_t(mx + b) * 4;
      double s00[4], s10[4], s01[4], s11[4];
      load_pixel(l, p00, s00);
      // With both fractions 0 the blend comes down to s00 * 1 * 1, a whole number from 0 to 255,
      // so neighbours and rounding can be skipped. This relies on tab.exact[j] being set only when
      // the fractions of the whole group are 0.
      if (no_fy && tab.exact[j]) {
        for (int k = 0; k < 4; ++k)
          if (s00[k] > thr[k]) bytes[k] |= std::uint8_t(1u << b);
      } else {
        load_pixel(l, p00 + 1, s10);
        load_pixel(l, p00 + l.w, s01);
        load_pixel(l, p00 + l.w + 1, s11);
        for (int k = 0; k < 4; ++k) {
          // Each term multiplies sample, x weight, then y weight, as bilinear() does. Computing
          // omfx * l.omfy once and reusing it would group the products differently and could
          // change the rounded value.
          const double v = s00[k] * omfx * l.omfy + s10[k] * fx * l.omfy + s01[k] * omfx * l.fy + s11[k] * fx * l.fy;
          if (round_clamp_u8(v) > thr[k]) bytes[k] |= std::uint8_t(1u << b);
        }
      }
      if (channels == 5) {
        const bool right = xl < l.w - 1;
        const double a00 = load_alpha(l, p00);
        const double a10 = right ? load_alpha(l, p00 + 1) : 0.0;
        const double a01 = l.below ? load_alpha(l, p00 + l.w) : 0.0;
        const double a11 = right && l.below ? load_alpha(l, p00 + l.w + 1) : 0.0;
        const double v = a00 * omfx * l.omfy + a10 * fx * l.omfy + a01 * omfx * l.fy + a11 * fx * l.fy;
        if (round_clamp_u8(v) > mask_row_flat[mx + b]) bytes[4] |= std::uint8_t(1u << b);
      }
    }
    for (int k = 0; k < channels; ++k) {
      out[k][j] = bytes[k];
      droplets[k] += std::popcount(bytes[k]);
    }
  }
}

void block_u8(std::uint32_t x0, std::uint32_t y0, const DitherSource& img, std::uint32_t out_width,
              std::uint32_t out_height, BlockTarget& target) {
  const double s = static_cast<double>(img.width) / static_cast<double>(out_width);
  const double t = static_cast<double>(img.height) / static_cast<double>(out_height);
  ColumnTables tab;
  fill_column_tables(x0, img, out_width, s, tab);
  const int channels = img.has_alpha() ? 5 : 4;
  const std::uint8_t* mask = dither_mask8().data();
  // The pointers, sizes and width hold for the whole block; rowbase, below, fy and omfy are set
  // again for each line before line_u8 reads them.
  Line8 l{};
  l.data = static_cast<const std::uint8_t*>(img.data);
  l.alpha = static_cast<const std::uint8_t*>(img.alpha);
  l.pixels = img.data_samples / 4;
  l.alphas = img.alpha_samples;
  l.w = img.width;
  for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
    const std::uint32_t y = y0 + i;
    const Bilinear by = bilinear_y(y, t);
    // This also covers an image of height 0, so img.height - 1 below cannot wrap.
    if (by.low >= img.height) continue;
    l.rowbase = std::uint64_t(by.low) * img.width;
    l.below = by.low < img.height - 1;
    l.fy = by.frac;
    l.omfy = 1.0 - by.frac;
    const std::uint32_t my = mask_coord(y);
    std::uint8_t* out[5];
    // Without alpha, out[4] stays unset, so line_u8 may touch it only when channels is 5.
    for (int k = 0; k < channels; ++k) out[k] = target.plane[k] + std::size_t(i) * kBlockLineBytes;
    // The same mask line is passed with two strides: the inks use four thresholds per position,
    // the fifth channel one entry. For my = 2 the rows start at 8 * kMaskSide and 2 * kMaskSide.
    line_u8(l, tab, mask + std::size_t(my) * kMaskSide * 4, mask + std::size_t(my) * kMaskSide, mask_coord(x0), out,
            target.droplets, channels);
  }
}

void block_u16(std::uint32_t x0, std::uint32_t y0, const DitherSource& img, std::uint32_t out_width,
               std::uint32_t out_height, BlockTarget& target) {
  if (img.width == 0 || img.height == 0) return;  // no samples: every value is 0
  ColumnTables tab;
  // The scale of 1.0 has no effect on this path's result, as only group_sx is read from the
  // tables.
  fill_column_tables(x0, img, out_width, 1.0, tab);
  const int channels = img.has_alpha() ? 5 : 4;
  const std::uint16_t* mask = dither_mask16().data();
  const auto* data = static_cast<const std::uint16_t*>(img.data);
  const auto* alpha = static_cast<const std::uint16_t*>(img.alpha);
  for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
    const std::uint32_t y = y0 + i;
    const std::uint32_t sy = nearest_line(y, out_height, img.height);
    const std::uint32_t my = mask_coord(y);
    const std::uint64_t rowbase = std::uint64_t(sy) * img.width;
    // The fifth channel's row follows the source line sy, while the ink thresholds follow the
    // output line y.
    const std::uint16_t* flat_row = mask + std::size_t(mask_coord(sy)) * kMaskSide;
    for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
      const std::uint32_t gsx = tab.group_sx[j];
      const std::uint16_t* thr = mask + (std::size_t(my) * kMaskSide + mask_coord(x0 + 8 * j)) * 4;
      std::uint8_t bytes[5] = {};
      for (std::uint32_t b = 0; b < 8; ++b) {
        const std::uint64_t p = rowbase + nearest_column(gsx, b, img.width);
        const bool inside = p < img.data_samples / 4;
        for (int k = 0; k < 4; ++k) {
          const std::uint32_t v = inside ? data[p * 4 + k] : 0;
          if (v > thr[b * 4 + k]) bytes[k] |= std::uint8_t(1u << b);
        }
        if (channels == 5) {
          const std::uint32_t a = p < img.alpha_samples ? alpha[p] : 0;
          // The column is wrapped before b is added, so the index may run into the next mask row:
          // from kMaskSide - 1, b = 1 reads that row's first entry. Wrapping the sum would differ
          // from the reference.
          if (a > flat_row[mask_coord(gsx) + b]) bytes[4] |= std::uint8_t(1u << b);
        }
      }
      for (int k = 0; k < channels; ++k) {
        target.plane[k][std::size_t(i) * kBlockLineBytes + j] = bytes[k];
        target.droplets[k] += std::popcount(bytes[k]);
      }
    }
  }
}

}  // namespace

void run_scalar(std::uint32_t column, std::uint64_t row, const DitherSource& img, std::uint32_t out_width,
                std::uint32_t out_height, BlockTarget& target) {
  if (out_width == 0 || out_height == 0) return;
  if (img.bits == SampleBits::U16)
    block_u16(block_x0(column), block_y0(row), img, out_width, out_height, target);
  else
    block_u8(block_x0(column), block_y0(row), img, out_width, out_height, target);
}

}  // namespace vintrel::dither_detail
