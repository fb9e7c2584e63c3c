#pragma once
// The focus ring of widgets that paint themselves: the same 2 px ring the style draws, shown only
// while the window was reached with the keyboard.
#include <QColor>
#include <QRectF>

class QMenu;
class QPainter;
class QPoint;
class QWidget;

namespace kv {

// `widget` has the focus and its window shows the keyboard's focus (moved there with Tab).
bool showsKeyboardFocus(const QWidget* widget);

// A ring colour that reads on `behind`: the theme's focus ring colour, else black or white.
QColor focusRingOn(const QColor& behind);

// Paints the ring along the inside of `r` with corners of `radius`, in `colour`, `width` wide.
void paintFocusRing(QPainter& painter, const QRectF& r, qreal radius, const QColor& colour, qreal width = 2);

// Opens `menu` at `at` (global) with its first enabled entry highlighted, so that the keys act
// from there and the eye sees where they do. Opened from a window that shows the keyboard's
// focus, the menu shows it too: a row drawn by a widget shows its ring.
void popupWithFirstEntry(QMenu* menu, const QPoint& at, const QWidget* opener);

}  // namespace kv
