// Statistics of the embedded threshold masks: level distributions, independence of the planes,
// blue-noise neighbour differences and the absence of short periods.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dither/dither_masks.h"

namespace vintrel {
namespace {

constexpr int kSide = 1024;
constexpr int kN = kSide * kSide;

// The eight planes as values scaled to 0 .. 255 (16-bit ones by their high byte) for the
// neighbour statistics, and as raw values for the distributions.
struct PlaneRef {
    std::string name;
    bool wide;
    int k;
    std::uint32_t at(int x, int y) const {
        const std::size_t i = (std::size_t(y & (kSide - 1)) * kSide + (x & (kSide - 1))) * 4 + k;
        return wide ? dither_mask16()[i] : dither_mask8()[i];
    }
    double scaled(int x, int y) const { return wide ? at(x, y) / 256.0 : at(x, y); }
};

std::vector<PlaneRef> all_planes() {
    std::vector<PlaneRef> planes;
    for (int k = 0; k < 4; ++k) planes.push_back({"DITHER_MASK plane " + std::to_string(k), false, k});
    for (int k = 0; k < 4; ++k) planes.push_back({"DITHER_MASK16 plane " + std::to_string(k), true, k});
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
    const auto planes = all_planes();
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

TEST(DitherMasks, NoPlaneIsAShiftedMirroredOrTransposedCopyOfAnother) {
    const auto planes = all_planes();
    std::vector<std::vector<std::pair<int, int>>> sets;
    std::vector<std::vector<bool>> bitmaps;
    for (const auto& p : planes) {
        sets.push_back(low_set(p));
        std::vector<bool> bits(kN, false);
        for (auto [x, y] : sets.back()) bits[std::size_t(y) * kSide + x] = true;
        bitmaps.push_back(std::move(bits));
    }
    // The eight symmetries of the square.
    const std::array<std::function<std::pair<int, int>(int, int)>, 8> transforms = {
        [](int x, int y) { return std::pair{x, y}; },          [](int x, int y) { return std::pair{-x, y}; },
        [](int x, int y) { return std::pair{x, -y}; },         [](int x, int y) { return std::pair{-x, -y}; },
        [](int x, int y) { return std::pair{y, x}; },          [](int x, int y) { return std::pair{-y, x}; },
        [](int x, int y) { return std::pair{y, -x}; },         [](int x, int y) { return std::pair{-y, -x}; }};
    for (std::size_t a = 0; a < planes.size(); ++a)
        for (std::size_t b = 0; b < planes.size(); ++b) {
            if (a == b) continue;
            const auto& A = sets[a];
            const auto& B = sets[b];
            int best = 0;
            for (const auto& tf : transforms) {
                const auto [tx0, ty0] = tf(A[0].first, A[0].second);
                for (auto [bx, by] : B) {
                    // Shift that maps the first element of A onto this element of B.
                    const int dx = bx - tx0;
                    const int dy = by - ty0;
                    int hits = 0;
                    int misses = 0;
                    for (auto [x, y] : A) {
                        const auto [tx, ty] = tf(x, y);
                        const std::size_t i = std::size_t((ty + dy) & (kSide - 1)) * kSide + ((tx + dx) & (kSide - 1));
                        if (bitmaps[b][i]) {
                            ++hits;
                        } else if (++misses > 64) {
                            break;
                        }
                    }
                    best = std::max(best, hits);
                }
            }
            EXPECT_LT(best, 100) << planes[a].name << " maps onto " << planes[b].name;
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
}  // namespace vintrel
