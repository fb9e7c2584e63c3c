#pragma once
// The focus ring of widgets that paint themselves: the same 2 px ring the style draws, shown only
// while the window was reached with the keyboard.
#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace kv {

// `widget` has the focus and its window shows the keyboard's focus (moved there with Tab).
bool showsKeyboardFocus(const QWidget* widget);

// A ring colour that reads on `behind`: the theme's focus ring colour, else black or white.
QColor focusRingOn(const QColor& behind);

// Paints the ring along the inside of `r` with corners of `radius`, in `colour`, `width` wide.
void paintFocusRing(QPainter& painter, const QRectF& r, qreal radius, const QColor& colour, qreal width = 2);

}  // namespace kv
