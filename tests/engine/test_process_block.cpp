// process_block: the dot rule and plane layout, resampling, the fifth channel, edge blocks, and
// the fast kernels against the reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dither/dither_masks.h"
#include "dither/process_block.h"

namespace kv::test {
namespace {

using namespace vintrel;

// Kernels that cannot run on this machine are left out, so a test looping over this list covers
// fewer kernels there instead of failing. The order is fixed, with the reference ahead of the fast
// ones.
std::vector<DitherKernel> kernels() {
  std::vector<DitherKernel> all;
  for (DitherKernel k : {DitherKernel::Reference, DitherKernel::Scalar, DitherKernel::Avx2})
    if (dither_kernel_available(k)) all.push_back(k);
  return all;
}

// An image made by code: samples and optional alpha in the image's own layout.
template <typename T>
struct TestImage {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  // Four interleaved ink samples per pixel, line after line from the top, so the full size is w *
  // h * 4.
  std::vector<T> data;
  // One sample per pixel in a plane of its own. It stays empty when with_alpha is false.
  std::vector<T> alpha;
  bool with_alpha = false;

  // The result points into this image's vectors and owns nothing: the image must outlive it, and
  // resizing data or alpha afterwards makes it stale. Sizes are counted in samples, not bytes, and
  // come from the vectors rather than from w and h, so a shortened vector is reported as short.
  DitherSource source() const {
    DitherSource s;
    s.bits = sizeof(T) == 1 ? SampleBits::U8 : SampleBits::U16;
    s.data = data.data();
    s.data_samples = data.size();
    // A null pointer is how an image says it has no alpha; the blocks made from it then carry no
    // fifth plane.
    s.alpha = with_alpha ? alpha.data() : nullptr;
    s.alpha_samples = with_alpha ? alpha.size() : 0;
    s.width = w;
    s.height = h;
    return s;
  }
  // The line offset is widened to size_t before the multiplication so that it cannot overflow 32
  // bits. With w = 700, channel 1 of pixel (3, 2) is sample (2 * 700 + 3) * 4 + 1 = 5613.
  T& at(std::uint32_t x, std::uint32_t y, int k) { return data[(std::size_t(y) * w + x) * 4 + k]; }
  T& alpha_at(std::uint32_t x, std::uint32_t y) { return alpha[std::size_t(y) * w + x]; }
  T at(std::uint32_t x, std::uint32_t y, int k) const { return data[(std::size_t(y) * w + x) * 4 + k]; }
  T alpha_at(std::uint32_t x, std::uint32_t y) const { return alpha[std::size_t(y) * w + x]; }
};

// Gives every pixel the same four ink samples. The value a matters only together with with_alpha;
// without it no alpha samples are made.
template <typename T>
TestImage<T> uniform_image(std::uint32_t w, std::uint32_t h, std::array<T, 4> cmyk, bool with_alpha = false, T a = 0) {
  TestImage<T> img;
  img.w = w;
  img.h = h;
  img.data.resize(std::size_t(w) * h * 4);
  for (std::size_t p = 0; p < std::size_t(w) * h; ++p)
    for (int k = 0; k < 4; ++k) img.data[p * 4 + k] = cmyk[k];
  img.with_alpha = with_alpha;
  if (with_alpha) img.alpha.assign(std::size_t(w) * h, a);
  return img;
}

// The same seed gives the same image on each run, so a failing pixel can be found again. Ink
// samples are drawn before alpha, which means that asking for alpha does not change the ink
// samples of a seed.
template <typename T>
TestImage<T> random_image(std::uint32_t w, std::uint32_t h, bool with_alpha, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Drawn as 32-bit numbers and narrowed afterwards, because the standard distribution is not
  // defined for 8-bit types. The upper bound keeps the narrowing free of loss.
  std::uniform_int_distribution<std::uint32_t> dist(0, sizeof(T) == 1 ? 255u : 65535u);
  TestImage<T> img;
  img.w = w;
  img.h = h;
  img.data.resize(std::size_t(w) * h * 4);
  for (auto& v : img.data) v = static_cast<T>(dist(rng));
  img.with_alpha = with_alpha;
  if (with_alpha) {
    img.alpha.resize(std::size_t(w) * h);
    for (auto& v : img.alpha) v = static_cast<T>(dist(rng));
  }
  return img;
}

// Planes 0 to 3 are the inks; any other number reads the fifth plane. That plane is optional and
// is dereferenced unchecked, so ask for plane 4 only when the block came from an image with alpha.
const std::vector<std::uint8_t>& plane_of(const ProcessedBlock& b, int k) {
  switch (k) {
    case 0:
      return b.cyan;
    case 1:
      return b.magenta;
    case 2:
      return b.yellow;
    case 3:
      return b.key;
    default:
      return *b.fifth;
  }
}

// Here i and xi count lines and pixels within the block, not within the output. Pixels are packed
// from the lowest bit up: xi = 10 is bit 2 of byte 1 in its line.
bool dot(const ProcessedBlock& b, int k, std::uint32_t i, std::uint32_t xi) {
  return (plane_of(b, k)[std::size_t(i) * kBlockLineBytes + xi / 8] >> (xi % 8)) & 1u;
}

// Ink threshold for an output position. The table holds 1024 x 1024 positions with four thresholds
// each and repeats in both directions: x = 1025, y = 2, k = 3 reads entry (2 * 1024 + 1) * 4 + 3 =
// 8199.
std::uint32_t mask8(std::uint32_t x, std::uint32_t y, int k) {
  return dither_mask8()[(std::size_t(y % 1024) * 1024 + x % 1024) * 4 + k];
}
std::uint32_t mask16(std::uint32_t x, std::uint32_t y, int k) {
  return dither_mask16()[(std::size_t(y % 1024) * 1024 + x % 1024) * 4 + k];
}

// Dots per ink channel within output x < x_end, y < y_end, over every block touching the area.
template <typename T>
std::array<std::uint64_t, 4> dots_in_area(DitherKernel kernel, const TestImage<T>& img, std::uint32_t W,
                                          std::uint32_t H, std::uint32_t x_end, std::uint32_t y_end) {
  std::array<std::uint64_t, 4> n{};
  const auto src = img.source();
  // Blocks are taken as long as their first pixel lies inside the area. For 1024 x 1024 that means
  // columns starting at 0, 384 and 768 and rows starting at 0, 256, 512 and 768; the last column
  // reaches past the area and is cut below.
  for (std::uint32_t c = 0; c * kBlockWidth < x_end; ++c)
    for (std::uint64_t r = 0; r * kBlockHeight < y_end; ++r) {
      const ProcessedBlock b = process_block_with(kernel, c, r, src, W, H);
      for (int k = 0; k < 4; ++k)
        for (std::uint32_t i = 0; i < kBlockHeight && r * kBlockHeight + i < y_end; ++i)
          for (std::uint32_t j = 0; j < kBlockLineBytes && c * kBlockWidth + 8 * j < x_end; ++j) {
            // Number of pixels of this byte that lie inside the area. With x_end = 10 the second
            // byte has 2, so only its two lowest bits are counted. A whole byte gives 8 and the
            // mask 255.
            const std::uint32_t inside = std::min<std::uint32_t>(8, x_end - (c * kBlockWidth + 8 * j));
            const unsigned byte = plane_of(b, k)[std::size_t(i) * kBlockLineBytes + j];
            n[k] += std::popcount(byte & ((1u << inside) - 1u));
          }
    }
  return n;
}

// One row of the dot count table: a sample value, its width, and the dots it must give in the one
// channel that carries it.
struct UniformCase {
  const char* name;
  bool wide;
  std::uint32_t value;
  std::uint64_t dots;  // over a 1024 x 1024 area
};

// A dot is set where the sample is greater than the threshold, so a value v sets the thresholds 0
// to v - 1. In the 8-bit mask each threshold level holds 4096 of the 1048576 positions: 128 sets
// 128 * 4096 = 524288, and 255 sets 255 * 4096 = 1044480 because the level 255 can never be
// exceeded.
TEST(ProcessBlock, UniformValuesSetTheExpectedNumberOfDots) {
  const UniformCase cases[] = {
      {"8-bit 0 sets none", false, 0, 0},
      {"8-bit 255 sets all but the 4096 highest thresholds", false, 255, 1044480},
      {"8-bit 128 sets the thresholds 0 .. 127", false, 128, 524288},
      {"8-bit 1 sets the 4096 zero thresholds", false, 1, 4096},
      {"16-bit 0 sets none", true, 0, 0},
      {"16-bit 65535 sets all but the nine highest thresholds", true, 65535, 1048576 - 9},
      {"16-bit 1 sets the nine zero thresholds", true, 1, 9},
  };
  // Each case puts its value into one channel (in turn) and leaves the others at 0.
  for (DitherKernel kernel : kernels())
    for (std::size_t n = 0; n < std::size(cases); ++n) {
      const auto& c = cases[n];
      // The channel follows from the case's place in the table, so inserting or moving a case
      // changes which plane the later ones test. The 8-bit value 1 is case 3 and goes to channel
      // 3; the 16-bit value 1 is case 6 and goes to channel 2.
      const int k = int(n % 4);
      SCOPED_TRACE(std::string(dither_kernel_name(kernel)) + ": " + c.name + ", channel " + std::to_string(k));
      std::array<std::uint64_t, 4> got{};
      if (c.wide) {
        std::array<std::uint16_t, 4> v{};
        v[k] = static_cast<std::uint16_t>(c.value);
        // Image and output have the same size, so no resampling can alter the value, and the area
        // covers each mask position exactly once.
        got = dots_in_area(kernel, uniform_image<std::uint16_t>(1024, 1024, v), 1024, 1024, 1024, 1024);
      } else {
        std::array<std::uint8_t, 4> v{};
        v[k] = static_cast<std::uint8_t>(c.value);
        got = dots_in_area(kernel, uniform_image<std::uint8_t>(1024, 1024, v), 1024, 1024, 1024, 1024);
      }
      // The planes left at 0 must be empty, since 0 is not greater than even the lowest threshold.
      // This also catches a kernel that mixes up its channels.
      for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], q == k ? c.dots : 0) << "plane " << q;
    }
}

// The size 700 x 300 is a multiple of neither the block size nor 8, so block row 1 and column 1
// are both cut by the output's edge. Random samples make a read from a wrong neighbour show up.
TEST(ProcessBlock, AtImageSizeEachPixelIsDitheredFromItsOwnSamples) {
  const auto img8 = random_image<std::uint8_t>(700, 300, false, 1);
  const auto img16 = random_image<std::uint16_t>(700, 300, false, 2);
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    for (std::uint32_t c = 0; c < 2; ++c) {
      const ProcessedBlock b8 = process_block_with(kernel, c, 1, img8.source(), 700, 300);
      const ProcessedBlock b16 = process_block_with(kernel, c, 1, img16.source(), 700, 300);
      for (std::uint32_t i = 0; i + 256 < 300; ++i)
        for (std::uint32_t xi = 0; xi < kBlockWidth && c * 384 + xi < 700; ++xi) {
          const std::uint32_t x = c * 384 + xi;
          const std::uint32_t y = 256 + i;
          for (int k = 0; k < 4; ++k) {
            // In 8-bit images a pixel near the right edge still reads its own column; the shift
            // described below applies to 16-bit samples only.
            ASSERT_EQ(dot(b8, k, i, xi), img8.at(x, y, k) > mask8(x, y, k)) << x << "," << y;
            // The last group of a width that is no multiple of 8 reads the last
            // eight source columns.
            const std::uint32_t sx = x / 8 * 8 + 8 <= 700 ? x : 700 - 8 + x % 8;
            // For x = 698 the group starts at 696 and would end at 704, past 700, so the sample
            // comes from column 692 + 2 = 694. The threshold is still the one of x = 698: only the
            // source position moves.
            ASSERT_EQ(dot(b16, k, i, xi), img16.at(sx, y, k) > mask16(x, y, k)) << x << "," << y;
          }
        }
    }
  }
}

TEST(ProcessBlock, ThresholdsRepeatEvery1024OutputPixels) {
  // An image that repeats every 1024 pixels gives dots that repeat too, although the blocks
  // (384 x 256) do not align with the masks.
  TestImage<std::uint8_t> img = random_image<std::uint8_t>(2048, 1280, false, 3);
  // The pixels copied from have both coordinates below 1024 and are never overwritten themselves,
  // so the order of the loops does not matter.
  for (std::uint32_t y = 0; y < 1280; ++y)
    for (std::uint32_t x = 0; x < 2048; ++x)
      for (int k = 0; k < 4; ++k)
        if (x >= 1024 || y >= 1024) img.at(x, y, k) = img.at(x % 1024, y % 1024, k);
  const DitherKernel kernel = dither_kernel_selected();
  const auto src = img.source();
  // x = 1024 .. 1151 lie in block column 2 from byte 32; x = 0 .. 127 in column 0.
  const ProcessedBlock left = process_block_with(kernel, 0, 0, src, 2048, 1280);
  const ProcessedBlock right = process_block_with(kernel, 2, 0, src, 2048, 1280);
  // y = 1024 .. 1279 are block row 4.
  const ProcessedBlock low = process_block_with(kernel, 0, 4, src, 2048, 1280);
  for (int k = 0; k < 4; ++k)
    for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
      // Block column 2 starts at x = 768, so x = 1024 is its pixel 256. The 128 pixels from there
      // to the block's end are compared with the first 128 of column 0.
      for (std::uint32_t xi = 0; xi < 128; ++xi)
        ASSERT_EQ(dot(left, k, i, xi), dot(right, k, i, 256 + xi)) << "x " << xi << " y " << i;
      // Only y differs by 1024 here, so the whole width of the block can be compared.
      for (std::uint32_t xi = 0; xi < kBlockWidth; ++xi)
        ASSERT_EQ(dot(left, k, i, xi), dot(low, k, i, xi)) << "x " << xi << " y " << i;
    }
  // The mask is read at x mod 1024: x = 1024 uses the thresholds of x = 0.
  const auto one = uniform_image<std::uint8_t>(2048, 4, {200, 0, 0, 0});
  const ProcessedBlock b = process_block_with(kernel, 2, 0, one.source(), 2048, 4);
  // The comparison of blocks above would also hold if both were wrong in the same way; this ties
  // the wrapped position to the actual thresholds.
  for (std::uint32_t xi = 0; xi < 8; ++xi) EXPECT_EQ(dot(b, 0, 0, 256 + xi), 200 > mask8(xi, 0, 0));
}

// The image is opaque and full in each ink, so a dot past the output could only be missing because
// the kernel cut it off there.
TEST(ProcessBlock, EightBitBlocksBeyondTheOutputAreEmpty) {
  const auto img = uniform_image<std::uint8_t>(100, 100, {255, 255, 255, 255}, true, 255);
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    for (auto [c, r] : {std::pair<std::uint32_t, std::uint64_t>{1, 0}, {0, 1}, {1, 1}, {7, 9}}) {
      const ProcessedBlock b = process_block_with(kernel, c, r, img.source(), 100, 100);
      // Plane 4 can be read even for a block wholly outside, because the fifth plane exists
      // whenever the image has alpha.
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(b.droplets[k], 0u) << "block " << c << "," << r << " plane " << k;
        for (auto byte : plane_of(b, k)) ASSERT_EQ(byte, 0);
      }
    }
    // Within the first block, only x < 100 and y < 100 carry dots.
    const ProcessedBlock b = process_block_with(kernel, 0, 0, img.source(), 100, 100);
    for (std::uint32_t i = 0; i < kBlockHeight; ++i)
      for (std::uint32_t xi = 0; xi < kBlockWidth; ++xi)
        if (i >= 100 || xi >= 100) {
          ASSERT_FALSE(dot(b, 0, i, xi)) << xi << "," << i;
        }
    // Guards against a kernel that passes by setting nothing. Of the 10000 pixels inside, only
    // those with the threshold 255 stay empty, about one in 256 over the whole mask, so 9000
    // leaves ample room.
    EXPECT_GT(b.droplets[0], 9000u);
  }
}

// Unlike the 8-bit case, a 16-bit block past the output is not empty: it repeats the last samples.
// Block (1, 1) starts at (384, 256), far outside 100 x 100, and is still filled.
TEST(ProcessBlock, SixteenBitEdgeBlocksCarryTheLastSamples) {
  const auto img = uniform_image<std::uint16_t>(100, 100, {65535, 0, 0, 0});
  for (DitherKernel kernel : kernels()) {
    const ProcessedBlock b = process_block_with(kernel, 1, 1, img.source(), 100, 100);
    // A full sample exceeds each threshold but 65535, so the expected count is 384 * 256 = 98304
    // less the positions holding that threshold. They are looked up at the block's own output
    // position, which shows that thresholds go on past the edge while the samples stand still.
    EXPECT_EQ(
        b.droplets[0], std::uint64_t(kBlockWidth) * kBlockHeight -
                           [&] {
                             std::uint64_t highest = 0;
                             for (std::uint32_t y = 256; y < 512; ++y)
                               for (std::uint32_t x = 384; x < 768; ++x) highest += mask16(x, y, 0) == 65535;
                             return highest;
                           }())
        << dither_kernel_name(kernel);
    EXPECT_EQ(b.droplets[1], 0u);
  }
}

// The presence of the fifth plane depends on the image's alpha alone, not on the sample width. A
// count exists for it either way and is 0 without alpha.
TEST(ProcessBlock, AlphaGivesAFifthPlaneAndNoAlphaNone) {
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    const auto rgb = uniform_image<std::uint8_t>(64, 64, {10, 20, 30, 40});
    const auto rgba = uniform_image<std::uint8_t>(64, 64, {10, 20, 30, 40}, true, 128);
    const auto cmyk16 = uniform_image<std::uint16_t>(64, 64, {1, 2, 3, 4});
    const auto cmyka16 = uniform_image<std::uint16_t>(64, 64, {1, 2, 3, 4}, true, 30000);
    const ProcessedBlock a = process_block_with(kernel, 0, 0, rgb.source(), 64, 64);
    const ProcessedBlock b = process_block_with(kernel, 0, 0, rgba.source(), 64, 64);
    const ProcessedBlock c = process_block_with(kernel, 0, 0, cmyk16.source(), 64, 64);
    const ProcessedBlock d = process_block_with(kernel, 0, 0, cmyka16.source(), 64, 64);
    EXPECT_FALSE(a.fifth.has_value());
    EXPECT_FALSE(c.fifth.has_value());
    EXPECT_EQ(a.droplets[4], 0u);
    ASSERT_TRUE(b.fifth.has_value());
    ASSERT_TRUE(d.fifth.has_value());
    EXPECT_EQ(b.fifth->size(), kBlockPlaneBytes);
    EXPECT_GT(b.droplets[4], 0u);
    EXPECT_GT(d.droplets[4], 0u);
    // Planes have the full block size although the output covers just 64 x 64 of the block.
    for (const ProcessedBlock* p : {&a, &b, &c, &d}) {
      EXPECT_EQ(p->cyan.size(), kBlockPlaneBytes);
      EXPECT_EQ(p->key.size(), kBlockPlaneBytes);
    }
  }
}

TEST(ProcessBlock, OpaqueAlphaLeavesTheHolesOfTheFlatMask) {
  // Alpha 255 everywhere: the fifth plane has a dot exactly where the flat threshold byte
  // (the table read as one sequence of bytes) is below 255.
  const auto img = uniform_image<std::uint8_t>(1200, 600, {0, 0, 0, 0}, true, 255);
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    // Block (2, 1) spans x = 768 to 1151 and so crosses 1024, where the flat mask starts its line
    // again.
    for (auto [c, r] : {std::pair<std::uint32_t, std::uint64_t>{0, 0}, {2, 1}}) {
      const ProcessedBlock b = process_block_with(kernel, c, r, img.source(), 1200, 600);
      std::uint64_t holes = 0;
      for (std::uint32_t i = 0; i < kBlockHeight; ++i)
        for (std::uint32_t xi = 0; xi < kBlockWidth; ++xi) {
          const std::uint32_t x = c * 384 + xi;
          const std::uint32_t y = std::uint32_t(r) * 256 + i;
          const bool inside = x < 1200 && y < 600;
          // No factor 4 and no channel here, unlike mask8: position (5, 0) reads byte 5, which as
          // an ink threshold belongs to channel 1 of pixel 1. Alpha and ink therefore use
          // different thresholds at the same pixel.
          const std::uint8_t flat = dither_mask8()[std::size_t(y % 1024) * 1024 + x % 1024];
          ASSERT_EQ(dot(b, 4, i, xi), inside && flat < 255) << x << "," << y;
          holes += inside && flat == 255;
        }
      // Without this the test would say nothing about holes if the blocks happened to cover none.
      EXPECT_GT(holes, 0u);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(b.droplets[k], 0u);
    }
  }
}

// Alpha is the same everywhere, so the pattern of dots shows nothing but which thresholds were
// used. In 16-bit images they follow the source position, whereas 8-bit alpha takes them by output
// position.
TEST(ProcessBlock, SixteenBitAlphaUsesTheFlatMaskBySourcePosition) {
  const auto img = uniform_image<std::uint16_t>(512, 256, {0, 0, 0, 0}, true, 40000);
  for (DitherKernel kernel : kernels()) {
    // Output twice the image: each group of eight output pixels takes eight consecutive source
    // columns starting at x / 2, line y / 2.
    const ProcessedBlock b = process_block_with(kernel, 1, 0, img.source(), 1024, 512);
    for (std::uint32_t i = 0; i < kBlockHeight; ++i)
      for (std::uint32_t xi = 0; xi < kBlockWidth; ++xi) {
        // First output pixel of the group of eight. For xi = 20 it is 384 + 16 = 400, which gives
        // source column 200 and, for the fifth pixel of the group, the threshold at column 204.
        const std::uint32_t xg = 384 + xi / 8 * 8;
        // Keeps all eight columns of a group inside the image. In this block the last group starts
        // at 760 and reads from 380, so the limit of 504 is not reached.
        const std::uint32_t sx = std::min<std::uint32_t>(xg / 2, 512 - 8);
        const std::uint32_t sy = i / 2;
        const std::uint16_t thr = dither_mask16()[std::size_t(sy) * 1024 + sx + xi % 8];
        ASSERT_EQ(dot(b, 4, i, xi), 40000 > thr) << dither_kernel_name(kernel) << " " << xi << "," << i;
      }
  }
}

TEST(ProcessBlock, BilinearValuesAndTheEdgeRules) {
  // 192 x 2 image enlarged to 384 x 2: fx is 0 or 0.5, fy 0. The ink samples of the last
  // column blend with the first pixel of the next line; alpha has no right neighbour there.
  TestImage<std::uint8_t> img = random_image<std::uint8_t>(192, 2, true, 4);
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    const ProcessedBlock b = process_block_with(kernel, 0, 0, img.source(), 384, 2);
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 384; ++x) {
        const std::uint32_t xl = x / 2;
        for (int k = 0; k < 5; ++k) {
          auto sample = [&](std::uint32_t px, std::uint32_t py) -> int {
            if (px >= 192) {
              if (k == 4) return 0;
              px = 0;
              ++py;
            }
            if (py >= 2) return 0;
            return k == 4 ? img.alpha_at(px, py) : img.at(px, py, k);
          };
          // Even output pixels fall on a source pixel and take it unchanged. Odd ones lie halfway
          // and take the mean with halves rounded up: 10 and 13 give (10 + 13 + 1) / 2 = 12.
          const int v = x % 2 == 0 ? sample(xl, y) : (sample(xl, y) + sample(xl + 1, y) + 1) / 2;
          const std::uint32_t thr = k == 4 ? dither_mask8()[std::size_t(y) * 1024 + x] : mask8(x, y, k);
          ASSERT_EQ(dot(b, k, y, x), std::uint32_t(v) > thr) << "x " << x << " y " << y << " k " << k;
        }
      }
  }
}

TEST(ProcessBlock, NarrowSixteenBitImagesClampEachRead) {
  // Three pixels wide: pixels 3 .. 7 of a group repeat the last column; nothing is read past
  // the samples (the sanitizer build checks the reads).
  TestImage<std::uint16_t> img = uniform_image<std::uint16_t>(3, 2, {0, 0, 0, 0}, true, 0);
  for (std::uint32_t y = 0; y < 2; ++y) {
    // Only the last column is set, so a dot tells directly that its pixel read column 2.
    img.at(2, y, 0) = 65535;
    img.alpha_at(2, y) = 65535;
  }
  // Asks for buffers without spare room, so that a read past the last sample also leaves the
  // allocation, where a sanitizer can see it.
  img.data.shrink_to_fit();
  img.alpha.shrink_to_fit();
  for (DitherKernel kernel : kernels()) {
    SCOPED_TRACE(dither_kernel_name(kernel));
    const ProcessedBlock b = process_block_with(kernel, 0, 0, img.source(), 3, 2);
    for (std::uint32_t i = 0; i < kBlockHeight; ++i)
      for (std::uint32_t xi = 0; xi < kBlockWidth; ++xi) {
        // Pixels 0 and 1 of a group read the empty columns 0 and 1; pixels 2 to 7 all read column
        // 2. This holds for each group of the block, also those past the output.
        const bool last = xi % 8 >= 2;
        ASSERT_EQ(dot(b, 0, i, xi), last && mask16(xi, i, 0) < 65535) << xi << "," << i;
        const std::uint32_t sy = std::min<std::uint32_t>(i * 2 / 2, 1);
        // With fewer than eight columns there is no room to shift a group, so each one starts at
        // source column 0.
        const std::uint32_t sx = 0;
        const std::uint16_t thr = dither_mask16()[std::size_t(sy) * 1024 + sx + xi % 8];
        ASSERT_EQ(dot(b, 4, i, xi), last && thr < 65535) << xi << "," << i;
      }
  }
}

// An output with a zero side must neither fail nor fall back on repeating the last 16-bit samples,
// although the image is full. The fifth plane is still made, only empty.
TEST(ProcessBlock, OutputOfNoPixelsGivesEmptyPlanes) {
  const auto img = uniform_image<std::uint16_t>(16, 16, {65535, 65535, 65535, 65535}, true, 65535);
  for (DitherKernel kernel : kernels())
    for (auto [W, H] : {std::pair<std::uint32_t, std::uint32_t>{0, 16}, {16, 0}, {0, 0}}) {
      const ProcessedBlock b = process_block_with(kernel, 0, 0, img.source(), W, H);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(b.droplets[k], 0u);
      ASSERT_TRUE(b.fifth.has_value());
    }
}

struct EqualCase {
  const char* name;
  bool wide;
  bool alpha;
  // Image size in w and h, output size in W and H.
  std::uint32_t w, h, W, H;
  // Blocks to compare, each as column and row.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> blocks;
  std::size_t truncate = 0;  // samples dropped from the end of data and alpha
};

TEST(ProcessBlock, FastKernelsEqualTheReference) {
  // The wrapped cases use blocks whose edges pass 2^32: column 11184811 starts at 4294967424,
  // which is 128 once cut to 32 bits, and row 16777217 starts at 4294967552, which is 256. Column
  // 11184810 starts just below the limit and ends above it.
  const std::vector<EqualCase> cases = {
      {"8-bit at size", false, false, 500, 300, 500, 300, {{0, 0}, {1, 1}}},
      {"8-bit halved", false, true, 1000, 600, 500, 300, {{0, 0}, {1, 1}}},
      {"8-bit enlarged 2.36", false, true, 300, 200, 708, 472, {{0, 0}, {1, 1}, {2, 0}}},
      {"8-bit odd ratio", false, true, 333, 77, 1001, 250, {{0, 0}, {2, 0}}},
      {"8-bit reduced 0.37", false, false, 1500, 900, 555, 333, {{0, 0}, {1, 1}}},
      {"8-bit one pixel", false, true, 1, 1, 400, 300, {{0, 0}, {1, 1}}},
      {"8-bit one line", false, true, 50, 1, 50, 1, {{0, 0}}},
      {"8-bit beyond the output", false, true, 40, 40, 40, 40, {{3, 5}}},
      {"8-bit short buffers", false, true, 64, 64, 130, 90, {{0, 0}}, 37},
      {"8-bit wrapped block edges",
       false,
       true,
       80,
       60,
       4000000000u,
       4000000000u,
       {{11184811u, 16777217u}, {11184810u, 0}}},
      {"8-bit huge output", false, false, 90, 70, 4294967295u, 4294967295u, {{0, 0}, {5, 3}}},
      {"16-bit at size", true, false, 500, 300, 500, 300, {{0, 0}, {1, 1}}},
      {"16-bit halved", true, true, 1000, 600, 500, 300, {{0, 0}, {1, 1}}},
      {"16-bit enlarged 2.36", true, true, 300, 200, 708, 472, {{0, 0}, {1, 1}, {2, 0}}},
      {"16-bit eight wide", true, true, 8, 5, 17, 9, {{0, 0}}},
      {"16-bit narrow", true, true, 5, 3, 11, 7, {{0, 0}, {1, 1}}},
      {"16-bit one pixel", true, true, 1, 1, 400, 300, {{0, 0}}},
      {"16-bit short buffers", true, true, 64, 64, 130, 90, {{0, 0}}, 37},
      {"16-bit wrapped block edges", true, true, 80, 60, 4000000000u, 4000000000u, {{11184811u, 16777217u}}},
  };
  std::uint32_t seed = 10;
  for (const auto& c : cases) {
    // Takes the image by value, so shortening it changes only this copy, and works for both sample
    // widths.
    auto check = [&](auto img) {
      if (c.truncate) {
        // Width and height stay as they were, so the source promises more pixels than it holds: 64
        // x 64 needs 16384 ink samples and has 16347. Kernels must agree on what such missing
        // samples give.
        img.data.resize(img.data.size() - c.truncate);
        if (c.alpha) img.alpha.resize(img.alpha.size() - c.truncate);
      }
      for (auto [col, row] : c.blocks) {
        const ProcessedBlock want = process_block_with(DitherKernel::Reference, col, row, img.source(), c.W, c.H);
        for (DitherKernel kernel : kernels()) {
          if (kernel == DitherKernel::Reference) continue;
          SCOPED_TRACE(std::string(c.name) + ", " + dither_kernel_name(kernel) + ", block " + std::to_string(col) +
                       "," + std::to_string(row));
          const ProcessedBlock got = process_block_with(kernel, col, row, img.source(), c.W, c.H);
          EXPECT_EQ(got.droplets, want.droplets);
          EXPECT_EQ(got.fifth.has_value(), want.fifth.has_value());
          // Planes are compared as a plain truth value so that a failure names the plane instead
          // of printing all its bytes.
          for (int k = 0; k < (want.fifth ? 5 : 4); ++k)
            EXPECT_TRUE(plane_of(got, k) == plane_of(want, k)) << "plane " << k;
        }
      }
    };
    if (c.wide)
      check(random_image<std::uint16_t>(c.w, c.h, c.alpha, seed++));
    else
      check(random_image<std::uint8_t>(c.w, c.h, c.alpha, seed++));
  }
}

TEST(ProcessBlock, CountsAreTheSetBitsOfThePlanes) {
  const auto img = random_image<std::uint8_t>(300, 200, true, 99);
  for (DitherKernel kernel : kernels()) {
    const ProcessedBlock b = process_block_with(kernel, 0, 0, img.source(), 708, 472);
    for (int k = 0; k < 5; ++k) {
      std::uint64_t n = 0;
      for (auto byte : plane_of(b, k)) n += std::popcount(byte);
      EXPECT_EQ(b.droplets[k], n) << dither_kernel_name(kernel) << " plane " << k;
      // Two zero counts would agree as well, so each plane must also hold some dots.
      EXPECT_GT(n, 0u);
    }
  }
}

TEST(ProcessBlock, IntoPlanesOfAnyContentWritesTheSameBlockInPlace) {
  // Column buffers carry the previous column's dots: every byte must be written again, also the
  // lines of edge blocks past the output that the kernels skip.
  struct Case {
    bool wide, alpha;
    std::uint32_t w, h, W, H, col, row;
  };
  // Besides ordinary blocks there are one wholly past the output, one with a single output line, a
  // narrow 16-bit image and outputs of zero width or height: the cases where a kernel has lines it
  // could leave unwritten.
  const Case cases[] = {{false, true, 300, 200, 708, 472, 1, 1}, {false, false, 40, 40, 40, 40, 3, 5},
                        {false, true, 50, 1, 50, 1, 0, 0},       {true, true, 300, 200, 708, 472, 1, 1},
                        {true, false, 5, 3, 11, 7, 0, 0},        {false, true, 40, 40, 0, 40, 0, 0},
                        {true, true, 40, 40, 40, 0, 0, 0}};
  for (const Case& c : cases) {
    auto check = [&](const auto& img) {
      for (DitherKernel kernel : kernels()) {
        SCOPED_TRACE(std::string(dither_kernel_name(kernel)) + (c.wide ? " 16-bit " : " 8-bit ") + std::to_string(c.W) +
                     "x" + std::to_string(c.H));
        const ProcessedBlock want = process_block_with(kernel, c.col, c.row, img.source(), c.W, c.H);
        // Room for three blocks in each of five planes, filled with a pattern that no untouched
        // byte can hide behind.
        std::vector<std::uint8_t> column(3 * kBlockPlaneBytes * 5, 0xA5);
        BlockPlanes at;
        // Each plane gets the middle one of its three blocks, for example block 7 for plane 2, so
        // the bytes just before and after it belong to the buffer and can be checked.
        for (int k = 0; k < (c.alpha ? 5 : 4); ++k) at.plane[k] = column.data() + (3 * k + 1) * kBlockPlaneBytes;
        const auto droplets = process_block_into_with(kernel, c.col, c.row, img.source(), c.W, c.H, at);
        EXPECT_EQ(droplets, want.droplets);
        for (int k = 0; k < (c.alpha ? 5 : 4); ++k) {
          const std::vector<std::uint8_t> got(at.plane[k], at.plane[k] + kBlockPlaneBytes);
          EXPECT_TRUE(got == plane_of(want, k)) << "plane " << k;
          // Nothing outside the block's own bytes was touched.
          EXPECT_EQ(at.plane[k][-1], 0xA5);
          EXPECT_EQ(at.plane[k][kBlockPlaneBytes], 0xA5);
        }
      }
    };
    if (c.wide)
      check(random_image<std::uint16_t>(c.w, c.h, c.alpha, c.w + c.h));
    else
      check(random_image<std::uint8_t>(c.w, c.h, c.alpha, c.w + c.h));
  }
}

// The selected kernel must be able to run here and must be a fast one. The result of process_block
// is then held against the reference for an enlarged 16-bit image with alpha.
TEST(ProcessBlock, ProcessBlockUsesTheSelectedKernel) {
  EXPECT_TRUE(dither_kernel_available(dither_kernel_selected()));
  EXPECT_NE(dither_kernel_selected(), DitherKernel::Reference);
  const auto img = random_image<std::uint16_t>(200, 100, true, 5);
  const ProcessedBlock a = process_block(0, 0, img.source(), 300, 150);
  const ProcessedBlock b = process_block_with(DitherKernel::Reference, 0, 0, img.source(), 300, 150);
  EXPECT_EQ(a.droplets, b.droplets);
  EXPECT_EQ(a.cyan, b.cyan);
  EXPECT_EQ(*a.fifth, *b.fifth);
}

}  // namespace
}  // namespace kv::test
