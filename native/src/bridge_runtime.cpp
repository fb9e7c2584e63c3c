/*
 * Carries work from the exports to background threads and replies back to the application.
 * Submitted tasks wait in one queue that a fixed set of threads empties. The post functions wrap
 * an outcome in an array led by its reply code and hand it to the function the application stored,
 * so that function has to be stored before a reply can arrive. Apart from this, a locked table
 * maps numeric handles to application objects, and the remaining exports free buffers.
 */
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kv_bridge.h"
#include "runtime.h"

namespace {

std::atomic<KvPostFunction> g_post{nullptr};
std::atomic<void*> g_runtime_api{nullptr};

// Stores bare pointers and neither owns nor frees the objects. Counting from 1 keeps 0 free to
// mean no handle, and a deleted handle's number is not given out again by the counter.
struct PersistentTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, void*> objects;
  uintptr_t next = 1;
};

PersistentTable& table() {
  static PersistentTable t;
  return t;
}

// Workers wait on the queue for the rest of the process; the pool is never torn down, so a
// task still running at exit finds its pool intact.
class WorkerPool {
 public:
  // The members are built before this body runs, so the threads can use the queue at once. They
  // are detached and hold `this`, so the pool must outlive them.
  explicit WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i) {
      std::thread([this] { work(); }).detach();
    }
  }

  void submit(std::unique_ptr<kvnative::Task> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::unique_ptr<kvnative::Task> task;
      {
        std::unique_lock lock(mutex_);
        // The predicate covers wake-ups without work and tasks queued before the thread began to
        // wait.
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs outside the lock, so other threads can fetch work meanwhile. Tasks start in queue
      // order but may finish in another. An exception leaving run() would end the process.
      task->run();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::unique_ptr<kvnative::Task>> queue_;
};

// The threads start with the first submitted task.
WorkerPool& pool() {
  static WorkerPool* p = new WorkerPool(kvnative::kPoolThreads);
  return *p;
}

// The first element of every reply; the application reads these numbers.
enum class ReplyCode : std::int32_t { value = 0, error = 1, close = 2, panic = 3 };

kvnative::Value message(ReplyCode code) {
  std::vector<kvnative::Value> items;
  items.push_back(kvnative::Value::int32(static_cast<std::int32_t>(code)));
  return kvnative::Value::array(std::move(items));
}

// A success value v becomes [0, v] and an error text t becomes [1, t]; the overload without a
// value gives [2] for a closed stream.
kvnative::Value message(ReplyCode code, kvnative::Value value) {
  std::vector<kvnative::Value> items;
  items.push_back(kvnative::Value::int32(static_cast<std::int32_t>(code)));
  items.push_back(std::move(value));
  return kvnative::Value::array(std::move(items));
}

}  // namespace

namespace kvnative {

// Loads the pointer once, so the null check and the call use the same function even if another is
// stored in between. Without one the result is false and the message is dropped.
bool post(std::int64_t port, const Value& m) {
  KvPostFunction fn = g_post.load(std::memory_order_acquire);
  return fn != nullptr && fn(port, m.get());
}

// The message is a temporary that lives until post returns, so the receiver must not keep pointers
// into it.
bool post_ok(std::int64_t port, Value value) { return post(port, message(ReplyCode::value, std::move(value))); }
bool post_error(std::int64_t port, std::string_view text) {
  return post(port, message(ReplyCode::error, Value::text(text)));
}
bool post_close(std::int64_t port) { return post(port, message(ReplyCode::close)); }
bool post_abort(std::int64_t port, std::string_view text) {
  return post(port, message(ReplyCode::panic, Value::text(text)));
}

void submit(std::unique_ptr<Task> task) { pool().submit(std::move(task)); }

}  // namespace kvnative

extern "C" {

void kv_bridge_store_post_function(KvPostFunction post) { g_post.store(post, std::memory_order_release); }

intptr_t kv_bridge_init_runtime(void* runtime_api) {
  g_runtime_api.store(runtime_api);
  return 0;
}

// Each call makes a new handle, even for an object already in the table, and each has to be
// deleted separately.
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

// Deleting an unknown handle does nothing.
void kv_bridge_delete_persistent(uintptr_t handle) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.objects.erase(handle);
}

// The length is not needed, since free() works from the pointer alone.
void kv_bridge_free_zero_copy_i8(int8_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_u8(uint8_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_i16(int16_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_u16(uint16_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_i32(int32_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_u32(uint32_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_i64(int64_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_u64(uint64_t* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_f32(float* data, uintptr_t) { std::free(data); }
void kv_bridge_free_zero_copy_f64(double* data, uintptr_t) { std::free(data); }

void free_WireSyncReturn(WireSyncReturn value) { std::free(value); }

}  // extern "C"
