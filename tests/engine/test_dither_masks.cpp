// Statistics of the embedded threshold masks: level distributions, independence of the planes,
// blue-noise neighbour differences and the absence of short periods.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dither/dither_masks.h"

namespace kv::test {
namespace {

using namespace vintrel;

constexpr int kSide = 1024;
constexpr int kN = kSide * kSide;

// One of the eight planes, copied out of the interleaved table: raw values for the
// distributions, values scaled to 0 .. 255 (16-bit ones divided by 256) for the statistics.
struct PlaneRef {
  std::string name;
  bool wide;
  std::vector<std::uint16_t> raw;
  std::uint32_t at(int x, int y) const { return raw[std::size_t(y & (kSide - 1)) * kSide + (x & (kSide - 1))]; }
  double scaled(int x, int y) const { return wide ? at(x, y) / 256.0 : at(x, y); }
};

const std::vector<PlaneRef>& all_planes() {
  static const std::vector<PlaneRef> planes = [] {
    std::vector<PlaneRef> out;
    for (int wide = 0; wide < 2; ++wide)
      for (int k = 0; k < 4; ++k) {
        PlaneRef p{std::string(wide ? "DITHER_MASK16" : "DITHER_MASK") + " plane " + std::to_string(k), wide != 0,
                   std::vector<std::uint16_t>(kN)};
        for (int i = 0; i < kN; ++i)
          p.raw[i] = wide ? dither_mask16()[std::size_t(i) * 4 + k] : dither_mask8()[std::size_t(i) * 4 + k];
        out.push_back(std::move(p));
      }
    return out;
  }();
  return planes;
}

TEST(DitherMasks, EveryEightBitPlaneHoldsEachValue4096Times) {
  for (int k = 0; k < 4; ++k) {
    std::array<int, 256> count{};
    for (int p = 0; p < kN; ++p) ++count[dither_mask8()[std::size_t(p) * 4 + k]];
    for (int v = 0; v < 256; ++v) EXPECT_EQ(count[v], 4096) << "plane " << k << " value " << v;
  }
}

TEST(DitherMasks, SixteenBitPlanesSpreadTheValuesEvenly) {
  for (int k = 0; k < 4; ++k) {
    std::vector<int> count(65536, 0);
    for (int p = 0; p < kN; ++p) ++count[dither_mask16()[std::size_t(p) * 4 + k]];
    EXPECT_EQ(count[0], 9) << "plane " << k;
    EXPECT_EQ(count[65535], 9) << "plane " << k;
    int seventeen = 0;
    for (int v = 1; v < 65535; ++v) {
      if (count[v] == 17)
        ++seventeen;
      else
        EXPECT_EQ(count[v], 16) << "plane " << k << " value " << v;
    }
    EXPECT_EQ(seventeen, 14) << "plane " << k;
  }
}

TEST(DitherMasks, PlanesAreUncorrelated) {
  const auto& planes = all_planes();
  for (std::size_t a = 0; a < planes.size(); ++a)
    for (std::size_t b = a + 1; b < planes.size(); ++b) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const double va = planes[a].scaled(x, y);
          const double vb = planes[b].scaled(x, y);
          sa += va;
          sb += vb;
          saa += va * va;
          sbb += vb * vb;
          sab += va * vb;
        }
      const double n = kN;
      const double cov = sab / n - (sa / n) * (sb / n);
      const double r = cov / std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
      EXPECT_LT(std::abs(r), 0.01) << planes[a].name << " vs " << planes[b].name;
    }
}

// Positions of the lowest thresholds (8-bit value 0, 16-bit values below 256): a shifted,
// mirrored or transposed copy of a plane maps this set onto the other plane's set.
std::vector<std::pair<int, int>> low_set(const PlaneRef& p) {
  std::vector<std::pair<int, int>> set;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if ((p.wide ? p.at(x, y) >> 8 : p.at(x, y)) == 0) set.emplace_back(x, y);
  return set;
}

// Symmetry t (0 .. 7) of the square: bit 2 swaps the axes, bits 0 and 1 mirror them.
std::pair<int, int> symmetry(int t, int x, int y) {
  int a = (t & 4) ? y : x;
  int b = (t & 4) ? x : y;
  if (t & 1) a = -a;
  if (t & 2) b = -b;
  return {a, b};
}

using PointSet = std::vector<std::pair<int, int>>;

std::vector<std::uint8_t> bitmap_of(const PointSet& set) {
  std::vector<std::uint8_t> bits(kN, 0);
  for (auto [x, y] : set) bits[std::size_t(y & (kSide - 1)) * kSide + (x & (kSide - 1))] = 1;
  return bits;
}

// The most points of A that one symmetry and shift maps onto B. A copy maps nearly all of A;
// unrelated planes give a hit now and then (4096 of 1,048,576 positions are set). Each candidate
// shift maps the first point of A onto one point of B and is dropped after a few misses.
int best_mapping(const PointSet& A, const PointSet& B, const std::vector<std::uint8_t>& bits) {
  int best = 0;
  for (int t = 0; t < 8; ++t) {
    const auto [tx0, ty0] = symmetry(t, A[0].first, A[0].second);
    for (auto [bx, by] : B) {
      const int dx = bx - tx0;
      const int dy = by - ty0;
      int hits = 0;
      int misses = 0;
      for (std::size_t n = 1; n < A.size() && misses <= 16; ++n) {
        const auto [tx, ty] = symmetry(t, A[n].first, A[n].second);
        if (bits[std::size_t((ty + dy) & (kSide - 1)) * kSide + ((tx + dx) & (kSide - 1))])
          ++hits;
        else
          ++misses;
      }
      best = std::max(best, hits);
    }
  }
  return best;
}

TEST(DitherMasks, NoPlaneIsAShiftedMirroredOrTransposedCopyOfAnother) {
  const auto& planes = all_planes();
  std::vector<PointSet> sets;
  std::vector<std::vector<std::uint8_t>> bitmaps;
  for (const auto& p : planes) {
    sets.push_back(low_set(p));
    bitmaps.push_back(bitmap_of(sets.back()));
  }
  // The check finds a transposed, mirrored and shifted copy when there is one.
  PointSet copy;
  for (auto [x, y] : sets[0]) {
    const auto [tx, ty] = symmetry(6, x, y);
    copy.emplace_back((tx + 123) & (kSide - 1), (ty + 456) & (kSide - 1));
  }
  EXPECT_GT(best_mapping(sets[0], copy, bitmap_of(copy)), 4000);

  for (std::size_t a = 0; a < planes.size(); ++a)
    for (std::size_t b = 0; b < planes.size(); ++b) {
      if (a == b) continue;
      EXPECT_LT(best_mapping(sets[a], sets[b], bitmaps[b]), 64) << planes[a].name << " maps onto " << planes[b].name;
    }
}

double mean_abs_diff(const PlaneRef& p, int dx, int dy) {
  double sum = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) sum += std::abs(p.scaled(x, y) - p.scaled(x + dx, y + dy));
  return sum / kN;
}

TEST(DitherMasks, NeighbouringThresholdsDifferLikeBlueNoise) {
  // Unrelated uniform values 0 .. 255 differ by (256^2 - 1) / (3 * 256) = 85.33 on average.
  const double unrelated = (256.0 * 256.0 - 1.0) / (3.0 * 256.0);
  for (const auto& p : all_planes()) {
    SCOPED_TRACE(p.name);
    const double h1 = mean_abs_diff(p, 1, 0);
    const double v1 = mean_abs_diff(p, 0, 1);
    const double h2 = mean_abs_diff(p, 2, 0);
    const double v2 = mean_abs_diff(p, 0, 2);
    EXPECT_NEAR(h1, 99.4, 1.5);
    EXPECT_NEAR(v1, 99.4, 1.5);
    EXPECT_NEAR(h2, 88.7, 1.5);
    EXPECT_NEAR(v2, 88.7, 1.5);
    EXPECT_NEAR(h1, v1, 0.5);
    EXPECT_NEAR(h2, v2, 0.5);
    for (int d = 6; d <= 8; ++d) {
      EXPECT_NEAR(mean_abs_diff(p, d, 0), unrelated, 0.6) << "distance " << d;
      EXPECT_NEAR(mean_abs_diff(p, 0, d), unrelated, 0.6) << "distance " << d;
    }
  }
}

TEST(DitherMasks, SparseLevelsAreEvenlySpread) {
  // The 4096 positions of the lowest 8-bit level lie about 16 pixels apart; blue noise keeps
  // every pair well apart, where random positions would have neighbours at distance 1.
  for (const auto& p : all_planes()) {
    const auto set = low_set(p);
    std::vector<bool> bits(kN, false);
    for (auto [x, y] : set) bits[std::size_t(y) * kSide + x] = true;
    int closest_sq = 1 << 30;
    constexpr int r = 8;
    for (auto [x, y] : set)
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          if ((dx == 0 && dy == 0) || dx * dx + dy * dy >= closest_sq) continue;
          if (bits[std::size_t((y + dy) & (kSide - 1)) * kSide + ((x + dx) & (kSide - 1))])
            closest_sq = dx * dx + dy * dy;
        }
    EXPECT_GE(closest_sq, 8 * 8) << p.name;
  }
}

TEST(DitherMasks, NoPlaneRepeatsWithinLessThan1024) {
  // On a 1024 torus any shorter period implies one that divides 512.
  for (const auto& p : all_planes()) {
    int same_x = 0;
    int same_y = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        same_x += p.at(x, y) == p.at(x + 512, y);
        same_y += p.at(x, y) == p.at(x, y + 512);
      }
    const int chance = p.wide ? 64 : 4096;  // expected equal pairs among unrelated values
    EXPECT_LT(same_x, 4 * chance) << p.name;
    EXPECT_LT(same_y, 4 * chance) << p.name;
  }
}

TEST(DitherMasks, TablesAreAlignedForVectorLoads) {
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dither_mask8().data()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dither_mask16().data()) % 64, 0u);
}

}  // namespace
}  // namespace kv::test
