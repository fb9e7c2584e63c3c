// The print time estimate: the swath table, the edge cases of the inputs, and its guards.
#include "printing/print_estimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

// Checks the print time estimate against the same formula written out a second time in the test.
// The tests of estimatePrintTime take a valid 1000 high job from this function and change one
// input at a time. The expected total is 1 second plus the swath count times swathTime, and inputs
// without a usable result must give a status instead. The last test covers the conversion to whole
// seconds alone.
PrintTimeInput input(int passes, double hdpi, double width, bool bidir = true) {
  PrintTimeInput in;
  in.passes = passes;
  in.hdpi = hdpi;
  in.vdpi = 720;
  in.width = width;
  in.height = 1000;
  in.bidirectional = bidir;
  in.ySpeed = 30;
  in.yResetSpeed = 60;
  return in;
}

// One swath's time as the steps give it.
double swathTime(const PrintTimeInput& in, double f) {
  // With the values of input(), s = 300, r = 600 and t = 1230, so k = 0.45 + 4.1 = 4.55 and q =
  // 0.45 + 2.05 = 2.5. Here d is about -4.2, so f wins the maximum: with f = 1 a bidirectional
  // swath takes 5.55.
  const double s = in.ySpeed * 10, r = in.yResetSpeed * 10;
  const double t = in.height + 230, l = t * in.vdpi / 25.4, b = std::ceil(l / 256) * 0.00016;
  const double p = s / 1000 + s / 2000, k = p + t / s, q = p + t / r, d = l / 100000 - k;
  return std::max(f, std::min(0.0, d) + b) + k + (in.bidirectional ? 0 : q);
}

TEST(PrintEstimates, SwathCountsAndFactorsFollowPassesAndResolution) {
  struct Case {
    int passes;
    double hdpi;
    double width;
    double f;
    double swaths;
  };
  // The swath count is width / a rounded up: 100 / 8.128 = 12.3 gives 13, while 81.28 / 8.128 must
  // stay at exactly 10.
  const Case cases[]{
      {4, 300, 100, 1.0, 13},     // a = 8.128 mm
      {16, 600, 10.16, 0.5, 10},  // m = 32, a = 1.016 mm
      {1, 1200, 81.28, 1.0, 10},  // m = 4, a = 8.128 mm
      {1, 300, 0, 2.2, 0},        // width 0: no swath
  };
  for (const auto& c : cases) {
    const PrintTimeInput in = input(c.passes, c.hdpi, c.width);
    EXPECT_EQ(swathFixedTime(c.passes * c.hdpi / 300), c.f);
    const PrintTimeEstimate e = estimatePrintTime(in);
    ASSERT_TRUE(e.ok()) << c.passes << "x" << c.hdpi;
    EXPECT_NEAR(e.seconds, 1 + c.swaths * swathTime(in, c.f), 1e-6) << c.passes << "x" << c.hdpi;
  }
  EXPECT_EQ(estimatePrintTime(input(1, 300, 0)).seconds, 1.0);
}

TEST(PrintEstimates, UnidirectionalAddsTheReturnStrokeOncePerSwath) {
  const PrintTimeEstimate bidir = estimatePrintTime(input(4, 300, 100, true));
  const PrintTimeEstimate unidir = estimatePrintTime(input(4, 300, 100, false));
  const PrintTimeInput in = input(4, 300, 100);
  // The factor f and the stroke k cancel in the difference, which leaves 13 times q.
  const double q = in.ySpeed * 10 / 1000 + in.ySpeed * 10 / 2000 + (in.height + 230) / (in.yResetSpeed * 10);
  EXPECT_NEAR(unidir.seconds - bidir.seconds, 13 * q, 1e-6);
}

TEST(PrintEstimates, GuardsGiveNoEstimateInsteadOfAWrongOrSlowOne) {
  // The factor is looked up by passes * hdpi / 300, here 3, 9.6 and 0, none of which has an entry.
  EXPECT_EQ(estimatePrintTime(input(3, 300, 100)).status, PrintTimeEstimate::Status::noFactor);
  EXPECT_EQ(estimatePrintTime(input(4, 720, 100)).status, PrintTimeEstimate::Status::noFactor);
  EXPECT_EQ(estimatePrintTime(input(0, 300, 100)).status, PrintTimeEstimate::Status::noFactor);
  PrintTimeInput stopped = input(4, 300, 100);
  stopped.ySpeed = 0;
  EXPECT_EQ(estimatePrintTime(stopped).status, PrintTimeEstimate::Status::notFinite);
  // The return speed is a divisor only in unidirectional printing, hence the false.
  PrintTimeInput noReturn = input(4, 300, 100, false);
  noReturn.yResetSpeed = 0;
  EXPECT_EQ(estimatePrintTime(noReturn).status, PrintTimeEstimate::Status::notFinite);
  PrintTimeInput nan = input(4, 300, 100);
  nan.ySpeed = std::nan("");
  EXPECT_EQ(estimatePrintTime(nan).status, PrintTimeEstimate::Status::notFinite);
  // Zero swaths times an infinite stroke would be NaN, so the width has to be handled before the
  // speed.
  PrintTimeInput zeroWide = input(4, 300, 0);
  zeroWide.ySpeed = 0;
  EXPECT_EQ(estimatePrintTime(zeroWide).seconds, 1.0) << "no swath, no stroke";
  EXPECT_EQ(estimatePrintTime(input(4, 300, 1e12)).status, PrintTimeEstimate::Status::tooManySwaths);
  EXPECT_EQ(estimatePrintTime(input(4, 300, std::numeric_limits<double>::infinity())).status,
            PrintTimeEstimate::Status::notFinite);
}

TEST(PrintEstimates, WholeSecondsDropTheFractionAndSaturate) {
  EXPECT_EQ(wholeSeconds(59.99), 59);
  // Finite values beyond the 64-bit range clamp to its ends; infinity and NaN give an empty
  // result.
  EXPECT_EQ(wholeSeconds(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(wholeSeconds(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(wholeSeconds(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(wholeSeconds(std::nan("")));
}

}  // namespace
}  // namespace kv::test
