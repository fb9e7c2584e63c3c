#pragma once
// The main page's floating button (print, pause) sits in the bottom trailing corner of the step
// pages; a page shown under it keeps that corner free of its own controls.

namespace kv {

inline constexpr int kFloatingButtonSize = 56;
// From the page's bottom and trailing edges.
inline constexpr int kFloatingButtonMargin = 16;
// The height from the page's bottom edge to the button's top edge.
inline constexpr int kFloatingButtonReach = kFloatingButtonSize + kFloatingButtonMargin;

}  // namespace kv
