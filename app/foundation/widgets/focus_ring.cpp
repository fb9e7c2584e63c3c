#include "foundation/widgets/focus_ring.h"

#include "foundation/theme.h"

#include <QPainter>
#include <QWidget>

namespace kv {

bool showsKeyboardFocus(const QWidget* widget) {
  return widget != nullptr && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor focusRingOn(const QColor& behind) {
  const QColor ring = focusRingColor(AppTheme::current().colors());
  if (contrastRatio(ring, behind) >= kMinIconContrast) return ring;
  const QColor black(Qt::black), white(Qt::white);
  return contrastRatio(black, behind) >= contrastRatio(white, behind) ? black : white;
}

void paintFocusRing(QPainter& painter, const QRectF& r, qreal radius, const QColor& colour, qreal width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, width));
  painter.setBrush(Qt::NoBrush);
  const qreal half = width / 2;
  painter.drawRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
  painter.restore();
}

}  // namespace kv
