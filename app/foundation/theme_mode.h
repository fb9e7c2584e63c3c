#pragma once

namespace kv {
// The index is what the settings store keeps under "themeMode".
enum class ThemeMode { system = 0, light = 1, dark = 2 };
}  // namespace kv
