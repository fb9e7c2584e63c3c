#include "kv_bridge.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

std::atomic<KvPostFunction> g_post{nullptr};

struct PersistentTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, void*> objects;
  uintptr_t next = 1;
};

PersistentTable& table() {
  static PersistentTable t;
  return t;
}

}  // namespace

namespace kvbridge {
// Used by the exports to post replies; drops the reply while no post function is stored.
bool post(int64_t port, const KvValue* message) {
  KvPostFunction fn = g_post.load(std::memory_order_acquire);
  return fn != nullptr && fn(port, message);
}
}  // namespace kvbridge

extern "C" {

void kv_bridge_store_post_function(KvPostFunction post) { g_post.store(post, std::memory_order_release); }

intptr_t kv_bridge_init_runtime(void*) { return 0; }

uintptr_t kv_bridge_new_persistent(void* object) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t handle = t.next++;
  t.objects.emplace(handle, object);
  return handle;
}

void* kv_bridge_resolve_persistent(uintptr_t handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

void kv_bridge_delete_persistent(uintptr_t handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.objects.erase(handle);
}

void free_WireSyncReturn(WireSyncReturn value) { std::free(value); }

}  // extern "C"
