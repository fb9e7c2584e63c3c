#pragma once
// The engine handle: one engine object inside a reader-writer lock, in a holder with a count of
// references. The handle's address is that of the lock-and-object; a register of live holders
// lets every export refuse an address whose object is gone instead of touching freed memory.
#include <atomic>
#include <cstddef>
#include <shared_mutex>

#include "engine/vintrel.h"

namespace kvnative {

struct LockedVintrel {
  explicit LockedVintrel(vintrel::Vintrel v) : object(std::move(v)) {}
  std::shared_mutex lock;
  // Set when an operation aborted while holding the write lock; never cleared.
  std::atomic<bool> poisoned{false};
  vintrel::Vintrel object;
};

// Creates the holder with one reference; returns the handle address.
const void* create_handle(vintrel::Vintrel object);
// One more reference; null when the address is not a live handle.
const void* share_handle(const void* address);
// One reference less; the object is destroyed with the last. Unknown addresses are ignored.
void drop_handle(const void* address);
// Live engine objects (tests).
std::size_t live_handles();

// The reference a call carries: adopted from the caller and released when this goes.
class HandleRef {
 public:
  HandleRef() = default;
  // Adopts one reference of a live address; a null or dead address gives an empty reference.
  static HandleRef adopt(const void* address);
  ~HandleRef();
  HandleRef(HandleRef&& other) noexcept : address_(other.address_), value_(other.value_) {
    other.address_ = nullptr;
    other.value_ = nullptr;
  }
  HandleRef& operator=(HandleRef&&) = delete;
  HandleRef(const HandleRef&) = delete;

  LockedVintrel* get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  const void* address_ = nullptr;
  LockedVintrel* value_ = nullptr;
};

// The write lock. An operation that aborts (throws) while holding it poisons the lock.
class WriteGuard {
 public:
  explicit WriteGuard(LockedVintrel& locked);
  ~WriteGuard();
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

  // Whether an earlier operation aborted inside.
  bool poisoned() const { return was_poisoned_; }

 private:
  LockedVintrel& locked_;
  int exceptions_;
  bool was_poisoned_;
};

}  // namespace kvnative
