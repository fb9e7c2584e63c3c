#pragma once
// The argument records: the allocation exports keep a register of what they handed out, so a
// task export takes back only its own records (each exactly once) and reads no byte beyond what
// was allocated. Decoding copies an argument into the engine's form and frees it.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/records.h"
#include "kv_native.h"

namespace kvnative {

// An argument that cannot be read: the call aborts with this text.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text argument: the list's bytes as UTF-8, every invalid sequence replaced by U+FFFD; the list
// and its buffer are freed, also when it is refused.
std::string take_text(wire_uint_8_list* list, const char* name);

// The records, decoded and freed with everything they point to.
vintrel::IntensityProcessingParameters take_intensities(wire_IntensityProcessingParameters* record, const char* name);
vintrel::GeneralProcessingParameters take_general(wire_GeneralProcessingParameters* record, const char* name);

// How many argument objects are allocated and not yet passed (tests).
std::size_t outstanding_allocations();

}  // namespace kvnative
