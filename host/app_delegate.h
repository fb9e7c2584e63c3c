#pragma once
#include <cstdint>
#include <iosfwd>

namespace kv::host {

class AppDelegate {
 public:
  // The XOR of the bridge exports' addresses; referencing them keeps libnative bound, since the
  // application only finds its exports by name at run time.
  static std::int64_t bridgeExportsValue();
  // Prints "dummy_value=<value>" and answers that the application ends with its last window.
  bool applicationShouldTerminateAfterLastWindowClosed(std::ostream& out) const;
};

}  // namespace kv::host
