/*
 * Works out a popup's top-left corner from plain rectangles, preferring below, then above, then
 * the roomier side, and finally shifting it into the area.
 */
#include "foundation/widgets/popup_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv {

QPoint popupPosition(const QRect& anchor, const QSize& popup, const QRect& available, bool rightToLeft) {
  // QRect::right() is the last pixel inside, hence the + 1: an anchor from 100 to 149 and a popup
  // 80 wide give 70.
  int x = rightToLeft ? anchor.right() + 1 - popup.width() : anchor.left();
  x = std::max(available.left(), std::min(x, available.right() + 1 - popup.width()));
  const int below = available.bottom() + 1 - (anchor.bottom() + 1);
  const int above = anchor.top() - available.top();
  int y;
  if (popup.height() <= below) {
    y = anchor.bottom() + 1;
  } else if (popup.height() <= above) {
    y = anchor.top() - popup.height();
  } else {
    y = below >= above ? anchor.bottom() + 1 : anchor.top() - popup.height();
  }
  // The outer max wins for a popup taller than the area, keeping its top visible.
  y = std::max(available.top(), std::min(y, available.bottom() + 1 - popup.height()));
  return {x, y};
}

QRect availableScreenArea(const QWidget* widget) {
  QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace kv
