/*
 * Builds KvValue nodes whose buffers come from new[], and frees them in release, which goes by the
 * node's kind. A node is copied by plain assignment, so ownership moves by copying it and
 * resetting the source; without the reset two wrappers would free the same memory.
 */
#include "value.h"

#include <cstring>

namespace kvnative {
namespace {

template <class T>
const T* copy_buffer(std::span<const T> data) {
  // An empty list becomes a null pointer with length 0, which delete[] accepts later.
  if (data.empty()) return nullptr;
  T* out = new T[data.size()];
  std::memcpy(out, data.data(), data.size_bytes());
  return out;
}

}  // namespace

Value& Value::operator=(Value&& other) noexcept {
  // Without this test a self-assignment would free the tree and then keep only an empty node.
  if (this != &other) {
    release(v_);
    v_ = other.v_;
    other.v_ = KvValue{};
  }
  return *this;
}

Value Value::int32(std::int32_t v) {
  Value out;
  out.v_.kind = KV_VALUE_INT32;
  out.v_.as.int32 = v;
  return out;
}

Value Value::int64(std::int64_t v) {
  Value out;
  out.v_.kind = KV_VALUE_INT64;
  out.v_.as.int64 = v;
  return out;
}

Value Value::text(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) utf8 = {};
  Value out;
  // The extra byte is a terminator that length leaves out: a text of 3 bytes allocates 4 and
  // reports 3, and an empty text still owns 1.
  char* data = new char[utf8.size() + 1];
  if (!utf8.empty()) std::memcpy(data, utf8.data(), utf8.size());
  data[utf8.size()] = '\0';
  out.v_.kind = KV_VALUE_TEXT;
  out.v_.as.text.data = data;
  out.v_.as.text.length = utf8.size();
  return out;
}

Value Value::array(std::vector<Value> items) {
  Value out;
  KvValue* nodes = items.empty() ? nullptr : new KvValue[items.size()];
  for (std::size_t i = 0; i < items.size(); ++i) {
    nodes[i] = items[i].v_;
    // Clearing the item keeps the vector's destruction from freeing buffers the new array now
    // owns.
    items[i].v_ = KvValue{};
  }
  out.v_.kind = KV_VALUE_ARRAY;
  out.v_.as.array.items = nodes;
  out.v_.as.array.length = items.size();
  return out;
}

Value Value::bytes(std::span<const std::uint8_t> data) {
  Value out;
  out.v_.kind = KV_VALUE_U8_LIST;
  out.v_.as.u8_list.data = copy_buffer(data);
  out.v_.as.u8_list.length = data.size();
  return out;
}

Value Value::u32_list(std::span<const std::uint32_t> data) {
  Value out;
  out.v_.kind = KV_VALUE_U32_LIST;
  out.v_.as.u32_list.data = copy_buffer(data);
  out.v_.as.u32_list.length = data.size();
  return out;
}

Value Value::u64_list(std::span<const std::uint64_t> data) {
  Value out;
  out.v_.kind = KV_VALUE_U64_LIST;
  out.v_.as.u64_list.data = copy_buffer(data);
  out.v_.as.u64_list.length = data.size();
  return out;
}

void Value::release(KvValue& v) {
  switch (v.kind) {
    case KV_VALUE_TEXT:
      delete[] v.as.text.data;
      break;
    case KV_VALUE_ARRAY:
      // Children go first, while the array that holds them still exists.
      for (std::size_t i = 0; i < v.as.array.length; ++i) release(const_cast<KvValue&>(v.as.array.items[i]));
      delete[] v.as.array.items;
      break;
    case KV_VALUE_U8_LIST:
      delete[] v.as.u8_list.data;
      break;
    case KV_VALUE_U32_LIST:
      delete[] v.as.u32_list.data;
      break;
    case KV_VALUE_U64_LIST:
      delete[] v.as.u64_list.data;
      break;
    default:
      break;
  }
  // Releasing the same node again then frees nothing.
  v = KvValue{};
}

}  // namespace kvnative
