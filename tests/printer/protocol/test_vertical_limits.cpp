// The effective vertical limits from the four reported ones.
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::test {
namespace {

using protocol::effectiveLowerVerticalLimit;
using protocol::effectiveUpperVerticalLimit;
using protocol::makeNullableInt;
using Opt = std::optional<std::int64_t>;

// Checks how a hard and a soft vertical limit combine into one effective limit for each direction.
// Each LimitCase holds four optional inputs and the two expected results; paramsOf turns the
// inputs into DriveParams, and the parameterized test compares both functions with the
// expectation. Separate tests cover null limits and two control factories.
struct LimitCase {
  Opt hardUpper, hardLower, softUpper, softLower;
  Opt upper, lower;
};

k5::control::DriveParams paramsOf(const LimitCase& c) {
  k5::control::DriveParams params;
  // A limit without a value is left out of the message entirely; the null forms have their own
  // test below.
  if (c.hardUpper) *params.mutable_verticalhardupperlimit() = makeNullableInt(c.hardUpper);
  if (c.hardLower) *params.mutable_verticalhardlowerlimit() = makeNullableInt(c.hardLower);
  if (c.softUpper) *params.mutable_verticalsoftupperlimit() = makeNullableInt(c.softUpper);
  if (c.softLower) *params.mutable_verticalsoftlowerlimit() = makeNullableInt(c.softLower);
  return params;
}

class EffectiveLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(EffectiveLimits, CombineHardAndSoft) {
  const auto params = paramsOf(GetParam());
  EXPECT_EQ(effectiveUpperVerticalLimit(params), GetParam().upper);
  EXPECT_EQ(effectiveLowerVerticalLimit(params), GetParam().lower);
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The upper result is the smaller of the two uppers and the lower result the larger of the two
// lowers; a lone limit is used as it is. Each direction is worked out alone, so the last row
// yields an upper of kMin below a lower of kMax.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectiveLimits,
    ::testing::Values(LimitCase{3000000, {}, 2500000, {}, 2500000, {}}, LimitCase{3000000, {}, {}, {}, 3000000, {}},
                      LimitCase{{}, {}, {}, {}, {}, {}}, LimitCase{{}, 200000, {}, 400000, {}, 400000},
                      LimitCase{{}, {}, {}, 100000, {}, 100000}, LimitCase{{}, {}, 2000000, {}, 2000000, {}},
                      // A soft limit only narrows: a soft upper above the hard one leaves the hard one.
                      LimitCase{1000, 500, 2000, 100, 1000, 500}, LimitCase{kMax, kMin, kMax, kMin, kMax, kMin},
                      LimitCase{kMin, kMax, {}, {}, kMin, kMax}, LimitCase{kMax, kMin, kMin, kMax, kMin, kMax}));

TEST(EffectiveLimitsNull, ANullLimitCountsAsUnset) {
  k5::control::DriveParams params;
  *params.mutable_verticalhardupperlimit() = makeNullableInt();
  // This makes the soft limit present but holding neither a value nor a null.
  params.mutable_verticalsoftupperlimit();
  EXPECT_EQ(effectiveUpperVerticalLimit(params), std::nullopt);
}

TEST(ControlFactories, RelativeAndWallDistanceSteps) {
  const auto relative = protocol::makeSetRelativeControl(k5::control::Y, -2147483648LL);
  EXPECT_EQ(relative.axis(), k5::control::Y);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  EXPECT_EQ(relative.value(), -2147483647 - 1);
  EXPECT_TRUE(relative.has_axis());
  EXPECT_EQ(protocol::makeSetWallDistanceStep(kMax).value(), kMax);
}

}  // namespace
}  // namespace kv::test
