#pragma once
#include <QFont>
#include <QStringList>

namespace kv {
// Loads Barlow (every shipped weight) and the two icon fonts from the embedded assets; returns
// the families loaded. Safe to call more than once.
QStringList loadApplicationFonts();

// The families tried after the theme's own, in order, for the scripts Barlow lacks (Arabic,
// Hebrew, Japanese, Korean): the Noto faces scripts/deps installs, where present. Noto Sans leads
// so that a light weight never ends in a far lighter face of some other fallback.
QStringList fallbackFamilies();

// A font of `family` (empty: the platform's sans-serif face) followed by the fallbacks.
QFont appFont(const QString& family);
}  // namespace kv
