#pragma once
// The reply values of the engine's records, as arrays of their fields in order.
#include <cstddef>

#include "engine/records.h"
#include "value.h"

namespace kvnative {

Value encode_handle(const void* address, std::size_t size);
Value encode(const vintrel::Thumbnail& t);
Value encode(const vintrel::ProgressMessage& m);
Value encode(const vintrel::Finished& f);
Value encode(const vintrel::KorVaneFile& f);

}  // namespace kvnative
