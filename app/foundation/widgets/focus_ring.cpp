/*
 * Decides when a widget that paints itself shows keyboard focus, picks a legible ring colour and
 * strokes the ring, and carries the same keyboard state over to menus it opens.
 */
#include "foundation/widgets/focus_ring.h"

#include "foundation/theme.h"

#include <QAction>
#include <QMenu>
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
  // A pen straddles its path, so the path moves in by half the width: a ring 2 wide runs 1 inside
  // the edge and covers 0 to 2.
  const qreal half = width / 2;
  painter.drawRoundedRect(r.adjusted(half, half, -half, -half), radius, radius);
  painter.restore();
}

void popupWithFirstEntry(QMenu* menu, const QPoint& at, const QWidget* opener) {
  if (menu == nullptr) return;
  const bool keyboard = opener != nullptr && opener->window()->testAttribute(Qt::WA_KeyboardFocusChange);
  menu->popup(at);
  // The menu is a window of its own, and showsKeyboardFocus asks the window of the widget, so the
  // attribute has to be copied.
  if (keyboard) menu->setAttribute(Qt::WA_KeyboardFocusChange);
  for (QAction* action : menu->actions()) {
    // Rules between the entries are actions without a text.
    if (action->isEnabled() && action->isVisible() && !action->isSeparator() && !action->text().isEmpty()) {
      menu->setActiveAction(action);
      break;
    }
  }
}

}  // namespace kv
