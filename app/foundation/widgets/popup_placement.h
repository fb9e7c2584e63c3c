#pragma once
// Where a popup that belongs to a control opens: below the control, flush with its start edge,
// or above it when there is no room below; always inside the screen's available area.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kv {

// `anchor` and `available` in global coordinates. A popup taller than both sides goes to the
// side with more room and is kept inside the area (it may then cover the control).
QPoint popupPosition(const QRect& anchor, const QSize& popup, const QRect& available, bool rightToLeft);

// The available area of the screen `widget` is shown on (the primary screen without one).
QRect availableScreenArea(const QWidget* widget);

}  // namespace kv
