// The machine's vertical geometry: maximum image height, axis segments, the lower-limit marker.
#include "printing/machine/travel_geometry.h"
#include "printer/proto/k5_settings.pb.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

namespace kv::test {
namespace {

// Checks the calculations behind the machine's vertical geometry against fixed tables of inputs
// and results. A limit may be absent, so the tables mix missing limits with ordinary values,
// negative ones and the ends of the 64-bit range. The segment tests go through a helper that
// verifies the fixed first four segments and hands back the rest, so their tables list just the
// part that grows with the travel.
constexpr auto kBottom = k5::settings::PRINT_START_BOTTOM_LEFT;
constexpr auto kTop = k5::settings::PRINT_START_TOP_LEFT;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
using Opt = std::optional<std::int64_t>;

// An empty upper or lower stands for a limit that is not set. The expected height may be negative:
// a height of 500000 without limits gives 500000 - 610000 = -110000, not zero.
struct HeightCase {
  Opt upper, lower;
  k5::settings::PrintStartPosition start;
  std::int64_t height;
  bool longMount;
  std::int64_t expected;
};

class MaxImageHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(MaxImageHeight, FollowsStartPositionAndLimits) {
  const HeightCase& c = GetParam();
  EXPECT_EQ(maxImageHeight(c.upper, c.lower, c.start, c.height, c.longMount), c.expected);
}

// The rows agree with three sums. Bottom start with an upper limit: upper - height - 230000, as in
// 3000000 - 1000000 - 230000 = 1770000. Top start with a lower limit: height - lower - 230000.
// Otherwise height - 610000, where a long mount first adds 135000; added first, it saturates at
// kMax and leaves kMax - 610000. Start position 7 is neither start and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MaxImageHeight,
    ::testing::Values(
        HeightCase{{}, {}, kBottom, 1000000, false, 390000}, HeightCase{{}, {}, kBottom, 1000000, true, 525000},
        HeightCase{3000000, {}, kBottom, 1000000, false, 1770000},
        HeightCase{3000000, {}, kBottom, 1000000, true, 1770000}, HeightCase{{}, 400000, kTop, 2500000, false, 1870000},
        HeightCase{{}, {}, kTop, 2500000, true, 2025000}, HeightCase{3000000, {}, kTop, 2500000, false, 1890000},
        HeightCase{{}, {}, kBottom, 500000, false, -110000},
        HeightCase{3000000, 100, static_cast<k5::settings::PrintStartPosition>(7), 1000, false, 0},
        // Saturated at the 64-bit range instead of overflowing.
        HeightCase{kMax, {}, kBottom, kMin, false, kMax - 230000}, HeightCase{kMin, {}, kBottom, kMax, false, kMin},
        HeightCase{{}, {}, kBottom, kMin, false, kMin}, HeightCase{{}, {}, kBottom, kMax, true, kMax - 610000},
        HeightCase{{}, kMin, kTop, kMax, false, kMax - 230000}));

// The four fixed segments add up to 1660000, the travel at which the first extension appears.
std::vector<std::int64_t> extensionOf(std::int64_t travel) {
  auto all = axisExtensionSegments(travel);
  EXPECT_GE(all.size(), 4u);
  EXPECT_EQ((std::vector<std::int64_t>(all.begin(), all.begin() + 4)),
            (std::vector<std::int64_t>{100000, 160000, 700000, 700000}));
  return {all.begin() + 4, all.end()};
}

TEST(AxisExtensionSegments, EveryRowEdge) {
  using V = std::vector<std::int64_t>;
  const std::vector<V> rows = {{100000},
                               {200000},
                               {300000},
                               {300000, 100000},
                               {500000},
                               {500000, 100000},
                               {700000},
                               {800000},
                               {700000, 200000},
                               {700000, 300000},
                               {800000, 300000},
                               {700000, 500000},
                               {800000, 500000},
                               {700000, 500000, 200000},
                               {700000, 800000},
                               {800000, 800000},
                               {800000, 800000, 100000},
                               {800000, 800000, 200000},
                               {800000, 800000, 300000},
                               {800000, 700000, 500000},
                               {800000, 800000, 500000},
                               {800000, 800000, 500000, 100000},
                               {800000, 800000, 700000}};
  EXPECT_EQ(extensionOf(1659999), V{});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row i holds for a span of 100000. For i = 3 that is 1960000 to 2059999, where 300000 +
    // 100000 covers the 300000 to 399999 beyond the fixed segments.
    const std::int64_t low = 1660000 + static_cast<std::int64_t>(i) * 100000;
    SCOPED_TRACE(low);
    EXPECT_EQ(extensionOf(low), rows[i]);
    EXPECT_EQ(extensionOf(low + 99999), rows[i]);
    // The extensions reach the next multiple of 100 000 above d.
    const V ext = extensionOf(low);
    EXPECT_EQ(std::accumulate(ext.begin(), ext.end(), std::int64_t{0}), (static_cast<std::int64_t>(i) + 1) * 100000);
  }
  // Beyond the rows an exact fit is enough: 3960000 - 1660000 = 2300000 is just what the three
  // extensions reach, and one unit more adds a segment of 500000.
  EXPECT_EQ(extensionOf(3960000), (V{800000, 800000, 700000}));
  EXPECT_EQ(extensionOf(3960001), (V{800000, 800000, 700000, 500000}));
  EXPECT_EQ(extensionOf(4460000), (V{800000, 800000, 700000, 500000}));
  EXPECT_EQ(extensionOf(4460001), (V{800000, 800000, 700000, 500000, 500000}));
}

TEST(AxisExtensionSegments, HugeTravelIsBounded) {
  // The cap on the extensions keeps an extreme travel from building an endless list; a negative
  // travel still gets the four fixed segments.
  EXPECT_EQ(axisExtensionSegments(kMax).size(), 4 + kMaxExtensionSegments);
  EXPECT_EQ(axisExtensionSegments(kMin).size(), 4u);
}

// The results agree with 1 - 2 * lower / upper, held at -1 or above: 1 - 2 * 500000 / 2000000 =
// 0.5, while 9000000 would give -8. A missing upper limit counts as 2000000 here; a missing lower
// limit, or an upper limit of zero or less, gives 1.0.
TEST(LowerLimitMarker, AlignmentFromTheLimits) {
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(500000, 2000000), 0.5);
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(500000, std::nullopt), 0.5);
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(std::nullopt, 2000000), 1.0);
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(100, 0), 1.0);
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(100, -5), 1.0);
  EXPECT_DOUBLE_EQ(lowerLimitMarkerAlignment(9000000, 2000000), -1.0);
}

// A whole number keeps ".0", and no further zeros are added.
TEST(ShortestDecimal, KeepsAPoint) {
  EXPECT_EQ(shortestDecimal(3000.0), "3000.0");
  EXPECT_EQ(shortestDecimal(1234.567), "1234.567");
  EXPECT_EQ(shortestDecimal(1200.0), "1200.0");
  EXPECT_EQ(shortestDecimal(-0.5), "-0.5");
}

}  // namespace
}  // namespace kv::test
