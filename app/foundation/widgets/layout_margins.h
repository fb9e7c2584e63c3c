#pragma once
// A layout's margins by start and end: a layout keeps its left and right margins where they are
// given, in a right-to-left widget too, so an inset that belongs to the start side would stand at
// the end.
#include <QMargins>

class QLayout;

namespace kv {

// Sets `layout`'s margins with `margins.left()` at the start side and `margins.right()` at the
// end side of the widget the layout is set on, and sets them again whenever that widget's
// direction changes. A margin that belongs to a machine direction stays physical: give it with
// setContentsMargins.
void setStartEndMargins(QLayout* layout, QMargins margins);

// The margins of `layout` read by start and end (left() the start side), as setStartEndMargins
// takes them.
QMargins startEndMargins(const QLayout* layout);

}  // namespace kv
