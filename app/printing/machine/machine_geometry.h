#pragma once
// The drawn machine's layout: one pure function from the printer's reported values and the
// drawing's size to every part's rectangle, line and text anchor. The view paints and animates
// to its result; tests read it. Lengths in micrometres, places in display units.
#include "printer/proto/k5.pb.h"
#include "printer/proto/k5_control.pb.h"
#include "printer/proto/k5_settings.pb.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

inline constexpr double kHeadBoxAspect = 2.7683060109289617;
inline constexpr double kRailLift = 56148.491879350346;
inline constexpr std::int64_t kStrutExtensionFrom = 3000000;
// Wider drawings than this show the limits' distances beside their heights.
inline constexpr double kLimitDistanceWidth = 330;
inline constexpr double kDrawingTop = 48;

struct MachineInputs {
  std::int64_t headDistance = 0;
  std::optional<std::int64_t> carDistance;
  std::int64_t verticalPosition = 0;
  k5::PrintHeadMount mount = k5::NONE;
  bool onRails = false;
  k5::control::DriveParams driveParams;
  k5::settings::PrintStartPosition startPosition = k5::settings::PRINT_START_BOTTOM_LEFT;
  bool serviceMode = false;
  bool compact = false;
};

struct MachinePart {
  QString image;  // resource path
  QRectF rect;
};

// The texts of one limit: anchored at the drawing's right edge, `anchorY` is the bottom of the
// upper limit's texts and the top of the lower limit's head-high box.
struct LimitTexts {
  double anchorY = 0;
  bool withDistance = false;
  std::int64_t distance = 0;
  std::int64_t height = 0;
};

struct MachineGeometry {
  // False when there is no room to draw (height 48 or less, or no width): only the frame shows.
  bool drawn = false;
  QSizeF size;
  double L = 0, h = 0, P = 0, S = 0, U = 0, V = 0, a = 0, c = 0;
  bool notToScale = false;
  std::int64_t M = 0;
  std::int64_t D = 0;
  std::int64_t X = 0;
  std::vector<std::int64_t> sections;
  std::int64_t maxImageHeight = 0;

  // The machine group, drawn at half opacity.
  QRectF logo;
  std::optional<QRectF> strutExtension;
  QRectF baseFrame;
  std::vector<MachinePart> axisSections;
  QRectF carriage;
  std::optional<QRectF> rails;
  bool groupOverHead = false;  // short front mount: the group is drawn after the head

  QRectF upperBeam, lowerBeam;
  bool beamsActive = false;  // red with a glow while the automatic distance control is on
  QRectF head;
  QRectF marker;
  bool markerOnUpperBeam = true;
  QRectF headGuide;

  std::optional<LimitTexts> upperTexts;
  std::optional<LimitTexts> lowerTexts;
  std::optional<double> serviceLine;
  std::optional<double> lowerLine;
  std::optional<double> softUpperLine;
  bool notice = false;
};

// The section images' overlap for a section length; 0 for lengths the axis never uses.
std::int64_t axisSectionOverlap(std::int64_t length);
QString axisSectionImage(std::int64_t length);

MachineGeometry machineGeometry(const MachineInputs& in, const QSizeF& drawing);

// The rectangle between `from` and `to` at `t` (0..1).
QRectF blendRect(const QRectF& from, const QRectF& to, double t);

}  // namespace kv
