/*
 * Hands out the argument memory that the application fills in, and turns it into engine values
 * when it comes back. The allocation exports enter each new address in one process-wide register.
 * The take functions look an address up there before they read through it, then copy the contents
 * and free the memory. An object is therefore allocated, filled and passed once, because taking it
 * removes its entry. An address the register does not hold under the expected kind is refused and
 * left unread.
 */
#include "args.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include <korvane_container/file.h>

namespace kvnative {
namespace {

enum class Kind { List, U32Box, General, Intensities };

// The register's own record of an allocation, unaffected by what the application later writes into
// the list's fields. Kinds other than List leave the buffer null and the capacity 0.
struct Allocation {
  Kind kind;
  void* buffer = nullptr;  // the list's bytes
  std::size_t capacity = 0;
};

// Maps live addresses to their allocations. One mutex guards the map, so one thread may allocate
// while another takes.
class Register {
 public:
  void add(const void* p, Allocation a) {
    std::lock_guard lock(mutex_);
    entries_[p] = a;
  }
  // Removes and returns the entry when p was handed out as that kind and not yet taken back.
  std::optional<Allocation> take(const void* p, Kind kind) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(p);
    // A wrong kind leaves the entry in place, so the object can still be taken later as what it
    // really is.
    if (it == entries_.end() || it->second.kind != kind) return std::nullopt;
    Allocation a = it->second;
    // The entry goes before the caller frees the memory. In the other order, another thread could
    // be given the same address and register it, and this erase would then remove the new entry.
    entries_.erase(it);
    return a;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, Allocation> entries_;
};

// Allocated on first use and never destroyed, so threads still running while the process exits can
// go on using it.
Register& allocations() {
  static Register* r = new Register;
  return *r;
}

std::string refused(const char* name, const char* why) { return std::string("invalid argument ") + name + ": " + why; }

// Frees a list taken back from the register; returns the entry for reading first.
struct TakenList {
  wire_uint_8_list* list = nullptr;
  std::optional<Allocation> entry;
  // Runs on normal return and on a throw alike. Without an entry the pointer is not ours and stays
  // untouched. The buffer is freed through the entry, not through list->data, which the
  // application could have overwritten.
  ~TakenList() {
    if (entry) {
      std::free(entry->buffer);
      std::free(list);
    }
  }
};

// Null means the optional value is absent and is no problem. A refused box also gives nullopt, but
// sets `problem` unless an earlier one is already there, so the first problem is the one reported.
std::optional<std::uint32_t> take_u32(std::uint32_t* box, const char* name, std::string* problem) {
  if (box == nullptr) return std::nullopt;
  if (!allocations().take(box, Kind::U32Box)) {
    if (problem->empty()) *problem = refused(name, "not a box of this library, or passed before");
    return std::nullopt;
  }
  const std::uint32_t v = *box;
  std::free(box);
  return v;
}

// Turns the ArgumentError of take_text into an entry in `problem`, so that take_general can carry
// on and free its remaining members.
std::optional<std::string> take_optional_text(wire_uint_8_list* list, const char* name, std::string* problem) {
  if (list == nullptr) return std::nullopt;
  try {
    return take_text(list, name);
  } catch (const ArgumentError& e) {
    if (problem->empty()) *problem = e.what();
    return std::nullopt;
  }
}

}  // namespace

std::string take_text(wire_uint_8_list* list, const char* name) {
  if (list == nullptr) throw ArgumentError(refused(name, "null pointer"));
  TakenList taken{list, allocations().take(list, Kind::List)};
  // Must come before the first read of list->length: an unregistered address may point at
  // anything, including a list already freed.
  if (!taken.entry) throw ArgumentError(refused(name, "not a list of this library, or passed before"));
  const std::int32_t length = list->length;
  if (length < 0) throw ArgumentError(refused(name, ("negative length " + std::to_string(length)).c_str()));
  // The application may shorten a list but not lengthen it. With new_uint_8_list_0(5), a length of
  // 3 yields the first three bytes, while 6 is refused.
  if (static_cast<std::size_t>(length) > taken.entry->capacity) {
    throw ArgumentError(refused(name, "length beyond the allocated buffer"));
  }
  if (list->data != taken.entry->buffer) throw ArgumentError(refused(name, "buffer replaced"));
  const auto* bytes = static_cast<const char*>(taken.entry->buffer);
  // The view points into the buffer that `taken` still owns; the returned string is built before
  // the destructor frees it.
  return kv::utf8_lossy(std::string_view(bytes, static_cast<std::size_t>(length)));
}

vintrel::IntensityProcessingParameters take_intensities(wire_IntensityProcessingParameters* record, const char* name) {
  if (record == nullptr) throw ArgumentError(refused(name, "null pointer"));
  if (!allocations().take(record, Kind::Intensities)) {
    throw ArgumentError(refused(name, "not a record of this library, or passed before"));
  }
  // Values go over by position, so the order here has to match the engine's record.
  vintrel::IntensityProcessingParameters p{record->cyan, record->magenta, record->yellow, record->black, record->fifth};
  std::free(record);
  return p;
}

// Takes the record first, then its five pointers, and throws last. If one list is set as both
// rgb_input_profile and cmyk_input_profile, the first take succeeds, the second finds no entry,
// and the error names cmyk_input_profile.
vintrel::GeneralProcessingParameters take_general(wire_GeneralProcessingParameters* record, const char* name) {
  if (record == nullptr) throw ArgumentError(refused(name, "null pointer"));
  if (!allocations().take(record, Kind::General)) {
    throw ArgumentError(refused(name, "not a record of this library, or passed before"));
  }
  // Everything the record points to is taken back before a problem is reported, so nothing of it
  // outlives the call.
  std::string problem;
  vintrel::GeneralProcessingParameters p;
  p.vdpi = record->vdpi;
  p.dpi = record->dpi;
  p.rgb_input_profile = take_optional_text(record->rgb_input_profile, "rgb_input_profile", &problem);
  p.cmyk_input_profile = take_optional_text(record->cmyk_input_profile, "cmyk_input_profile", &problem);
  p.output_profile = take_optional_text(record->output_profile, "output_profile", &problem);
  p.icc_transformation = record->icc_transformation != 0;
  p.no_filter = record->no_filter;
  p.custom_size.first = take_u32(record->custom_width, "custom_width", &problem);
  p.custom_size.second = take_u32(record->custom_height, "custom_height", &problem);
  // Freed only now, because the nested pointers are read from it above.
  std::free(record);
  if (!problem.empty()) throw ArgumentError(problem);
  return p;
}

// A list counts once together with its buffer. A general record with one profile and one width box
// set counts as three.
std::size_t outstanding_allocations() { return allocations().size(); }

}  // namespace kvnative

extern "C" {

wire_GeneralProcessingParameters* new_box_autoadd_general_processing_parameters_0(void) {
  // Zeroed memory leaves the five pointers null, which take_general reads as absent options.
  auto* p = static_cast<wire_GeneralProcessingParameters*>(std::calloc(1, sizeof(wire_GeneralProcessingParameters)));
  if (p != nullptr) kvnative::allocations().add(p, {kvnative::Kind::General});
  return p;
}

wire_IntensityProcessingParameters* new_box_autoadd_intensity_processing_parameters_0(void) {
  auto* p =
      static_cast<wire_IntensityProcessingParameters*>(std::calloc(1, sizeof(wire_IntensityProcessingParameters)));
  if (p != nullptr) kvnative::allocations().add(p, {kvnative::Kind::Intensities});
  return p;
}

uint32_t* new_box_autoadd_u32_0(uint32_t value) {
  auto* p = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t)));
  if (p == nullptr) return nullptr;
  *p = value;
  kvnative::allocations().add(p, {kvnative::Kind::U32Box});
  return p;
}

wire_uint_8_list* new_uint_8_list_0(int32_t length) {
  if (length < 0) return nullptr;
  const std::size_t n = static_cast<std::size_t>(length);
  // Never a null buffer, so an empty list looks like any other.
  void* buffer = std::calloc(n == 0 ? 1 : n, 1);
  if (buffer == nullptr) return nullptr;
  auto* list = static_cast<wire_uint_8_list*>(std::calloc(1, sizeof(wire_uint_8_list)));
  if (list == nullptr) {
    std::free(buffer);
    return nullptr;
  }
  list->data = static_cast<uint8_t*>(buffer);
  list->length = length;
  // Registers the requested size, not the size of the buffer: an empty list has one byte allocated
  // but capacity 0, so a length of 1 is still refused.
  kvnative::allocations().add(list, {kvnative::Kind::List, buffer, n});
  return list;
}

}  // extern "C"

// The records are a wire format shared with the application: sizes and offsets bind both sides.
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");
// 8 bytes of pointer, 4 of length and 4 of padding.
static_assert(sizeof(wire_uint_8_list) == 16);
static_assert(offsetof(wire_uint_8_list, data) == 0);
static_assert(offsetof(wire_uint_8_list, length) == 8);
static_assert(sizeof(wire_RwLockVintrel) == 8);
static_assert(offsetof(wire_RwLockVintrel, address) == 0);
static_assert(sizeof(wire_IntensityProcessingParameters) == 20);
static_assert(offsetof(wire_IntensityProcessingParameters, cyan) == 0);
static_assert(offsetof(wire_IntensityProcessingParameters, magenta) == 4);
static_assert(offsetof(wire_IntensityProcessingParameters, yellow) == 8);
static_assert(offsetof(wire_IntensityProcessingParameters, black) == 12);
static_assert(offsetof(wire_IntensityProcessingParameters, fifth) == 16);
// Two 4-byte resolutions and three pointers fill 32 bytes, the two flags take 32 and 33, padding
// runs to 40, and the two size pointers end at 56.
static_assert(sizeof(wire_GeneralProcessingParameters) == 56);
static_assert(offsetof(wire_GeneralProcessingParameters, vdpi) == 0);
static_assert(offsetof(wire_GeneralProcessingParameters, dpi) == 4);
static_assert(offsetof(wire_GeneralProcessingParameters, rgb_input_profile) == 8);
static_assert(offsetof(wire_GeneralProcessingParameters, cmyk_input_profile) == 16);
static_assert(offsetof(wire_GeneralProcessingParameters, output_profile) == 24);
static_assert(offsetof(wire_GeneralProcessingParameters, icc_transformation) == 32);
static_assert(offsetof(wire_GeneralProcessingParameters, no_filter) == 33);
static_assert(offsetof(wire_GeneralProcessingParameters, custom_width) == 40);
static_assert(offsetof(wire_GeneralProcessingParameters, custom_height) == 48);
