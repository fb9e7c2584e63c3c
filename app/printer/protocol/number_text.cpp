/*
 * Formats at the value's own width, so the float 0.1f comes out as "0.1" and not as
 * "0.10000000149011612", which is the same number written as a double.
 */
#include "printer/protocol/number_text.h"

#include <charconv>
#include <cmath>

namespace kv::protocol {

namespace {

template <typename F>
std::string shortest(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string realText(double value) { return shortest(value); }

std::string realText(float value) { return shortest(value); }

}  // namespace kv::protocol
