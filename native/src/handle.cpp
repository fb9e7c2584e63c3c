/*
 * Keeps live engine objects in a register keyed by address, with a count of references to each. An
 * address passed in serves only as a lookup key; the object is reached through the holder the
 * register stores. The register's mutex covers the map and the counts, while WriteGuard locks the
 * engine object itself.
 */
#include "handle.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kv_native.h"

namespace kvnative {
namespace {

struct Holder {
  explicit Holder(vintrel::Vintrel v) : value(std::move(v)) {}
  std::size_t references = 1;  // guarded by the register's mutex
  LockedVintrel value;
};

class HandleRegister {
 public:
  const void* add(std::unique_ptr<Holder> h) {
    std::lock_guard lock(mutex_);
    const void* address = &h->value;
    live_.emplace(address, h.release());
    return address;
  }
  const void* share(const void* address) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(address);
    if (it == live_.end()) return nullptr;
    if (it->second->references == std::numeric_limits<std::size_t>::max()) {
      // As good as a leak of the object; no count can be trusted any more.
      std::fputs("engine handle reference count overflow\n", stderr);
      std::abort();
    }
    ++it->second->references;
    return address;
  }
  LockedVintrel* find(const void* address) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(address);
    return it == live_.end() ? nullptr : &it->second->value;
  }
  void drop(const void* address) {
    std::unique_ptr<Holder> gone;
    {
      std::lock_guard lock(mutex_);
      auto it = live_.find(address);
      if (it == live_.end()) return;
      // With two references the first drop leaves 1 and returns. The second reaches 0 and erases
      // the entry under the same lock, so no share or find can pick up an object about to go.
      if (--it->second->references > 0) return;
      gone.reset(it->second);
      live_.erase(it);
    }
    // The object goes outside the register's lock.
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const void*, Holder*> live_;
};

HandleRegister& handles() {
  // Never deleted, so a handle dropped during static destruction still finds the register and its
  // mutex.
  static HandleRegister* r = new HandleRegister;
  return *r;
}

}  // namespace

const void* create_handle(vintrel::Vintrel object) {
  return handles().add(std::make_unique<Holder>(std::move(object)));
}

const void* share_handle(const void* address) { return address == nullptr ? nullptr : handles().share(address); }

void drop_handle(const void* address) {
  if (address != nullptr) handles().drop(address);
}

std::size_t live_handles() { return handles().size(); }

HandleRef HandleRef::adopt(const void* address) {
  HandleRef ref;
  if (address == nullptr) return ref;
  // find adds no reference: the pointer stays valid because the caller's own reference now belongs
  // to this object. A caller that wants to keep its handle has to share it before the call.
  LockedVintrel* value = handles().find(address);
  if (value == nullptr) return ref;
  ref.address_ = address;
  ref.value_ = value;
  return ref;
}

HandleRef::~HandleRef() {
  if (address_ != nullptr) drop_handle(address_);
}

WriteGuard::WriteGuard(LockedVintrel& locked) : locked_(locked), exceptions_(std::uncaught_exceptions()) {
  locked_.lock.lock();
  // Read under the lock, so a flag set by the previous holder is seen.
  was_poisoned_ = locked_.poisoned.load();
}

WriteGuard::~WriteGuard() {
  // Comparing counts singles out an exception that began under this guard: 0 before and 1 now
  // poisons, 1 before and 1 now does not.
  if (std::uncaught_exceptions() > exceptions_) locked_.poisoned.store(true);
  locked_.lock.unlock();
}

}  // namespace kvnative

extern "C" {

wire_RwLockVintrel new_RwLockVintrel(void) { return wire_RwLockVintrel{nullptr}; }

const void* share_opaque_RwLockVintrel(const void* address) { return kvnative::share_handle(address); }

void drop_opaque_RwLockVintrel(const void* address) { kvnative::drop_handle(address); }

}  // extern "C"
