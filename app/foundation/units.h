#pragma once
// Length units. Stored in the preferences by their index in this order.
namespace kv {

enum class Unit { mm = 0, cm = 1, fractInch = 2, deimalInch = 3 };
inline constexpr int kUnitCount = 4;

}  // namespace kv
