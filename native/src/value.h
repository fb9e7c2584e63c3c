#pragma once
// Reply values as the library builds them: an owning wrapper around a KvValue tree, freed when
// the wrapper goes (after the post function has returned).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kv_bridge.h"

namespace kvnative {

class Value {
 public:
  Value() = default;  // null
  ~Value() { release(v_); }
  Value(Value&& other) noexcept : v_(other.v_) { other.v_ = KvValue{}; }
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  static Value null() { return Value(); }
  static Value int32(std::int32_t v);
  static Value int64(std::int64_t v);
  // A text holding a zero byte goes across as the empty text.
  static Value text(std::string_view utf8);
  static Value array(std::vector<Value> items);
  static Value bytes(std::span<const std::uint8_t> data);
  static Value u32_list(std::span<const std::uint32_t> data);
  static Value u64_list(std::span<const std::uint64_t> data);

  const KvValue* get() const { return &v_; }

 private:
  static void release(KvValue& v);
  KvValue v_{};
};

// 64-bit unsigned numbers beyond the signed range go across as the largest signed value.
inline std::int64_t saturate_i64(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
}

}  // namespace kvnative
