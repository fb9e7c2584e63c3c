/*
 * Paints the printer from its reported state and slides it from one layout to the next. build()
 * turns inputs() into a target geometry, keeps what is shown at that moment as the start, and lets
 * the animation run t_ from 0 to 1. shownGeometry() blends the two, both for painting and for
 * placing the child widgets, so the start button travels with the drawn head. Printer and settings
 * changes come in through rebuild() and may animate; a resize calls build() without animation.
 * Numbers in the texts come from the target, so they change at once while the shapes still move.
 */
#include "printing/machine/machine_view.h"

#include "controls/immediate_adjustment_controls.h"
#include "foundation/widgets/label.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/app_icon.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/layout_margins.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/machine/axis.h"
#include "printing/machine/busy_greyscale.h"
#include "printing/machine/glyph_button.h"
#include "printing/machine/vertical_limits.h"

#include <QEvent>

#include <algorithm>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kv {

namespace {

constexpr const char* kStartPositionFirmware = "2.1.18";
constexpr int kStartButtonSize = 32;
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// The drawing is filled with the on-inverse-surface colour, so texts and lines in that colour
// would not show; they take the on-surface colour, as the frame's border does.
QColor textOnDrawing() { return AppTheme::current().colors().onSurface; }

// The parts' pixmaps, read once.
const QPixmap& part(const QString& path) {
  // A path that fails to load is cached as a null pixmap, so it is not read again and the draw
  // helpers test for null. The reference holds only until another path is inserted, since a
  // growing QHash may move its values; use it before asking for the next part.
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.insert(path, QPixmap(path));
  return *it;
}

// Keeps the image's proportions and pins it to the box's top left instead of centring it: a 200 by
// 100 image in a 100 by 100 box is drawn 100 by 50, with the lower half left empty.
void drawContained(QPainter& p, const QString& path, const QRectF& box) {
  const QPixmap& pm = part(path);
  if (pm.isNull() || box.isEmpty()) return;
  QSizeF s = pm.size();
  s.scale(box.size(), Qt::KeepAspectRatio);
  p.drawPixmap(QRectF(box.topLeft(), s), pm, pm.rect());
}

void drawStretched(QPainter& p, const QString& path, const QRectF& box) {
  const QPixmap& pm = part(path);
  if (!pm.isNull() && !box.isEmpty()) p.drawPixmap(box, pm, pm.rect());
}

// The glow goes down first and reaches 1 past each end and 3 above and below, so a 100 by 1 line
// gets a 102 by 7 halo with the solid line on top.
void drawGlowLine(QPainter& p, const QRectF& line, bool active) {
  if (active) {
    QColor glow = kRed;
    glow.setAlphaF(0.35);
    p.fillRect(line.adjusted(-1, -3, 1, 3), glow);
  }
  p.fillRect(line, active ? kRed : kGrey);
}

// The head's marker on the axis: a half disc, red and glowing while the beams are on.
void paintMarker(QPainter& p, const MachineGeometry& g) {
  QPainterPath marker;
  // The arc's ellipse is twice the marker's width and centred on its left edge, so the clockwise
  // sweep from the top draws just the right half. A marker at x 10, 5 wide, uses an ellipse from 5
  // to 15 and fills 10 to 15, with the flat side on the left.
  marker.moveTo(g.marker.topLeft());
  marker.arcTo(QRectF(g.marker.left() - g.marker.width(), g.marker.top(), 2 * g.marker.width(), g.marker.height()), 90,
               -180);
  marker.closeSubpath();
  if (g.beamsActive) {
    QColor glow = kRed;
    glow.setAlphaF(0.35);
    p.fillPath(marker.translated(1, 0), glow);
  }
  p.fillPath(marker, g.beamsActive ? kRed : kGrey);
}

// Starts as a copy of `to`, so whatever is not blended below, such as flags, images and the
// numbers in the limit texts, takes its new value on the first frame. If either side is not drawn
// there is nothing to slide between and the target is used as it is.
MachineGeometry blend(const MachineGeometry& from, const MachineGeometry& to, double t) {
  if (t >= 1.0 || !from.drawn || !to.drawn) return to;
  MachineGeometry g = to;
  g.baseFrame = blendRect(from.baseFrame, to.baseFrame, t);
  g.carriage = blendRect(from.carriage, to.carriage, t);
  g.head = blendRect(from.head, to.head, t);
  g.headGuide = blendRect(from.headGuide, to.headGuide, t);
  g.upperBeam = blendRect(from.upperBeam, to.upperBeam, t);
  g.lowerBeam = blendRect(from.lowerBeam, to.lowerBeam, t);
  g.marker = blendRect(from.marker, to.marker, t);
  g.logo = blendRect(from.logo, to.logo, t);
  if (from.strutExtension && to.strutExtension) {
    g.strutExtension = blendRect(*from.strutExtension, *to.strutExtension, t);
  }
  if (from.rails && to.rails) g.rails = blendRect(*from.rails, *to.rails, t);
  // Sections are paired by index, which makes sense only for equal counts. When the axis gains or
  // loses a section, the new ones stand at their final places at once.
  if (from.axisSections.size() == to.axisSections.size()) {
    for (std::size_t i = 0; i < g.axisSections.size(); ++i) {
      g.axisSections[i].rect = blendRect(from.axisSections[i].rect, to.axisSections[i].rect, t);
    }
  }
  // Going from 10 to 30 at t = 0.25 gives 15. A line present on one side only is not faded or
  // moved: it appears or vanishes with the target.
  const auto mix = [t](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
    if (!a || !b) return b;
    return *a + (*b - *a) * t;
  };
  g.serviceLine = mix(from.serviceLine, to.serviceLine);
  g.lowerLine = mix(from.lowerLine, to.lowerLine);
  g.softUpperLine = mix(from.softUpperLine, to.softUpperLine);
  // Both anchors exist here, so mix() returns a value and can be dereferenced.
  if (from.upperTexts && to.upperTexts) g.upperTexts->anchorY = *mix(from.upperTexts->anchorY, to.upperTexts->anchorY);
  if (from.lowerTexts && to.lowerTexts) g.lowerTexts->anchorY = *mix(from.lowerTexts->anchorY, to.lowerTexts->anchorY);
  return g;
}

}  // namespace

// printer_ is taken from the resolved stores_, not from the argument; this relies on stores_ being
// declared before printer_ in the class.
MachineView::MachineView(PrinterStores stores, QWidget* parent)
    : QWidget(parent), stores_(stores.resolved()), printer_(stores_.printer), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("machineView"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);

  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  // The children are real widgets, not part of the painting, so every step has to move them as
  // well as repaint.
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    t_ = v.toDouble();
    placeChildren();
    update();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    t_ = 1.0;
    placeChildren();
    update();
  });

  // The boxes, not the buttons inside them, are what build() sets busy and placeChildren() moves.
  upper_ = new UpperLimitButton(stores_);
  upperBox_ = new BusyGreyscale(false, upper_, this);
  upperBox_->setObjectName(QStringLiteral("upperLimitBox"));
  lower_ = new LowerLimitButton(stores_);
  lowerBox_ = new BusyGreyscale(false, lower_, this);
  lowerBox_->setObjectName(QStringLiteral("lowerLimitBox"));

  // The rotation of 270 is only a starting value; with a printer, build() sets it from the
  // reported start position.
  start_ = new GlyphButton(glyph::arrowRightAlt, 270, false, kStartButtonSize, this);
  start_->setGlyphPixelSize(kStartButtonSize);
  start_->setObjectName(QStringLiteral("printStartPositionButton"));
  start_->setProperty(kDarkSurfaceProperty, true);  // on the machine's dark drawing
  start_->setToolTip(texts.control_printStartPosition_hint());
  connect(start_, &QToolButton::clicked, this, &MachineView::pressStartPosition);

  tag_ = makeLabel(LabelRole::value, texts.control_printHeadSizeIsClamped(), this, QStringLiteral("notToScaleTag"));
  setRole(tag_, roles::tag);
  tag_->setToolTip(texts.control_printHeadSizeIsClamped_tooltip());

  const ColorScheme& colors = AppTheme::current().colors();
  notice_ = new QFrame(this);
  notice_->setObjectName(QStringLiteral("missingUpperLimitNotice"));
  setRole(notice_, roles::dangerSideNotice);
  auto* shadow = new QGraphicsDropShadowEffect(notice_);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 90));
  notice_->setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(notice_);
  setStartEndMargins(row, {12, 8, 8, 8});
  noticeText_ = makeLabel(LabelRole::body, texts.control_yWarning_title(), notice_);
  setTextPixelSize(noticeText_, 18);
  setTextWeight(noticeText_, QFont::Normal);
  // The theme's own colour on error, by the notice's name: it reads 5.3:1 on the error red.
  row->addWidget(noticeText_, 1);
  noticeInfo_ = new InfoButton(texts.control_yWarning_info_title(), texts.control_yWarning_info(), notice_);
  noticeInfo_->setNavigator(stores_.navigator);
  noticeInfo_->setCloseText(texts.general_close());
  noticeInfo_->setIconColor(colors.onError);
  row->addWidget(noticeInfo_, 0, Qt::AlignVCenter);

  // Without a printer nothing is connected here, and the view is built from default inputs.
  if (printer_) {
    // The positions signal on their own, apart from changed(); one rebuild a frame for all.
    connectCoalesced(printer_, &PrinterModel::changed, this, [this] { rebuild(); })
        ->follow(&printer_->verticalPositionValue(), &ObservableInt64::changed)
        ->follow(&printer_->headDistanceValue(), &ObservableInt64::changed)
        ->follow(&printer_->carDistanceValue(), &ObservableOptionalInt64::changed);
  }
  if (stores_.settings) connect(stores_.settings, &AppSettings::changed, this, &MachineView::rebuild);
  // Has to come last, because build() uses the child widgets created above. The view is not
  // visible yet, so this first layout is taken over without a slide.
  rebuild();
}

// A missing printer leaves its fields at their defaults, and missing settings mean no service
// mode. `compact` depends on the width of the top-level window rather than of this view: 649 is
// compact, 650 is not.
MachineInputs MachineView::inputs() const {
  MachineInputs in;
  if (printer_) {
    in.headDistance = printer_->headDistance();
    in.carDistance = printer_->carDistance();
    in.verticalPosition = printer_->verticalPosition();
    in.mount = printer_->deviceState().printheadmount();
    in.onRails = printer_->deviceState().onrails();
    in.driveParams = printer_->driveParams();
    in.startPosition = printer_->printStartPosition();
  }
  in.serviceMode = stores_.settings && stores_.settings->servixMode();
  in.compact = window()->width() < kCompactBelow;
  return in;
}

// The frame without the height strip and the 1 pixel border. A 400 by 300 view gives a frame of
// 384 by 284 at (8, 8) and a drawing of 358 by 282 at (33, 9). Geometry coordinates start at this
// rectangle's top left, so painting and child placement both add that offset.
QRect MachineView::drawingRect() const {
  const QRect frame = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
  return frame.adjusted(kStripWidth + 1, 1, -1, -1);
}

MachineGeometry MachineView::shownGeometry() const { return blend(from_, target_, t_); }

void MachineView::rebuild() { build(true); }

// The order matters: `next` is compared with the old target, then the shown geometry is saved, and
// only then is the target replaced. The widgets' state follows, and the animation is settled
// before they are placed.
void MachineView::build(bool animate) {
  MachineGeometry next = machineGeometry(inputs(), QSizeF(drawingRect().size()));
  // Only these parts decide whether there is a movement to animate. A change in just the limit
  // lines or texts counts as the same layout and shows without a slide.
  const bool same = built_ && next.drawn == target_.drawn && next.head == target_.head &&
                    next.carriage == target_.carriage && next.baseFrame == target_.baseFrame &&
                    next.upperBeam == target_.upperBeam && next.marker == target_.marker;
  // Must run while target_ and t_ still hold their old values. If the head is halfway from 0 to
  // 100 when a new target of 200 arrives, the next slide starts at 50 and nothing jumps.
  from_ = shownGeometry();
  // The first build counts as a change of the total height.
  animationMs_ = (!built_ || next.M != previousM_) ? kResizedAnimationMs : kAnimationMs;
  // Stored after the comparison above, which needs the old value: a changed M gets the 50 ms
  // slide, otherwise it is 200 ms.
  previousM_ = next.M;
  built_ = true;
  // `next` is moved from here, so the code below reads target_ instead.
  target_ = std::move(next);

  // During an active job both limit boxes are set busy; without a printer neither is.
  const bool active = printer_ && jobActive(printer_->printUpdate());
  upperBox_->setBusy(active);
  lowerBox_->setBusy(active);
  // The start button needs a printer with at least this firmware and a drawn machine, because its
  // place is derived from the head.
  const bool newer = printer_ && printer_->isFirmwareAtLeast(QString::fromLatin1(kStartPositionFirmware));
  start_->setVisible(newer && target_.drawn);
  if (printer_) {
    const auto& position = printer_->settings().printstartposition();
    // Any value other than bottom left, an unset one included, turns the arrow to 90. The colour
    // tells whether the position is the saved one (primary) or a temporary one (red), the same
    // test that decides in pressStartPosition() what a press does.
    start_->setRotation(position.value() == k5::settings::PRINT_START_BOTTOM_LEFT ? 270 : 90);
    start_->setGlyphColor(position.value() == position.savedvalue() ? AppTheme::current().colors().primary : kRed);
  }
  tag_->setVisible(target_.drawn && target_.notToScale);
  notice_->setVisible(target_.drawn && target_.notice);

  // Stopped before t_ is chosen, so that a slide still running cannot overwrite it. A hidden view
  // skips the slide, as nobody would see it.
  animation_->stop();
  if (same || !animate || !isVisible()) {
    t_ = 1.0;
  } else {
    t_ = 0.0;
    animation_->setDuration(animationMs_);
    animation_->start();
  }
  placeChildren();
  update();
}

// Runs on every animation step and after every build. Sizes are adjusted before each move because
// the positions are measured back from the right and bottom edges. The limit boxes, tag and notice
// are placed from the drawing's rectangle alone; only the start button follows the blended
// geometry.
void MachineView::placeChildren() {
  const QRect d = drawingRect();
  const MachineGeometry g = shownGeometry();
  upperBox_->adjustSize();
  lowerBox_->adjustSize();
  upperBox_->move(d.right() - upperBox_->width() - 4, d.top() + 4);
  lowerBox_->move(d.right() - lowerBox_->width() - 4, d.bottom() - lowerBox_->height() - 4);
  tag_->adjustSize();
  tag_->move(d.topLeft());
  if (g.drawn) {
    // On the head, against its right edge.
    start_->move(d.left() + qRound(g.head.right()) - start_->width(),
                 d.top() + qRound(g.head.center().y() - start_->height() / 2.0));
  }
  // The text at most min(W / 3, 300) wide, and no narrower than it needs within that.
  const int noticeWidth = std::max(1, std::min(d.width() / 3, 300));
  // The height of 100000 leaves the wrapped text room for as many lines as it needs, so only the
  // width limits it. A drawing 1200 wide allows 300, one 600 wide allows 200; text that then
  // measures 140 gets a label of 142.
  const QRect textBox = QFontMetrics(noticeText_->font())
                            .boundingRect(QRect(0, 0, noticeWidth, 100000), Qt::TextWordWrap, noticeText_->text());
  noticeText_->setFixedWidth(std::min(noticeWidth, textBox.width() + 2));
  notice_->adjustSize();
  // QRect::right() is left + width - 1, so the extra 1 puts the notice flush against the drawing's
  // right edge.
  notice_->move(d.right() - notice_->width() + 1, d.top() + (d.height() - notice_->height()) / 2);
}

// formatLength() is given millimetres: 1234567 becomes 1234.567. The conversion to double comes
// before the division, which would otherwise drop the fraction. Without settings a default unit
// and an empty locale are used.
QString MachineView::length(std::int64_t micrometres, bool precise) const {
  const Unit unit = stores_.settings ? stores_.settings->effectiveUnit() : Unit{};
  const QString locale = stores_.settings ? stores_.settings->localeText() : QString();
  // Isolated, so that a right-to-left label beside it keeps its sign and unit in place.
  return isolatedNumber(formatLength(unit, locale, static_cast<double>(micrometres) / 1000.0, precise));
}

QString MachineView::maxImageHeightText() const {
  return AppLocalizations::of(this).control_maxImgHeight() + QStringLiteral(" ") +
         length(target_.maxImageHeight, false);
}

// Black is fixed rather than themed because the strip behind the text has a fixed light grey. A
// negative height, which means no room is left for an image, takes the error colour; zero stays
// black.
QColor MachineView::maxImageHeightColor() const {
  return target_.maxImageHeight < 0 ? AppTheme::current().colors().error : QColor(Qt::black);
}

// An empty first string is the sign that no distance is to be shown; limitLine() and paintLimits()
// both test for it and then leave out the gap as well.
std::pair<QString, QString> MachineView::limitParts(const LimitTexts& texts) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto labelled = [&](const QString& label, std::int64_t micrometres) {
    return labelWithColon(label) + u' ' + length(micrometres, false);
  };
  QString distance;
  if (texts.withDistance) distance = labelled(t.control_main_distance(), texts.distance);
  return {distance, labelled(t.control_main_height(), texts.height)};
}

QString MachineView::limitLine(const std::optional<LimitTexts>& texts) const {
  if (!texts) return {};
  const auto [distance, height] = limitParts(*texts);
  return distance.isEmpty() ? height : distance + QStringLiteral("   ") + height;
}

// A cache of one image, rebuilt when the size or the logo colour differs, so the frames of a slide
// with a steady logo size do not recolour it again. The members are mutable because painting is
// const. Each side is capped at 4000, so 5000 by 300 becomes 4000 by 300, and an empty size yields
// a null image that the caller skips.
const QImage& MachineView::watermark(const QSize& size) const {
  const QColor color = appLogoColor();
  if (size != watermarkSize_ || color != watermarkColor_) {
    watermarkSize_ = size;
    watermarkColor_ = color;
    watermark_ = size.isEmpty() ? QImage() : recolouredAppIcon(size.boundedTo(QSize(4000, 4000)), color);
  }
  return watermark_;
}

QString MachineView::upperTextLine() const { return limitLine(target_.upperTexts); }
QString MachineView::lowerTextLine() const { return limitLine(target_.lowerTexts); }

void MachineView::pressStartPosition() {
  // printer_ is a QPointer and turns null if the model is deleted before the view.
  if (!printer_) return;
  const auto& position = printer_->settings().printstartposition();
  if (position.value() == position.savedvalue()) {
    // The service is optional: get() is called only once it is known to be registered, and its
    // function may be unset. In either case the press does nothing.
    const ImmediateAdjustmentControls* adjustments = serviceLocator().isRegistered<ImmediateAdjustmentControls>()
                                                         ? &serviceLocator().get<ImmediateAdjustmentControls>()
                                                         : nullptr;
    if (adjustments && adjustments->openPrintStartPosition) {
      adjustments->openPrintStartPosition(position.value(), stores_, this);
    }
    return;
  }
  // A temporary position: one press switches to the other one for this print.
  const auto other = position.value() == k5::settings::PRINT_START_BOTTOM_LEFT ? k5::settings::PRINT_START_TOP_LEFT
                                                                               : k5::settings::PRINT_START_BOTTOM_LEFT;
  // The button is not changed here. It turns and changes colour in build(), once the model signals
  // a change.
  printer_->sendCommand(
      protocol::makeDeviceMessage({.settingsPrintStartPosition = protocol::makeSetPrintStartPosition(other)}));
}

void MachineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size is no move of the machine: the parts stand at their new places at once.
  build(false);
}

void MachineView::hideEvent(QHideEvent* event) {
  // The animation belongs to the view: hidden, the parts stand at their places.
  animation_->stop();
  // Stopping midway does not emit finished(), so the end state is set by hand.
  t_ = 1.0;
  QWidget::hideEvent(event);
}

bool MachineView::event(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) update();
  return QWidget::event(event);
}

void MachineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const ColorScheme& colors = AppTheme::current().colors();
  // The border is 1 wide and centred on its path; the half pixel inset makes it cover whole pixels
  // instead of blurring over two.
  const QRectF frame = QRectF(rect()).adjusted(kMargin + 0.5, kMargin + 0.5, -kMargin - 0.5, -kMargin - 0.5);
  QPainterPath framePath;
  framePath.addRoundedRect(frame, 8, 8);
  p.fillPath(framePath, colors.onInverseSurface.isValid() ? colors.onInverseSurface : colors.surface);
  // The strip and the machine go over the background, and the border is drawn last so that neither
  // covers it.
  paintHeightStrip(p, frame);
  const MachineGeometry g = shownGeometry();
  if (g.drawn) paintMachine(p, g, drawingRect());
  QPen border(colors.onSurface);
  border.setWidthF(1);
  p.setPen(border);
  p.setBrush(Qt::NoBrush);
  p.drawPath(framePath);
}

// The strip of the maximum image height, read bottom to top.
void MachineView::paintHeightStrip(QPainter& p, const QRectF& frame) const {
  const QRectF strip(frame.left(), frame.top(), kStripWidth, frame.height());
  QPainterPath stripPath;
  stripPath.addRoundedRect(strip, 8, 8);
  // A plain rectangle over the right half squares those corners, leaving only the left ones
  // rounded to match the frame. The winding rule merges the overlap; with the default odd-even
  // rule it would be a hole.
  stripPath.addRect(strip.adjusted(kStripWidth / 2.0, 0, 0, 0));
  stripPath.setFillRule(Qt::WindingFill);
  p.fillPath(stripPath.simplified(), kLightGrey);
  p.save();
  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  const QString text = maxImageHeightText();
  const QFontMetricsF fm(font);
  // Shrinks the text to the strip's length less 8 and never enlarges it: 192 available for 384 of
  // text gives 0.5, and a 14 pixel font becomes 7. The inner max avoids dividing by zero, and the
  // size is kept at 1 or more below, even if the strip is shorter than 8.
  const double fit = std::min(1.0, (strip.height() - 8) / std::max(1.0, fm.horizontalAdvance(text)));
  // The theme's fonts are sized in pixels; pointSizeF() is -1 for them.
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * fit)));
  } else {
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * fit));
  }
  p.setFont(font);
  p.setPen(maxImageHeightColor());
  // With the origin at the strip's centre and the painter turned by 270 degrees, the text
  // rectangle swaps sides: the strip's height is now its width.
  p.translate(strip.center());
  p.rotate(270);
  p.drawText(QRectF(-strip.height() / 2, -kStripWidth / 2.0, strip.height(), kStripWidth), Qt::AlignCenter, text);
  p.restore();
}

// The parts in drawing coordinates, the frame group under or over the head as the geometry says.
void MachineView::paintMachine(QPainter& p, const MachineGeometry& g, const QRect& d) const {
  p.save();
  // The clip is set before the translation because `d` is in the view's coordinates; afterwards it
  // would be shifted by its own offset.
  p.setClipRect(d);
  p.translate(d.topLeft());
  // The group is painted once, either here beneath the beams and head or further down over them.
  // The limits come last in both cases, so their texts and lines stay on top.
  if (!g.groupOverHead) paintFrameGroup(p, g);
  drawGlowLine(p, g.upperBeam, g.beamsActive);
  drawGlowLine(p, g.lowerBeam, g.beamsActive);
  drawStretched(p, QStringLiteral(":/assets/images/parts/K5 - Nur Druckkopf.png"), g.head);
  paintHeadTexts(p, g);
  paintMarker(p, g);
  drawContained(p, QStringLiteral(":/assets/images/parts/K5 - Druckkopf Fuehrung.png"), g.headGuide);
  if (g.groupOverHead) paintFrameGroup(p, g);
  paintLimits(p, g, d);
  p.restore();
}

// The logo and the machine's frame parts, at half opacity.
void MachineView::paintFrameGroup(QPainter& p, const MachineGeometry& g) const {
  p.save();
  // Opacity applies to each drawing call, not to the group as a whole, so where parts overlap the
  // lower one shows through. The save and restore keep it from reaching the head and the limits.
  p.setOpacity(0.5);
  // The faint logo, as AppLogo paints it: 8 in from each edge, in the background colour.
  const QRectF logoBox = g.logo.adjusted(8, 8, -8, -8);
  const QImage& logo = watermark(logoBox.size().toSize());
  if (!logo.isNull()) p.drawImage(logoBox.topLeft(), logo);
  if (g.strutExtension)
    drawContained(p, QStringLiteral(":/assets/images/parts/K5 - Strebe Verlaengerung.png"), *g.strutExtension);
  drawContained(p, QStringLiteral(":/assets/images/parts/K5 - Grundgestell.png"), g.baseFrame);
  for (const MachinePart& section : g.axisSections) drawStretched(p, section.image, section.rect);
  drawContained(p, QStringLiteral(":/assets/images/parts/K5 - Schlitten.png"), g.carriage);
  if (g.rails) drawContained(p, QStringLiteral(":/assets/images/K5 Schienensystem - offen.png"), *g.rails);
  p.restore();
}

// On the head: its height in the centre, its wall distance at the bottom left.
void MachineView::paintHeadTexts(QPainter& p, const MachineGeometry& g) const {
  p.save();
  p.setPen(Qt::white);
  QFont icons = glyphFont(kIconsFontFamily, 16);
  // The shown height is 15000 below X: an X of 1015000 reads as 1000 mm. Both texts on the head
  // ask for the precise format, unlike the limits.
  const QString height = length(target_.X - 15000, true);
  const QString distance = length(printer_ ? printer_->headDistance() : 0, true);
  const QFontMetricsF fm(font());
  // Arrow and number are centred as one: 64 of text plus the 16 of the arrow make 80, so the arrow
  // starts 40 left of the head's centre.
  const double centreWidth = 16 + fm.horizontalAdvance(height);
  const QPointF centre(g.head.center().x() - centreWidth / 2, g.head.center().y());
  p.setFont(icons);
  p.drawText(QRectF(centre.x(), centre.y() - 8, 16, 16), Qt::AlignCenter, glyphText(glyph::arrowUpward));
  p.setFont(font());
  // drawText() at a point takes the baseline, so about half the ascent is added to centre the
  // digits vertically.
  p.drawText(QPointF(centre.x() + 16, centre.y() + fm.ascent() / 2 - 1), height);
  const double left = g.head.left() + 0.12 * g.h;
  // Bottom left, standing on the drawing's row of nozzle squares (its lowest 16 of 100
  // rows) rather than over it.
  constexpr double kNozzleRow = 0.16;
  // For a head drawn 200 high the row stands 32 above its lower edge. The share is taken from the
  // drawn height, so it still fits when the image is stretched.
  const double bottom = g.head.bottom() - kNozzleRow * g.head.height();
  // The arrow points at the wall, which stays on the left in either direction.
  p.setFont(icons);
  p.drawText(QRectF(left, bottom - 16, 16, 16), Qt::AlignCenter, glyphText(glyph::arrowBack));
  p.setFont(font());
  p.drawText(QPointF(left + 18, bottom - 2), distance);
  p.restore();
}

// The limits' texts and lines across the drawing.
void MachineView::paintLimits(QPainter& p, const MachineGeometry& g, const QRect& d) const {
  const QColor ink = textOnDrawing();
  p.setPen(ink);
  const QFontMetricsF fm(font());
  // Height last, then a gap of 48 to the right edge; the distance 24 before the height.
  const auto drawLimit = [&](const LimitTexts& texts, double baseline) {
    auto [first, last] = limitParts(texts);
    // Right to left the distance, read first, stands at the right.
    if (layoutDirection() == Qt::RightToLeft && !first.isEmpty()) std::swap(first, last);
    // In a drawing 600 wide, a last text of 100 starts at 452 and ends 48 before the edge; a first
    // text of 80 then starts at 348, leaving the gap of 24.
    const double x = d.width() - 48.0 - fm.horizontalAdvance(last);
    p.drawText(QPointF(x, baseline), last);
    if (!first.isEmpty()) p.drawText(QPointF(x - 24.0 - fm.horizontalAdvance(first), baseline), first);
  };
  // A head drawn larger than to scale can push a limit's texts past an edge: they stay inside.
  const auto inside = [&](double baseline) {
    // With an ascent of 12, a descent of 4 and a height of 300, the baseline stays between 14 and
    // 294. The inner max keeps the upper bound from falling below the lower one in a very low
    // drawing, which std::clamp does not allow.
    return std::clamp(baseline, fm.ascent() + 2, std::max(fm.ascent() + 2, d.height() - fm.descent() - 2));
  };
  // Taking off the descent lets the upper text stand just above its anchor.
  if (g.upperTexts) drawLimit(*g.upperTexts, inside(g.upperTexts->anchorY - fm.descent()));
  if (g.serviceLine) p.fillRect(QRectF(0, *g.serviceLine, d.width(), 1), ink);
  // The lower text is centred on a line half of g.h below its anchor.
  if (g.lowerTexts) drawLimit(*g.lowerTexts, inside(g.lowerTexts->anchorY + g.h / 2 + fm.ascent() / 2));
  if (g.lowerLine) p.fillRect(QRectF(0, *g.lowerLine, d.width(), 1), ink);
  if (g.softUpperLine) p.fillRect(QRectF(0, *g.softUpperLine, d.width(), 1), ink);
}

}  // namespace kv
