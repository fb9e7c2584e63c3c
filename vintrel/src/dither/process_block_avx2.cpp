// The AVX2 kernel, chosen at run time. Eight pixels per step: the values of a group are
// compared with the 32 (8-bit) or 64 (16-bit) consecutive threshold bytes in one go, the results
// regrouped by channel and packed by a byte mask, the dots counted by a bit count. The 8-bit
// bilinear sums run with the four channels of a pixel in the four lanes of a double vector, in
// the reference's order of operations, so results stay identical (no contraction into FMA).

#include <bit>
#include <utility>

#include "dither/dither_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_AVX2 __attribute__((target("avx2,popcnt")))
#define KV_HAVE_AVX2_KERNEL 1
#endif

namespace vintrel::dither_detail {

#ifdef KV_HAVE_AVX2_KERNEL

namespace {

// 32 compare results, byte 4b + k for pixel b and channel k, to 32 bits: bits 8k .. 8k + 7 are
// channel k's pixels 0 .. 7.
KV_AVX2 inline std::uint32_t channel_bits(__m256i gt) {
  const __m256i by_channel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                              9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lanes = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i x = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(gt, by_channel), lanes);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
}

KV_AVX2 inline void store_bits(std::uint32_t bits, int channels, std::uint8_t* const out[5], std::uint32_t j,
                               std::uint64_t droplets[5]) {
  for (int k = 0; k < channels && k < 4; ++k) {
    const auto byte = static_cast<std::uint8_t>(bits >> (8 * k));
    out[k][j] = byte;
    droplets[k] += std::popcount(byte);
  }
}

KV_AVX2 inline void store_fifth(std::uint32_t bits, std::uint8_t* const out[5], std::uint32_t j,
                                std::uint64_t droplets[5]) {
  const auto byte = static_cast<std::uint8_t>(bits);
  out[4][j] = byte;
  droplets[4] += std::popcount(byte);
}

// Unsigned a > b per byte.
KV_AVX2 inline __m256i gt_u8(__m256i a, __m256i b) {
  const __m256i sign = _mm256_set1_epi8(static_cast<char>(0x80));
  return _mm256_cmpgt_epi8(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
}

KV_AVX2 inline __m128i gt_u8_128(__m128i a, __m128i b) {
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_cmpgt_epi8(_mm_xor_si128(a, sign), _mm_xor_si128(b, sign));
}

KV_AVX2 inline __m256i gt_u16(__m256i a, __m256i b) {
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  return _mm256_cmpgt_epi16(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
}

KV_AVX2 inline __m128i gt_u16_128(__m128i a, __m128i b) {
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  return _mm_cmpgt_epi16(_mm_xor_si128(a, sign), _mm_xor_si128(b, sign));
}

// Halves away from zero, as round_clamp_u8. No clamping is needed: with an output of at least
// one pixel the weights are finite and in [0, 1], so v lies in [0, 255] up to a few units in the
// last place (below 255.5, which still rounds to 255).
KV_AVX2 inline __m128i round_clamp(__m256d v) {
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up =
      _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ), _mm256_set1_pd(1.0));
  return _mm256_cvttpd_epi32(_mm256_add_pd(whole, up));
}

KV_AVX2 inline __m256d lanes_of(std::uint32_t four_bytes) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four_bytes))));
}

KV_AVX2 inline __m256d four_lanes(const std::int32_t* a) {
  return _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(a)));
}

KV_AVX2 inline __m256d bilinear(__m256d p00, __m256d p10, __m256d p01, __m256d p11, __m256d omfx, __m256d fx,
                                __m256d omfy, __m256d fy) {
  __m256d v = _mm256_mul_pd(_mm256_mul_pd(p00, omfx), omfy);
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(p10, fx), omfy));
  v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(p01, omfx), fy));
  return _mm256_add_pd(v, _mm256_mul_pd(_mm256_mul_pd(p11, fx), fy));
}

// Source pixels of the lines yl and yl + 1 that a block line reads, as double lanes, so each is
// converted once rather than for every output pixel that blends it. Big enough for any
// enlargement and for reductions down to about 1 / 1.5.
constexpr std::uint32_t kCachePixels = 600;

struct Line8 {
  const std::uint8_t* data;
  const std::uint8_t* alpha;
  std::uint64_t pixels;
  std::uint64_t alphas;
  std::uint64_t rowbase;
  std::uint32_t w;
  bool below;
  double fy;
  double omfy;
  bool cached;
  std::uint32_t cache_x0;  // source column of the first cached pixel
  double* top;             // kCachePixels x 4: pixel indices rowbase + cache_x0 ...
  double* bottom;          // the same one line further: rowbase + w + cache_x0 ...
};

KV_AVX2 inline std::uint32_t pixel_at(const Line8& l, std::uint64_t p) {
  std::uint32_t v = 0;
  if (p < l.pixels) std::memcpy(&v, l.data + p * 4, 4);
  return v;
}

KV_AVX2 inline std::int32_t alpha_at(const Line8& l, std::uint64_t p) { return p < l.alphas ? l.alpha[p] : 0; }

// Eight pixels' four int32 values to 32 bytes in pixel order.
KV_AVX2 inline __m256i pack8(const __m128i r[8]) {
  const __m128i lo = _mm_packus_epi16(_mm_packus_epi32(r[0], r[1]), _mm_packus_epi32(r[2], r[3]));
  const __m128i hi = _mm_packus_epi16(_mm_packus_epi32(r[4], r[5]), _mm_packus_epi32(r[6], r[7]));
  return _mm256_set_m128i(hi, lo);
}

// The four channel values of the group's eight pixels, as 32 bytes in pixel order.
KV_AVX2 __m256i group_values(const Line8& l, const ColumnTables& tab, std::uint32_t j, bool no_fy) {
  const std::uint32_t first = 8 * j;
  if (no_fy && tab.exact[j]) {
    // Every weight but the first is 0: the values are the left-top samples as they are.
    const std::uint32_t xl0 = tab.xl[first];
    if (tab.consecutive[j] && xl0 + 7 < l.w && l.rowbase + xl0 + 8 <= l.pixels)
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.data + (l.rowbase + xl0) * 4));
    alignas(32) std::uint32_t px[8] = {};
    for (std::uint32_t b = 0; b < 8; ++b) {
      const std::uint32_t xl = tab.xl[first + b];
      if (xl >= l.w) break;
      px[b] = pixel_at(l, l.rowbase + xl);
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(px));
  }
  const __m256d omfy = _mm256_set1_pd(l.omfy);
  const __m256d fy = _mm256_set1_pd(l.fy);
  __m128i r[8];
  for (std::uint32_t b = 0; b < 8; ++b) {
    const std::uint32_t idx = first + b;
    const std::uint32_t xl = tab.xl[idx];
    if (xl >= l.w) {
      r[b] = _mm_setzero_si128();
      continue;
    }
    const __m256d omfx = _mm256_broadcast_sd(&tab.omfx[idx]);
    const __m256d fx = _mm256_broadcast_sd(&tab.fx[idx]);
    if (l.cached) {
      const std::size_t c = std::size_t(xl - l.cache_x0) * 4;
      r[b] = round_clamp(bilinear(_mm256_load_pd(l.top + c), _mm256_load_pd(l.top + c + 4),
                                  _mm256_load_pd(l.bottom + c), _mm256_load_pd(l.bottom + c + 4), omfx, fx, omfy, fy));
      continue;
    }
    const std::uint64_t p00 = l.rowbase + xl;
    std::uint32_t q00, q10, q01, q11;
    if (p00 + l.w + 2 <= l.pixels) {
      const std::uint8_t* at = l.data + p00 * 4;
      std::memcpy(&q00, at, 4);
      std::memcpy(&q10, at + 4, 4);
      std::memcpy(&q01, at + std::size_t(l.w) * 4, 4);
      std::memcpy(&q11, at + std::size_t(l.w) * 4 + 4, 4);
    } else {
      q00 = pixel_at(l, p00);
      q10 = pixel_at(l, p00 + 1);
      q01 = pixel_at(l, p00 + l.w);
      q11 = pixel_at(l, p00 + l.w + 1);
    }
    r[b] = round_clamp(bilinear(lanes_of(q00), lanes_of(q10), lanes_of(q01), lanes_of(q11), omfx, fx, omfy, fy));
  }
  return pack8(r);
}

// Enlarged lines share their source lines: the products p00 (1 - fx), p10 fx, p01 (1 - fx) and
// p11 fx of a pair of source lines are kept per output pixel (4 lanes each) and only scaled by
// (1 - fy) and fy per line, the same operations in the same order as computed afresh.
struct Products {
  double* top_left;      // p00 (1 - fx)
  double* top_right;     // p10 fx
  double* bottom_left;   // p01 (1 - fx)
  double* bottom_right;  // p11 fx
};

KV_AVX2 void products_of(const double* row, std::uint32_t cache_x0, const ColumnTables& tab, std::uint32_t w,
                         double* left, double* right) {
  for (std::uint32_t idx = 0; idx < kBlockWidth; ++idx) {
    const std::uint32_t xl = tab.xl[idx];
    if (xl >= w) continue;
    const std::size_t c = std::size_t(xl - cache_x0) * 4;
    _mm256_store_pd(left + 4 * idx, _mm256_mul_pd(_mm256_load_pd(row + c), _mm256_broadcast_sd(&tab.omfx[idx])));
    _mm256_store_pd(right + 4 * idx, _mm256_mul_pd(_mm256_load_pd(row + c + 4), _mm256_broadcast_sd(&tab.fx[idx])));
  }
}

KV_AVX2 __m256i group_values_memo(const Line8& l, const ColumnTables& tab, std::uint32_t j, const Products& p) {
  const __m256d omfy = _mm256_set1_pd(l.omfy);
  const __m256d fy = _mm256_set1_pd(l.fy);
  __m128i r[8];
  for (std::uint32_t b = 0; b < 8; ++b) {
    const std::uint32_t idx = 8 * j + b;
    if (tab.xl[idx] >= l.w) {
      r[b] = _mm_setzero_si128();
      continue;
    }
    __m256d v = _mm256_mul_pd(_mm256_load_pd(p.top_left + 4 * idx), omfy);
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_load_pd(p.top_right + 4 * idx), omfy));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_load_pd(p.bottom_left + 4 * idx), fy));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_load_pd(p.bottom_right + 4 * idx), fy));
    r[b] = round_clamp(v);
  }
  return pack8(r);
}

// The alpha products of one source line pair, one double per output pixel, 0 beyond the image:
// upper a00 (1 - fx) and a10 fx, or lower a01 (1 - fx) and a11 fx (`lower` selects p + w).
KV_AVX2 void alpha_products_of(const Line8& l, const ColumnTables& tab, bool lower, double* left, double* right) {
  for (std::uint32_t idx = 0; idx < kBlockWidth; ++idx) {
    const std::uint32_t xl = tab.xl[idx];
    if (xl >= l.w) {
      left[idx] = 0.0;
      right[idx] = 0.0;
      continue;
    }
    const bool right_exists = xl < l.w - 1;
    const bool row_exists = !lower || l.below;
    const std::uint64_t p = l.rowbase + xl + (lower ? l.w : 0);
    const double a0 = row_exists ? alpha_at(l, p) : 0.0;
    const double a1 = row_exists && right_exists ? alpha_at(l, p + 1) : 0.0;
    left[idx] = a0 * tab.omfx[idx];
    right[idx] = a1 * tab.fx[idx];
  }
}

KV_AVX2 __m128i group_alpha_memo(const Line8& l, std::uint32_t j, const Products& p) {
  const __m256d omfy = _mm256_set1_pd(l.omfy);
  const __m256d fy = _mm256_set1_pd(l.fy);
  __m128i r[2];
  for (std::uint32_t h = 0; h < 2; ++h) {
    const std::size_t at = 8 * j + 4 * h;
    __m256d v = _mm256_mul_pd(_mm256_loadu_pd(p.top_left + at), omfy);
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p.top_right + at), omfy));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p.bottom_left + at), fy));
    v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(p.bottom_right + at), fy));
    r[h] = round_clamp(v);
  }
  return _mm_packus_epi16(_mm_packus_epi32(r[0], r[1]), _mm_setzero_si128());
}

// The fifth channel's eight values, in the low 8 bytes.
KV_AVX2 __m128i group_alpha(const Line8& l, const ColumnTables& tab, std::uint32_t j, bool no_fy) {
  const std::uint32_t first = 8 * j;
  if (no_fy && tab.exact[j]) {
    // Every weight but the first is 0: the values are the left-top samples as they are.
    const std::uint32_t xl0 = tab.xl[first];
    if (tab.consecutive[j] && xl0 + 7 < l.w && l.rowbase + xl0 + 8 <= l.alphas)
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.alpha + l.rowbase + xl0));
    alignas(16) std::uint8_t a[16] = {};
    for (std::uint32_t b = 0; b < 8; ++b) {
      const std::uint32_t xl = tab.xl[first + b];
      if (xl >= l.w) break;
      a[b] = static_cast<std::uint8_t>(alpha_at(l, l.rowbase + xl));
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(a));
  }
  alignas(16) std::int32_t a00[8] = {}, a10[8] = {}, a01[8] = {}, a11[8] = {};
  for (std::uint32_t b = 0; b < 8; ++b) {
    const std::uint32_t xl = tab.xl[first + b];
    if (xl >= l.w) break;
    const std::uint64_t p00 = l.rowbase + xl;
    const bool right = xl < l.w - 1;
    a00[b] = alpha_at(l, p00);
    a10[b] = right ? alpha_at(l, p00 + 1) : 0;
    a01[b] = l.below ? alpha_at(l, p00 + l.w) : 0;
    a11[b] = right && l.below ? alpha_at(l, p00 + l.w + 1) : 0;
  }
  const __m256d omfy = _mm256_set1_pd(l.omfy);
  const __m256d fy = _mm256_set1_pd(l.fy);
  __m128i r[2];
  for (int h = 0; h < 2; ++h) {
    const __m256d omfx = _mm256_loadu_pd(&tab.omfx[first + 4 * h]);
    const __m256d fx = _mm256_loadu_pd(&tab.fx[first + 4 * h]);
    r[h] = round_clamp(bilinear(four_lanes(a00 + 4 * h), four_lanes(a10 + 4 * h), four_lanes(a01 + 4 * h),
                                four_lanes(a11 + 4 * h), omfx, fx, omfy, fy));
  }
  return _mm_packus_epi16(_mm_packus_epi32(r[0], r[1]), _mm_setzero_si128());
}

KV_AVX2 void fill_cache(Line8& l, std::uint32_t first, std::uint32_t last) {
  l.cached = false;
  if (last - first + 2 > kCachePixels) return;
  const std::uint32_t n = last - first + 2;
  const std::uint64_t top = l.rowbase + first;
  const std::uint64_t bottom = top + l.w;
  if (bottom + n <= l.pixels) {
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t q0, q1;
      std::memcpy(&q0, l.data + (top + i) * 4, 4);
      std::memcpy(&q1, l.data + (bottom + i) * 4, 4);
      _mm256_store_pd(l.top + 4 * i, lanes_of(q0));
      _mm256_store_pd(l.bottom + 4 * i, lanes_of(q1));
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      _mm256_store_pd(l.top + 4 * i, lanes_of(pixel_at(l, top + i)));
      _mm256_store_pd(l.bottom + 4 * i, lanes_of(pixel_at(l, bottom + i)));
    }
  }
  l.cache_x0 = first;
  l.cached = true;
}

// A block without dots: all of its planes cleared.
void clear(const DitherSource& img, BlockTarget& target) {
  for (int k = 0; k < (img.has_alpha() ? 5 : 4); ++k) std::memset(target.plane[k], 0, kBlockPlaneBytes);
}

KV_AVX2 void block_u8(std::uint32_t x0, std::uint32_t y0, const DitherSource& img, std::uint32_t out_width,
                      std::uint32_t out_height, BlockTarget& target) {
  const double s = static_cast<double>(img.width) / static_cast<double>(out_width);
  const double t = static_cast<double>(img.height) / static_cast<double>(out_height);
  ColumnTables tab;
  fill_column_tables(x0, img, out_width, s, tab);
  const int channels = img.has_alpha() ? 5 : 4;
  const std::uint8_t* mask = dither_mask8().data();
  const std::uint32_t mx0 = mask_coord(x0);
  Line8 l{};
  l.data = static_cast<const std::uint8_t*>(img.data);
  l.alpha = static_cast<const std::uint8_t*>(img.alpha);
  l.pixels = img.data_samples / 4;
  l.alphas = img.alpha_samples;
  l.w = img.width;
  alignas(32) double cache[2][kCachePixels * 4];
  l.top = cache[0];
  l.bottom = cache[1];
  bool all_exact = true;
  for (bool e : tab.exact) all_exact = all_exact && e;
  // Source columns read by the pixels inside the image. xl grows along a group but not always
  // along the block: x wraps past 4,294,967,295 in 32-bit arithmetic.
  std::uint32_t first = 0xffffffffu;
  std::uint32_t last = 0;
  for (std::uint32_t xl : tab.xl)
    if (xl < l.w) {
      first = xl < first ? xl : first;
      last = xl > last ? xl : last;
    }
  // Vertical enlargement: several output lines blend the same two source lines.
  const bool enlarged = t < 1.0;
  alignas(32) double products[4][kBlockWidth * 4];
  Products prod{products[0], products[1], products[2], products[3]};
  alignas(32) double alpha_products[4][kBlockWidth];
  Products aprod{alpha_products[0], alpha_products[1], alpha_products[2], alpha_products[3]};
  bool memo_valid = false;
  std::uint32_t memo_line = 0xffffffffu;
  for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
    const std::uint32_t y = y0 + i;
    const Bilinear by = bilinear_y(y, t);
    if (by.low >= img.height || first >= l.w) {
      for (int k = 0; k < channels; ++k)
        std::memset(target.plane[k] + std::size_t(i) * kBlockLineBytes, 0, kBlockLineBytes);
      continue;
    }
    l.rowbase = std::uint64_t(by.low) * img.width;
    l.below = by.low < img.height - 1;
    l.fy = by.frac;
    l.omfy = 1.0 - by.frac;
    const bool no_fy = by.frac == 0.0;
    bool memo = false;
    if (no_fy && all_exact) {
      l.cached = false;
    } else if (enlarged && memo_line == by.low) {
      memo = true;  // same source lines as the previous output line
    } else {
      fill_cache(l, first, last);
      if (enlarged && l.cached) {
        if (memo_valid && memo_line + 1 == by.low) {
          // One source line further: the old lower products are the new upper ones.
          std::swap(prod.top_left, prod.bottom_left);
          std::swap(prod.top_right, prod.bottom_right);
          std::swap(aprod.top_left, aprod.bottom_left);
          std::swap(aprod.top_right, aprod.bottom_right);
        } else {
          products_of(l.top, l.cache_x0, tab, l.w, prod.top_left, prod.top_right);
          if (channels == 5) alpha_products_of(l, tab, false, aprod.top_left, aprod.top_right);
        }
        products_of(l.bottom, l.cache_x0, tab, l.w, prod.bottom_left, prod.bottom_right);
        if (channels == 5) alpha_products_of(l, tab, true, aprod.bottom_left, aprod.bottom_right);
        memo_valid = true;
        memo_line = by.low;
        memo = true;
      }
    }
    const std::uint32_t my = mask_coord(y);
    const std::uint8_t* row4 = mask + std::size_t(my) * kMaskSide * 4;
    const std::uint8_t* flat = mask + std::size_t(my) * kMaskSide;
    std::uint8_t* out[5];
    for (int k = 0; k < channels; ++k) out[k] = target.plane[k] + std::size_t(i) * kBlockLineBytes;
    for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
      if (tab.xl[8 * j] >= l.w) {  // the whole group lies beyond the image
        for (int k = 0; k < channels; ++k) out[k][j] = 0;
        continue;
      }
      const std::uint32_t mx = (mx0 + 8 * j) & (kMaskSide - 1);
      const __m256i thr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row4 + std::size_t(mx) * 4));
      const __m256i values = memo ? group_values_memo(l, tab, j, prod) : group_values(l, tab, j, no_fy);
      store_bits(channel_bits(gt_u8(values, thr)), 4, out, j, target.droplets);
      if (channels == 5) {
        const __m128i athr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flat + mx));
        const auto bits = static_cast<std::uint32_t>(
            _mm_movemask_epi8(gt_u8_128(memo ? group_alpha_memo(l, j, aprod) : group_alpha(l, tab, j, no_fy), athr)));
        store_fifth(bits & 0xffu, out, j, target.droplets);
      }
    }
  }
}

KV_AVX2 void block_u16(std::uint32_t x0, std::uint32_t y0, const DitherSource& img, std::uint32_t out_width,
                       std::uint32_t out_height, BlockTarget& target) {
  if (img.width == 0 || img.height == 0) return clear(img, target);  // no samples: every value is 0
  ColumnTables tab;
  fill_column_tables(x0, img, out_width, 1.0, tab);
  const int channels = img.has_alpha() ? 5 : 4;
  const std::uint16_t* mask = dither_mask16().data();
  const auto* data = static_cast<const std::uint16_t*>(img.data);
  const auto* alpha = static_cast<const std::uint16_t*>(img.alpha);
  const std::uint64_t pixels = img.data_samples / 4;
  const std::uint32_t w = img.width;
  const std::uint32_t mx0 = mask_coord(x0);
  for (std::uint32_t i = 0; i < kBlockHeight; ++i) {
    const std::uint32_t y = y0 + i;
    const std::uint32_t sy = nearest_line(y, out_height, img.height);
    const std::uint32_t my = mask_coord(y);
    const std::uint64_t rowbase = std::uint64_t(sy) * w;
    const std::uint16_t* row4 = mask + std::size_t(my) * kMaskSide * 4;
    const std::uint16_t* flat_row = mask + std::size_t(mask_coord(sy)) * kMaskSide;
    std::uint8_t* out[5];
    for (int k = 0; k < channels; ++k) out[k] = target.plane[k] + std::size_t(i) * kBlockLineBytes;
    for (std::uint32_t j = 0; j < kBlockLineBytes; ++j) {
      const std::uint32_t gsx = tab.group_sx[j];
      const std::uint64_t p = rowbase + gsx;
      // The group's eight pixels: one run of 32 samples when the image is wide enough.
      __m256i v0, v1;
      if (w >= 8 && p + 8 <= pixels) {
        v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p * 4));
        v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p * 4 + 16));
      } else {
        alignas(32) std::uint16_t run[32] = {};
        for (std::uint32_t b = 0; b < 8; ++b) {
          const std::uint64_t q = rowbase + nearest_column(gsx, b, w);
          if (q < pixels) std::memcpy(run + 4 * b, data + q * 4, 8);
        }
        v0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(run));
        v1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(run + 16));
      }
      const std::uint16_t* thr = row4 + std::size_t((mx0 + 8 * j) & (kMaskSide - 1)) * 4;
      const __m256i g0 = gt_u16(v0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thr)));
      const __m256i g1 = gt_u16(v1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thr + 16)));
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(g0, g1), _MM_SHUFFLE(3, 1, 2, 0));
      store_bits(channel_bits(packed), 4, out, j, target.droplets);
      if (channels == 5) {
        __m128i a;
        if (w >= 8 && p + 8 <= img.alpha_samples) {
          a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + p));
        } else {
          alignas(16) std::uint16_t run[8] = {};
          for (std::uint32_t b = 0; b < 8; ++b) {
            const std::uint64_t q = rowbase + nearest_column(gsx, b, w);
            if (q < img.alpha_samples) run[b] = alpha[q];
          }
          a = _mm_load_si128(reinterpret_cast<const __m128i*>(run));
        }
        const __m128i athr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flat_row + mask_coord(gsx)));
        const __m128i gt = _mm_packs_epi16(gt_u16_128(a, athr), _mm_setzero_si128());
        store_fifth(static_cast<std::uint32_t>(_mm_movemask_epi8(gt)) & 0xffu, out, j, target.droplets);
      }
    }
  }
}

}  // namespace

bool avx2_supported() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return supported;
}

void run_avx2(std::uint32_t column, std::uint64_t row, const DitherSource& img, std::uint32_t out_width,
              std::uint32_t out_height, BlockTarget& target) {
  if (out_width == 0 || out_height == 0) return clear(img, target);
  if (img.bits == SampleBits::U16)
    block_u16(block_x0(column), block_y0(row), img, out_width, out_height, target);
  else
    block_u8(block_x0(column), block_y0(row), img, out_width, out_height, target);
}

#else

bool avx2_supported() { return false; }

void run_avx2(std::uint32_t column, std::uint64_t row, const DitherSource& img, std::uint32_t out_width,
              std::uint32_t out_height, BlockTarget& target) {
  run_scalar(column, row, img, out_width, out_height, target);
}

#endif

}  // namespace vintrel::dither_detail
