#include "foundation/widgets/toggle_switch.h"

#include "foundation/theme.h"
#include "foundation/widgets/focus_ring.h"

#include <QPainter>

namespace kv {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("toggleSwitch"));
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const ColorScheme& c = AppTheme::current().colors();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(trackRect()).adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  QColor trackColor = isChecked() ? c.primary : c.surfaceVariant;
  QColor thumbColor = isChecked() ? c.onPrimary : c.outline.isValid() ? c.outline : c.onSurface;
  if (!isEnabled()) {
    trackColor.setAlphaF(0.12f);
    thumbColor.setAlphaF(0.38f);
  }
  // The set track is the accent, which on the light surface reads 1.5:1: it takes an outline
  // there, so the switch keeps its shape against what lies behind it.
  QPen trackPen(thumbColor, 2);
  if (isChecked()) {
    QColor edge = indicatorColors(c).checked;
    if (!isEnabled()) edge.setAlphaF(0.38f);
    trackPen = contrastRatio(c.primary, c.surface) < kMinIconContrast ? QPen(edge, 2) : QPen(Qt::NoPen);
  }
  p.setPen(trackPen);
  p.setBrush(trackColor);
  p.drawRoundedRect(track, radius, radius);
  const double thumb = isChecked() ? track.height() - 8 : track.height() - 14;
  // "On" lies at the end edge: the left one in a right-to-left window. The window's direction,
  // not the row's: a row that keeps its order left to right in every language (the wall
  // distance's steps, minus to plus) does not turn the switch round.
  const bool atRight = isChecked() != (window()->layoutDirection() == Qt::RightToLeft);
  const double cx = atRight ? track.right() - radius : track.left() + radius;
  p.setPen(Qt::NoPen);
  p.setBrush(thumbColor);
  p.drawEllipse(QPointF(cx, track.center().y()), thumb / 2, thumb / 2);
  if (showsKeyboardFocus(this)) paintFocusRing(p, rect(), rect().height() / 2.0, focusRingOn(c.surface));
}

}  // namespace kv
