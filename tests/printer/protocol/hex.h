/*
 * Turns spaced hex text into the raw bytes it names, and raw bytes back into spaced uppercase hex.
 */
#pragma once
// Byte strings written as hex ("F8 07 00"), so expected encodings stay independent of the generated code.
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv::test {

inline std::string bytesFromHex(std::string_view hex) {
  std::string bytes;
  // -1 means no first digit is waiting. In "F8" the F waits here as 15, then the 8 completes 15 *
  // 16 + 8 = 248. Spaces are skipped even between two halves.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int nibble = 0;
    if (c >= '0' && c <= '9')
      nibble = c - '0';
    else if (c >= 'a' && c <= 'f')
      nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      nibble = c - 'A' + 10;
    else
      throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = nibble;
    } else {
      bytes += static_cast<char>(high * 16 + nibble);
      high = -1;
    }
  }
  // A digit still waiting lacks its partner, so "F8 0" throws.
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

inline std::string hexFromBytes(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += digits[c >> 4];
    hex += digits[c & 0xF];
  }
  return hex;
}

}  // namespace kv::test
