/*
 * Folds the addresses of five bridge functions into one number, which the close handler writes to
 * the stream it is given before it answers true.
 */
#include "app_delegate.h"

#include "kv_bridge.h"

#include <ostream>

namespace kv::host {

std::int64_t AppDelegate::bridgeExportsValue() {
  const auto address = [](auto fn) { return reinterpret_cast<std::uintptr_t>(fn); };
  const std::uintptr_t value = address(&free_WireSyncReturn) ^ address(&kv_bridge_store_post_function) ^
                               address(&kv_bridge_new_persistent) ^ address(&kv_bridge_resolve_persistent) ^
                               address(&kv_bridge_delete_persistent);
  // The bits stay the same; an address mix with the top bit set prints as negative.
  return static_cast<std::int64_t>(value);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(std::ostream& out) const {
  out << "dummy_value=" << bridgeExportsValue() << '\n';
  out.flush();
  return true;
}

}  // namespace kv::host
