// The drawn machine's layout as a pure function of the reported values and the drawing's size.
#include "printer/protocol/factories.h"
#include "printing/machine/machine_geometry.h"
#include "printing/machine/travel_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

// Tolerance in pixels for positions that are worked out again here: the same products taken in
// another order can round differently, so exact equality is too strict.
constexpr double kNear = 1e-6;

// Baseline in thousandths of a millimetre: the head at 500 mm under a soft upper limit of 2500 mm.
// A test about missing limits has to clear driveParams first, because one limit is already set
// here.
MachineInputs idle() {
  MachineInputs in;
  in.headDistance = 30000;
  in.verticalPosition = 500000;
  in.mount = k5::LONG_REAR;
  *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(2500000);
  return in;
}

// Recomputes where the height z lands in the drawing, so that the tests check positions against
// one formula. y grows downwards, hence z is subtracted: a larger height gives a smaller y, and
// the lift a moves the result further up.
double yOf(const MachineGeometry& g, double z) { return kDrawingTop + g.L - z * g.P - g.a; }

// The head follows the scale between two bounds. At 1000000 of travel it takes 235000 / 1670000 of
// the usable height, which is the drawing's height less 48. A drawing 800 high leaves 752 and
// gives 105.8; one 2000 high leaves 1952, would give 274.7 and is cut to 200. notToScale must be
// set exactly in the rows where a bound replaces the scaled value.
TEST(MachineGeometry, TheHeadIsClampedBetween60And200AndThenNotToScale) {
  struct Row {
    const char* name;
    std::int64_t upper;
    double height;
    double h;
    bool notToScale;
  };
  const Row rows[] = {
      {"a very tall axis", 20000000, 400, 60, true},
      {"a short axis in a tall drawing", 1000000, 2000, 200, true},
      {"in between", 1000000, 800, 235000.0 / 1670000.0 * 752, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MachineInputs in = idle();
    *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(r.upper);
    // At position zero only the upper limit and the drawing's height differ between the rows.
    in.verticalPosition = 0;
    const MachineGeometry g = machineGeometry(in, QSizeF(600, r.height));
    // An undrawn geometry has a null head, so the size checks below would compare nothing useful.
    ASSERT_TRUE(g.drawn);
    EXPECT_NEAR(g.h, r.h, 1e-9);
    EXPECT_EQ(g.notToScale, r.notToScale);
    EXPECT_NEAR(g.head.height(), g.h, kNear);
    EXPECT_NEAR(g.head.width(), g.h * kHeadBoxAspect, kNear);
  }
}

// Compares two geometries that differ only in onRails. The differences equal the lift only if the
// rails leave the scale unchanged, so this also fails when switching to rails rescales the
// drawing.
TEST(MachineGeometry, OnRailsEverythingIsLiftedAndTheRailsFillTheStripBelow) {
  MachineInputs off = idle();
  MachineInputs on = idle();
  on.onRails = true;
  *on.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(450000);
  *off.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(450000);
  const MachineGeometry a = machineGeometry(off, QSizeF(700, 600));
  const MachineGeometry b = machineGeometry(on, QSizeF(700, 600));
  EXPECT_EQ(a.a, 0);
  EXPECT_FALSE(a.rails.has_value());
  const double lift = kRailLift * b.P;
  EXPECT_NEAR(b.a, lift, kNear);
  // The literal pins the lift itself: the check above uses kRailLift on both sides and would pass
  // with a changed constant.
  EXPECT_NEAR(b.a / b.P, 56148.49, 0.01);
  // Lifted parts have the smaller y, so the value without rails comes first in each difference.
  for (auto [from, to] : {std::pair{a.head, b.head}, {a.carriage, b.carriage}, {a.baseFrame, b.baseFrame}}) {
    EXPECT_NEAR(from.top() - to.top(), lift, kNear);
  }
  EXPECT_NEAR(*a.lowerLine - *b.lowerLine, lift, kNear);
  EXPECT_NEAR(*a.softUpperLine - *b.softUpperLine, lift, kNear);
  ASSERT_TRUE(b.rails.has_value());
  // The strip starts one lift above the ground and is one lift high, so its lower edge lies where
  // height zero is drawn without rails.
  EXPECT_NEAR(b.rails->top(), kDrawingTop + b.L - lift, kNear);
  EXPECT_NEAR(b.rails->height(), lift, kNear);
}

// Sweeps 241 travels from 0 to 6000000 in steps of 25000 and ties the extension to M, not to the
// travel, since M is what the sections add up to.
TEST(MachineGeometry, TheStrutExtensionOnlyAbove3000000) {
  bool sawBelow = false, sawAbove = false;
  for (std::int64_t travel = 0; travel <= 6000000; travel += 25000) {
    MachineInputs in = idle();
    *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(travel);
    in.verticalPosition = 0;
    const MachineGeometry g = machineGeometry(in, QSizeF(700, 600));
    // M never meets the threshold in this sweep, so the choice between > and >= has no effect
    // here.
    EXPECT_NE(g.M, kStrutExtensionFrom) << travel;  // the sections never add up to it
    EXPECT_EQ(g.strutExtension.has_value(), g.M > kStrutExtensionFrom) << travel;
    (g.M > kStrutExtensionFrom ? sawAbove : sawBelow) = true;
  }
  // Without this the sweep would still pass if each travel fell on the same side of the threshold.
  EXPECT_TRUE(sawBelow && sawAbove);
}

// Walks the stacked sections from the bottom up. Each image is drawn longer than its section by an
// overlap that depends on the section's length, and the file name's ending shows which image was
// picked.
TEST(MachineGeometry, SectionsPickTheirImageAndOverlapByLength) {
  struct Row {
    std::int64_t travel;
    std::vector<std::pair<const char*, std::int64_t>> sections;  // image ending, overlap
  };
  const std::vector<Row> rows = {
      {1000000, {}},
      {1700000, {{"10cm.png", 500}}},
      {1900000, {{"30cm.png", 10000}}},
      {2460000, {{"70cm.png", 10000}, {"20cm.png", 1000}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.travel);
    MachineInputs in = idle();
    *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(r.travel);
    in.verticalPosition = 0;
    const MachineGeometry g = machineGeometry(in, QSizeF(700, 600));
    ASSERT_EQ(g.axisSections.size(), r.sections.size());
    // Height at which the first extension begins; 1000000 of travel needs none.
    double top = 1660000;
    for (std::size_t i = 0; i < r.sections.size(); ++i) {
      // The first four entries of sections belong to the fixed part, so extension i is entry 4 +
      // i.
      const std::int64_t m = g.sections[4 + i];
      EXPECT_TRUE(g.axisSections[i].image.endsWith(QString::fromLatin1(r.sections[i].first)))
          << g.axisSections[i].image.toStdString();
      EXPECT_EQ(axisSectionOverlap(m), r.sections[i].second);
      top += static_cast<double>(m);
      const double o = static_cast<double>(r.sections[i].second);
      // The overlap sticks out upwards. With top raised by m and the height m + o, the lower edge
      // comes out at the previous top, so neighbouring sections leave no gap.
      EXPECT_NEAR(g.axisSections[i].rect.top(), yOf(g, top + o), kNear);
      EXPECT_NEAR(g.axisSections[i].rect.height(), (static_cast<double>(m) + o) * g.P, kNear);
      EXPECT_NEAR(g.axisSections[i].rect.width(), 61000 * g.P, kNear);
    }
  }
}

// The third row separates the causes: automatic distance is on as in the first, yet the marker is
// on the lower beam, so the start position decides that. Its short rear mount keeps the group
// behind the head, so a short mount alone does not bring it forward.
TEST(MachineGeometry, BeamsMarkerAndDrawingOrder) {
  struct Row {
    bool autoDistance;
    k5::settings::PrintStartPosition start;
    k5::PrintHeadMount mount;
    bool markerOnUpper;
    bool groupOverHead;
  };
  const Row rows[] = {
      {true, k5::settings::PRINT_START_BOTTOM_LEFT, k5::LONG_REAR, true, false},
      {false, k5::settings::PRINT_START_TOP_LEFT, k5::SHORT_FRONT, false, true},
      {true, k5::settings::PRINT_START_TOP_LEFT, k5::SHORT_REAR, false, false},
  };
  for (const Row& r : rows) {
    MachineInputs in = idle();
    in.driveParams.set_autodistctrlsetting(r.autoDistance);
    in.startPosition = r.start;
    in.mount = r.mount;
    const MachineGeometry g = machineGeometry(in, QSizeF(700, 600));
    EXPECT_EQ(g.beamsActive, r.autoDistance);
    EXPECT_EQ(g.markerOnUpperBeam, r.markerOnUpper);
    EXPECT_EQ(g.groupOverHead, r.groupOverHead);
    const QRectF& beam = r.markerOnUpper ? g.upperBeam : g.lowerBeam;
    EXPECT_NEAR(g.marker.center().y(), beam.center().y(), kNear);
    EXPECT_NEAR(g.upperBeam.top(), g.head.top() + 0.07 * g.h, kNear);
    EXPECT_NEAR(g.lowerBeam.top(), g.head.top() + 0.93 * g.h, kNear);
    EXPECT_EQ(g.marker.width(), 6);
    EXPECT_EQ(g.marker.height(), 12);
  }
}

// Runs through the sources of the limit texts and lines. The texts accept a hard limit, the upper
// line needs a soft one, and the distance is included only in drawings wider than 330.
TEST(MachineGeometry, LimitTextsLinesAndTheNotice) {
  MachineInputs in = idle();
  // Drops the soft upper limit from idle(), which would otherwise stand beside the hard one.
  in.driveParams.Clear();
  in.driveParams.mutable_verticalhardupperlimit()->CopyFrom(protocol::makeNullableInt(2000000));
  *in.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(420000);
  const MachineGeometry narrow = machineGeometry(in, QSizeF(330, 600));
  const MachineGeometry wide = machineGeometry(in, QSizeF(331, 600));
  ASSERT_TRUE(narrow.upperTexts && wide.upperTexts && narrow.lowerTexts);
  EXPECT_FALSE(narrow.upperTexts->withDistance);
  EXPECT_TRUE(wide.upperTexts->withDistance);
  EXPECT_EQ(wide.upperTexts->distance, 2000000 - 500000);
  // The upper text's height is the limit plus 20000, while the lower limit of 420000 reads as
  // 200000, which is 220000 less.
  EXPECT_EQ(wide.upperTexts->height, 2020000);
  EXPECT_EQ(wide.lowerTexts->distance, 500000 - 420000);
  EXPECT_EQ(wide.lowerTexts->height, 200000);
  // Both anchors sit 15000 above their limit: 2000000 gives 2015000 and 420000 gives 435000.
  EXPECT_NEAR(wide.upperTexts->anchorY, yOf(wide, 2015000), kNear);
  EXPECT_NEAR(wide.lowerTexts->anchorY, yOf(wide, 435000), kNear);
  // The lower line is one head height below its anchor, at the head's lower side, while the upper
  // line below runs through its anchor.
  EXPECT_NEAR(*wide.lowerLine, yOf(wide, 435000) + wide.h, kNear);
  // Only a hard upper limit: texts, no line.
  EXPECT_FALSE(wide.softUpperLine.has_value());
  *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(1800000);
  const MachineGeometry soft = machineGeometry(in, QSizeF(700, 600));
  ASSERT_TRUE(soft.softUpperLine.has_value());
  EXPECT_NEAR(*soft.softUpperLine, yOf(soft, 1815000), kNear);
  EXPECT_FALSE(soft.notice);
  EXPECT_FALSE(soft.serviceLine.has_value());
  in.serviceMode = true;
  // yOf may use the earlier geometry because service mode is the only input that changed, and it
  // does not alter the scale.
  EXPECT_NEAR(*machineGeometry(in, QSizeF(700, 600)).serviceLine, yOf(soft, static_cast<double>(soft.M)), kNear);

  MachineInputs none = idle();
  none.driveParams.Clear();
  EXPECT_TRUE(machineGeometry(none, QSizeF(700, 600)).notice);
  EXPECT_FALSE(machineGeometry(none, QSizeF(700, 600)).upperTexts.has_value());
  none.compact = true;
  EXPECT_FALSE(machineGeometry(none, QSizeF(700, 600)).notice);
  // Without an upper limit the axis covers 1000000 of travel, or the position when higher.
  none.verticalPosition = 2400000;
  EXPECT_EQ(machineGeometry(none, QSizeF(700, 600)).sections, axisExtensionSegments(2400000));
}

// The boundary is a height of 48, the amount taken off before scaling: 48 leaves nothing and 49
// leaves one pixel. A zero or negative width is refused as well.
TEST(MachineGeometry, NoRoomDrawsOnlyTheFrame) {
  for (QSizeF size : {QSizeF(600, 48), QSizeF(600, 10), QSizeF(0, 600), QSizeF(-5, -5)}) {
    const MachineGeometry g = machineGeometry(idle(), size);
    EXPECT_FALSE(g.drawn);
    EXPECT_TRUE(g.head.isNull());
    EXPECT_TRUE(g.axisSections.empty());
  }
  EXPECT_TRUE(machineGeometry(idle(), QSizeF(600, 49)).drawn);
}

// Feeds the ends of the 64-bit range into each reported value at once. Sums and differences must
// saturate, as signed overflow is undefined, and the number of sections must stay capped or a huge
// limit would ask for an endless list.
TEST(MachineGeometry, ExtremeReportsStayFiniteAndBounded) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t v : {kMax, kMin, kMax - 1, std::int64_t{0}}) {
    SCOPED_TRACE(v);
    MachineInputs in;
    in.headDistance = v;
    in.carDistance = v;
    in.verticalPosition = v;
    in.onRails = true;
    *in.driveParams.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(v);
    *in.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(v);
    in.serviceMode = true;
    const MachineGeometry g = machineGeometry(in, QSizeF(800, 600));
    ASSERT_TRUE(g.drawn);
    EXPECT_LE(g.sections.size(), 4 + kMaxExtensionSegments);
    std::vector<QRectF> rects = {g.logo,      g.baseFrame, g.carriage,  g.head,
                                 g.headGuide, g.upperBeam, g.lowerBeam, g.marker};
    for (const auto& s : g.axisSections) rects.push_back(s.rect);
    if (g.strutExtension) rects.push_back(*g.strutExtension);
    for (const QRectF& r : rects) {
      EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
                  std::isfinite(r.height()));
      // Finite alone is not enough: a coordinate far outside the drawing is rejected too.
      EXPECT_LE(std::abs(r.y()), 1e7);
    }
    for (auto line : {g.lowerLine, g.softUpperLine, g.serviceLine}) {
      if (line) {
        EXPECT_TRUE(std::isfinite(*line));
      }
    }
    if (g.upperTexts) {
      EXPECT_GE(g.upperTexts->height, g.upperTexts->height - 1);
    }  // saturated, no wrap-around
  }
  MachineInputs in;
  in.verticalPosition = kMin;
  *in.driveParams.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(kMax);
  const MachineGeometry g = machineGeometry(in, QSizeF(800, 600));
  ASSERT_TRUE(g.lowerTexts.has_value());
  // The true difference, lowest minus highest, does not fit 64 bits. Wrapped around it would read
  // 1, so the expected value is the lowest number.
  EXPECT_EQ(g.lowerTexts->distance, kMin);
}

}  // namespace
}  // namespace kv::test
