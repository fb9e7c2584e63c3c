/*
 * Turns engine records into reply trees where a field is known only by its position, so the
 * receiver has to read the items in the order they are pushed here. Each record's items gather in
 * a vector that is moved into Value::array, which takes over their storage. An absent optional
 * still fills its slot with null, so the items after it keep their index.
 */
#include "encode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kvnative {
namespace {

Value pair64(std::int64_t a, std::int64_t b) {
  std::vector<Value> items;
  items.push_back(Value::int64(a));
  items.push_back(Value::int64(b));
  return Value::array(std::move(items));
}

Value optional_text(const std::optional<std::string>& t) { return t ? Value::text(*t) : Value::null(); }

Value optional_bytes(const std::optional<std::vector<std::uint8_t>>& b) { return b ? Value::bytes(*b) : Value::null(); }

}  // namespace

Value encode_handle(const void* address, std::size_t size) {
  // The address crosses as a signed number with the same bits, so one with the top bit set arrives
  // negative and has to be cast back.
  return pair64(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(address)), static_cast<std::int64_t>(size));
}

Value encode(const vintrel::Thumbnail& t) {
  std::vector<Value> items;
  items.push_back(Value::bytes(t.thumbnail_png));
  items.push_back(optional_bytes(t.thumbnail_white_png));
  items.push_back(pair64(saturate_i64(t.print_size_mm.first), saturate_i64(t.print_size_mm.second)));
  items.push_back(pair64(t.image_dpi.first, t.image_dpi.second));
  return Value::array(std::move(items));
}

Value encode(const vintrel::Finished& f) {
  std::vector<Value> items;
  items.push_back(Value::text(f.path));
  return Value::array(std::move(items));
}

Value encode(const vintrel::ProgressMessage& m) {
  std::vector<Value> items;
  // Presence is tested, not the number: 0 percent goes out as 0, not as null.
  items.push_back(m.progress ? Value::int32(*m.progress) : Value::null());
  items.push_back(optional_text(m.message));
  // Nested as a one-item array, so a finished run differs from null even when its path is empty.
  items.push_back(m.finished ? encode(*m.finished) : Value::null());
  return Value::array(std::move(items));
}

Value encode(const vintrel::KorVaneFile& f) {
  std::vector<Value> items;
  items.push_back(Value::text(f.path));
  items.push_back(Value::text(f.filename));
  items.push_back(Value::int64(f.width));
  items.push_back(Value::int64(f.height));
  items.push_back(Value::int64(saturate_i64(f.timestamp)));
  items.push_back(Value::int64(f.x_dpi));
  items.push_back(Value::int64(f.y_dpi));
  items.push_back(optional_text(f.icc_output_profile));
  items.push_back(Value::u32_list(f.color_multiples));
  items.push_back(Value::text(f.engine_version));
  items.push_back(Value::bytes(f.preview_png));
  items.push_back(optional_bytes(f.preview_white_png));
  items.push_back(Value::u64_list(f.ink_droplets_total));
  return Value::array(std::move(items));
}

}  // namespace kvnative
