/*
 * Turns the printer's reported values into drawing coordinates. machineGeometry() first settles
 * the travel and the axis sections in micrometres, with sums that saturate, then derives scale
 * factors from the drawing's size and places the parts with them. Rectangles of the parts pass
 * through box(), which keeps them finite and their sizes from going negative. Nothing is stored
 * between calls, so equal inputs give equal results.
 */
#include "printing/machine/machine_geometry.h"

#include "printer/protocol/vertical_limits.h"
#include "printing/machine/travel_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

using Int = std::int64_t;

// Saturates: overflow needs two operands of one sign, so the sign of b tells which end was passed.
// The largest Int plus 15000 stays the largest Int.
Int add(Int a, Int b) {
  Int r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
  return r;
}
Int sub(Int a, Int b) {
  Int r = 0;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
  return r;
}

// Far beyond any screen, yet small enough for the painter's fixed-point paths.
double bounded(double v) { return std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0.0; }
QRectF box(double x, double y, double w, double h) {
  return QRectF(bounded(x), bounded(y), bounded(std::max(0.0, w)), bounded(std::max(0.0, h)));
}

// The shipped images' proportions (width / height), so that contained images get their boxes.
constexpr double kBaseFrameAspect = 160.0 / 666.0;
constexpr double kStrutAspect = 160.0 / 200.0;
constexpr double kCarriageAspect = 120.0 / 100.0;
constexpr double kGuideAspect = 120.0 / 31.0;
constexpr double kRailsAspect = 400.0 / 56.0;

// No reported position or limit asks for more axis than this.
constexpr Int kTravelCap = kAxisBaseTravel + static_cast<Int>(kMaxExtensionSegments) * 800000;

}  // namespace

std::int64_t axisSectionOverlap(std::int64_t length) {
  switch (length) {
    case 100000:
      return 500;
    case 160000:
      return 0;
    case 200000:
      return 1000;
    case 300000:
    case 400000:
    case 500000:
    case 600000:
    case 700000:
    case 800000:
      return 10000;
    default:
      return 0;
  }
}

QString axisSectionImage(std::int64_t length) {
  return QStringLiteral(":/assets/images/parts/K5 - Achse %1cm.png")
      .arg(std::llround(static_cast<double>(length) / 10000.0));
}

MachineGeometry machineGeometry(const MachineInputs& in, const QSizeF& drawing) {
  MachineGeometry g;
  g.size = drawing;
  const auto upper = protocol::effectiveUpperVerticalLimit(in.driveParams);
  const auto lower = protocol::effectiveLowerVerticalLimit(in.driveParams);
  const auto softUpper = protocol::softUpperVerticalLimit(in.driveParams);
  const bool longMount = in.mount == k5::LONG_FRONT || in.mount == k5::LONG_REAR;

  g.D = in.carDistance ? *in.carDistance : add(in.headDistance, 100000);
  g.X = add(in.verticalPosition, 15000);
  // A position above the upper limit still gets enough axis: 1200000 with a limit of 1000000 gives
  // 1200000. Without a limit, 1000000 stands in.
  const Int travel = std::clamp<Int>(std::max(in.verticalPosition, upper.value_or(1000000)), 0, kTravelCap);
  g.sections = axisExtensionSegments(travel);
  Int sum = 0;
  for (Int s : g.sections) sum = add(sum, s);
  g.M = add(sum, 10000);
  g.maxImageHeight = kv::maxImageHeight(upper, lower, in.startPosition, in.verticalPosition, longMount);
  g.notice = !upper && !in.compact;

  const double W = drawing.width();
  const double L = drawing.height() - kDrawingTop;
  g.L = L;
  // Written as !(L > 0) so that NaN is caught too. A height of 48 gives L = 0 and returns here,
  // with the sections, the notice and the maximum image height already filled in.
  if (!(L > 0) || !(W > 0) || g.M <= 0) return g;
  g.drawn = true;

  const double M = static_cast<double>(g.M);
  const double D = static_cast<double>(g.D);
  const double X = static_cast<double>(g.X);
  // With M 2350000 and L 800 the head is 80 high and U is 1, true to scale. With L 400 it would be
  // 40, is raised to 60, and U becomes 1.5: the head is then drawn half as large again as its true
  // scale.
  g.h = std::clamp(std::clamp(235000.0 / M, 0.0, 1.0) * L, 60.0, 200.0);
  g.notToScale = g.h == 60.0 || g.h == 200.0;
  g.P = L / M;
  g.S = g.h / g.P;
  g.U = g.S / 235000.0;
  g.V = g.P * g.U;
  g.a = in.onRails ? kRailLift * g.P : 0.0;
  // Shifts an off-scale head in height; zero when U is 1. With U 1.5 and X 235000 it is -117500:
  // the head's top goes to 352500 and its bottom, 352500 lower, stays on the ground.
  g.c = 235000.0 * (1.0 - g.U) * (M + 235000.0 - X) / M;
  const double P = g.P, U = g.U, V = g.V, a = g.a, h = g.h;
  // The drawing proper starts 48 below the top: room for the upper limit's texts and button.
  const double groundY = kDrawingTop + L;
  const auto yOf = [&](double z) { return groundY - z * P - a; };

  g.logo = box(0, -a, W, drawing.height());
  if (g.M > kStrutExtensionFrom) {
    const double w = 400000.0 * P;
    g.strutExtension = box((D + 113000.0 + 90000.0 / U) * V, yOf(2930000.0), w, w / kStrutAspect);
  }
  const double frameHeight = 1665000.0 * P;
  g.baseFrame = box((D + 110000.0) * V, yOf(1665000.0), frameHeight * kBaseFrameAspect, frameHeight);
  double top = 1660000.0;
  // The first four sections get no image of their own; the others stack from 1660000, just under
  // the base frame's top. If the first of them is 200000 long, with overlap 1000, it is drawn from
  // 1861000 down to 1660000 and so reaches 1000 into the next one.
  for (std::size_t i = 4; i < g.sections.size(); ++i) {
    const Int m = g.sections[i];
    const double o = static_cast<double>(axisSectionOverlap(m));
    top += static_cast<double>(m);
    g.axisSections.push_back({axisSectionImage(m), box((D + 113000.0 + 81000.0 / U) * V, yOf(top + o), 61000.0 * P,
                                                       (static_cast<double>(m) + o) * P)});
  }
  const double carriageHeight = 100000.0 * P;
  g.carriage = box((D + 110000.0) * V, yOf(X), carriageHeight * kCarriageAspect, carriageHeight);
  if (in.onRails) g.rails = box((D + 120000.0) * V, groundY - a, a * kRailsAspect, a);
  g.groupOverHead = in.mount == k5::SHORT_FRONT;

  g.head = box(static_cast<double>(in.headDistance) * P, yOf(X - g.c), h * kHeadBoxAspect, h);
  g.beamsActive = in.driveParams.autodistctrlsetting();
  g.upperBeam = box(0, g.head.top() + 0.07 * h, (D + 60000.0) * V, 1);
  g.lowerBeam = box(0, g.head.top() + 0.93 * h, (D + 46000.0 / U) * V, 1);
  g.markerOnUpperBeam = in.startPosition != k5::settings::PRINT_START_TOP_LEFT;
  const double markerY = g.markerOnUpperBeam ? g.upperBeam.center().y() : g.lowerBeam.center().y();
  g.marker = box(0, markerY - 6, 6, 12);
  g.headGuide = box((D + 46000.0) * V, g.head.top(), 0.31 * h * kGuideAspect, 0.31 * h);

  const bool distances = W > kLimitDistanceWidth;
  // With a limit of 1000000 and the position at 900000, the distance is 100000 and the height
  // 1020000. The distance turns negative once the position is above the limit.
  if (upper) {
    g.upperTexts = LimitTexts{bounded(yOf(static_cast<double>(add(*upper, 15000)))), distances,
                              sub(*upper, in.verticalPosition), add(*upper, 20000)};
  }
  if (in.serviceMode) g.serviceLine = bounded(yOf(M));
  if (lower) {
    const double boxTop = bounded(yOf(static_cast<double>(add(*lower, 15000))));
    g.lowerTexts = LimitTexts{boxTop, distances, sub(in.verticalPosition, *lower), sub(*lower, 220000)};
    g.lowerLine = bounded(boxTop + h);
  }
  if (softUpper) g.softUpperLine = bounded(yOf(static_cast<double>(add(*softUpper, 15000))));
  return g;
}

// t is not clamped: values outside 0..1 run past the two rectangles.
QRectF blendRect(const QRectF& from, const QRectF& to, double t) {
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                mix(from.height(), to.height()));
}

}  // namespace kv
