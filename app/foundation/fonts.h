#pragma once
#include <QStringList>

namespace kv {
// Loads Barlow and the two icon fonts from the embedded assets; returns the families loaded.
// Safe to call more than once.
QStringList loadApplicationFonts();
}  // namespace kv
