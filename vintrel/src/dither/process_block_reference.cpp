// The plain form of process_block: one pixel at a time, every step as the algorithm states it.
// The fast kernels are checked against this one bit for bit.

#include <bit>

#include "dither/dither_kernels.h"

namespace vintrel::dither_detail {
namespace {

// Turns one block of source samples into one-bit planes, packing eight output pixels into each
// byte and counting the set bits. For each pixel, run_reference gets its values from values_u8,
// which blends four neighbours, or from values_u16, which takes the nearest source pixel, and sets
// a bit where a value is above its mask threshold. Values start at 0 and stay there where the
// source has nothing to give. As thresholds are unsigned, 0 is never above one, so such pixels
// stay blank.
struct Values {
  std::uint32_t v[5] = {};  // four ink channels and the fifth
};

std::uint32_t sample(const DitherSource& img, std::uint64_t index) {
  if (index >= img.data_samples) return 0;
  if (img.bits == SampleBits::U8) return static_cast<const std::uint8_t*>(img.data)[index];
  return static_cast<const std::uint16_t*>(img.data)[index];
}

std::uint32_t alpha_sample(const DitherSource& img, std::uint64_t index) {
  if (index >= img.alpha_samples) return 0;
  if (img.bits == SampleBits::U8) return static_cast<const std::uint8_t*>(img.alpha)[index];
  return static_cast<const std::uint16_t*>(img.alpha)[index];
}

// A neighbour whose four samples lie past the end of the data counts as 0.
void pixel_samples(const DitherSource& img, std::uint64_t pixel, double out[4]) {
  // The division drops an incomplete last pixel: with 10 samples, 10 / 4 is 2, so pixel 2 counts
  // as 0 although samples 8 and 9 exist.
  const bool inside = pixel < img.data_samples / 4;
  for (int k = 0; k < 4; ++k) out[k] = inside ? sample(img, pixel * 4 + k) : 0.0;
}

// Keep the order of the products. Floating-point results depend on grouping, and a different last
// bit near a rounding limit could flip an output bit between kernels.
double bilinear(double p00, double p10, double p01, double p11, double fx, double fy) {
  return p00 * (1.0 - fx) * (1.0 - fy) + p10 * fx * (1.0 - fy) + p01 * (1.0 - fx) * fy + p11 * fx * fy;
}

void values_u8(const DitherSource& img, std::uint32_t xg, std::uint32_t b, std::uint32_t y, double s, double t,
               Values& out) {
  const Bilinear bx = bilinear_x(xg, b, s);
  const Bilinear by = bilinear_y(y, t);
  const std::uint32_t w = img.width;
  const std::uint32_t h = img.height;
  if (bx.low >= w || by.low >= h) return;
  const std::uint64_t p00 = std::uint64_t(by.low) * w + bx.low;
  const std::uint64_t p10 = p00 + 1;
  const std::uint64_t p01 = p00 + w;
  const std::uint64_t p11 = p01 + 1;
  double s00[4], s10[4], s01[4], s11[4];
  pixel_samples(img, p00, s00);
  pixel_samples(img, p10, s10);
  pixel_samples(img, p01, s01);
  pixel_samples(img, p11, s11);
  for (int k = 0; k < 4; ++k) out.v[k] = round_clamp_u8(bilinear(s00[k], s10[k], s01[k], s11[k], bx.frac, by.frac));
  if (img.has_alpha()) {
    // The alpha plane has its own edge rule: no neighbours beyond the last column or line.
    const bool right = bx.low < w - 1;
    // Neither w - 1 nor h - 1 can wrap below 0, because an image with no columns or lines has
    // already returned above.
    const bool below = by.low < h - 1;
    const double a00 = alpha_sample(img, p00);
    const double a10 = right ? alpha_sample(img, p10) : 0.0;
    const double a01 = below ? alpha_sample(img, p01) : 0.0;
    const double a11 = right && below ? alpha_sample(img, p11) : 0.0;
    out.v[4] = round_clamp_u8(bilinear(a00, a10, a01, a11, bx.frac, by.frac));
  }
}

void values_u16(const DitherSource& img, std::uint32_t group_sx, std::uint32_t b, std::uint32_t sy, Values& out) {
  if (img.width == 0 || img.height == 0) return;
  const std::uint64_t pixel = std::uint64_t(sy) * img.width + nearest_column(group_sx, b, img.width);
  const bool inside = pixel < img.data_samples / 4;
  for (int k = 0; k < 4; ++k) out.v[k] = inside ? sample(img, pixel * 4 + k) : 0;
  // The fifth value comes from the same source pixel as the inks but is checked against its own
  // buffer length, so either buffer may end before the other.
  if (img.has_alpha()) out.v[4] = alpha_sample(img, pixel);
}

}  // namespace

// Plane bytes are overwritten while droplets are added to, so the counts build up over calls that
// share a target. An output size of 0 leaves the target untouched and keeps the scale divisions
// from dividing by 0.
void run_reference(std::uint32_t column, std::uint64_t row, const DitherSource& img, std::uint32_t out_width,
                   std::uint32_t out_height, BlockTarget& target) {
  if (out_width == 0 || out_height == 0) return;
  const bool wide = img.bits == SampleBits::U16;
  const int channels = img.has_alpha() ? 5 : 4;
  const std::uint32_t x0 = block_x0(column);
  const std::uint32_t y0 = block_y0(row);
  const double s = static_cast<double>(img.width) / static_cast<double>(out_width);
  const double t = static_cast<double>(img.height) / static_cast<double>(out_height);
  const std::uint8_t* mask8 = dither_mask8().data();
  const std::uint16_t* mask16 = dither_mask16().data();

  for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
    const std::uint32_t y = y0 + i;
    const std::uint32_t my = mask_coord(y);
    const std::uint32_t sy = wide && img.height > 0 ? nearest_line(y, out_height, img.height) : 0;
    for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
      const std::uint32_t xg = x0 + 8 * j;
      // The source column is looked up once per group of eight; nearest_column then works out each
      // pixel's column from it and b.
      const std::uint32_t group_sx = wide && img.width > 0 ? nearest_group(xg, out_width, img.width) : 0;
      std::uint8_t bytes[5] = {};
      for (std::uint32_t b = 0; b < 8; ++b) {
        const std::uint32_t x = xg + b;
        const std::uint32_t mx = mask_coord(x);
        const std::size_t position = std::size_t(my) * kMaskSide + mx;
        Values v;
        if (wide)
          values_u16(img, group_sx, b, sy, v);
        else
          values_u8(img, xg, b, y, s, t, v);
        for (int k = 0; k < 4; ++k) {
          const std::uint32_t threshold = wide ? mask16[position * 4 + k] : mask8[position * 4 + k];
          // The comparison is strict, so a value equal to its threshold leaves the bit clear. The
          // leftmost pixel takes the lowest bit: b = 0 sets 1 and b = 3 sets 8.
          if (v.v[k] > threshold) bytes[k] |= std::uint8_t(1u << b);
        }
        if (channels == 5) {
          // The fifth channel reads the tables as one flat sequence; the 16-bit one
          // by source position.
          const std::uint32_t threshold =
              wide ? mask16[std::size_t(mask_coord(sy)) * kMaskSide + mask_coord(group_sx) + b] : mask8[position];
          if (v.v[4] > threshold) bytes[4] |= std::uint8_t(1u << b);
        }
      }
      for (int k = 0; k < channels; ++k) {
        target.plane[k][std::size_t(i) * kBlockLineBytes + j] = bytes[k];
        target.droplets[k] += std::popcount(bytes[k]);
      }
    }
  }
}

}  // namespace vintrel::dither_detail
