// The task exports: decode the arguments in the calling thread, queue the operation on the
// pool, and post its outcome to the caller's port.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "args.h"
#include "encode.h"
#include "engine/vintrel.h"
#include <korvane_container/file.h>
#include "handle.h"
#include <korvane_container/kv_log.h>
#include "kv_native.h"
#ifdef KV_NATIVE_TESTING
#include "kv_native_testing.h"
#endif
#include "log/engine_log.h"
#include "runtime.h"

namespace kvnative {
namespace {

constexpr const char* kLogTarget = "native::bridge";
constexpr const char* kUseAfterFree = "Use after free.";
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
constexpr const char* kNoMessage = "the operation aborted without a message";

// An abort of an operation: an unexpected condition that stops it.
class OperationAbort : public std::exception {
 public:
  explicit OperationAbort(std::string message, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE())
      : message_(std::move(message)), file_(file), line_(line) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const char* file() const { return file_; }
  unsigned line() const { return line_; }

 private:
  std::string message_;
  const char* file_;
  unsigned line_;
};

// The points an operation passes, numbered as KvTestHookPoint; the library's tests stop or abort
// it there. The release library has no hook: the calls compile to nothing.
enum class Point { Start = 0, Locked = 1, End = 2 };

#ifdef KV_NATIVE_TESTING
struct HookSlot {
  std::atomic<KvTestHook> hook{nullptr};
  std::atomic<void*> context{nullptr};
};
HookSlot g_hook;
std::atomic<std::uint32_t> g_progress_interval_ms{100};

void hook(const char* task, std::int64_t port, Point point) {
  KvTestHook h = g_hook.hook.load();
  if (h == nullptr) return;
  const char* abort = h(task, port, static_cast<int>(point), g_hook.context.load());
  if (abort != nullptr && point != Point::End) throw OperationAbort(abort);
}

std::chrono::milliseconds progress_interval() { return std::chrono::milliseconds(g_progress_interval_ms.load()); }
#else
void hook(const char*, std::int64_t, Point) {}

std::chrono::milliseconds progress_interval() { return std::chrono::milliseconds(100); }
#endif

// Every abort is recorded like the engine log's abort handler records one, then answered.
void report_abort(const char* task, const std::string& message, const char* file, unsigned line) {
  if (kv::log::installed() != nullptr) {
    vintrel::report_panic(vintrel::AbortLocation{file, line, 0}, true);
    kv::log::error(kLogTarget, std::string("task ") + task + " aborted: " + message);
  } else {
    std::fprintf(stderr, "task %s aborted at %s:%u: %s\n", task, file && *file ? file : "<unknown>", line,
                 message.c_str());
  }
}

template <class Body>
void run_frame(std::int64_t port, const char* task, Body& body) {
  try {
    hook(task, port, Point::Start);
    body();
  } catch (const OperationAbort& a) {
    report_abort(task, a.what(), a.file(), a.line());
    post_abort(port, a.what());
  } catch (const std::exception& e) {
    report_abort(task, e.what(), "", 0);
    post_abort(port, e.what());
  } catch (...) {
    report_abort(task, kNoMessage, "", 0);
    post_abort(port, kNoMessage);
  }
  try {
    hook(task, port, Point::End);
  } catch (...) {
  }
}

// Queues the body. The body moves what it holds into the operation, so that the arguments and
// the handle's reference are gone when the operation returns.
template <class Body>
void queue(std::int64_t port, const char* task, Body body) {
  submit_function([port, task, body = std::move(body)]() mutable { run_frame(port, task, body); });
}

// Decodes in the calling thread; an argument that cannot be read aborts the call, answered from
// the pool so the caller's thread never waits for the abort's record.
template <class Decode>
void start(std::int64_t port, const char* task, Decode decode) {
  try {
    queue(port, task, decode());
  } catch (const std::exception& e) {
    queue(port, task, [message = std::string(e.what())] { throw OperationAbort(message); });
  }
}

// Forwards the percentages of one processing run to the port from its own thread.
class ProgressForwarder {
 public:
  explicit ProgressForwarder(std::int64_t port) : port_(port), thread_([this] { run(); }) {}
  ~ProgressForwarder() { finish(); }
  ProgressForwarder(const ProgressForwarder&) = delete;
  ProgressForwarder& operator=(const ProgressForwarder&) = delete;

  void send(std::int32_t percent) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(percent);
    }
    ready_.notify_one();
  }

  // No more percentages; returns when every one sent so far has been posted.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      while (!queue_.empty()) {
        const std::int32_t p = queue_.front();
        queue_.pop_front();
        lock.unlock();
        try {
          post_ok(port_, encode(vintrel::ProgressMessage::percent(p)));
        } catch (...) {
          // A percentage that cannot be posted is lost; the run goes on.
        }
        lock.lock();
      }
      if (closed_) return;
    }
  }

  const std::int64_t port_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::int32_t> queue_;
  bool closed_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

LockedVintrel& require(const HandleRef& ref) {
  if (!ref) throw OperationAbort(kUseAfterFree);
  return *ref.get();
}

vintrel::Thumbnail thumbnail_of(std::pair<std::vector<std::uint8_t>, std::optional<std::vector<std::uint8_t>>> png,
                                std::pair<std::uint64_t, std::uint64_t> size, const vintrel::ImageInfo& info) {
  vintrel::Thumbnail t;
  t.thumbnail_png = std::move(png.first);
  t.thumbnail_white_png = std::move(png.second);
  t.print_size_mm = size;
  t.image_dpi = {info.x_dpi, info.y_dpi};
  return t;
}

void init_op(std::int64_t port) {
  vintrel::setup_logger();
  post_ok(port, Value::null());
}

void get_vintrel_op(std::int64_t port) {
  auto created = vintrel::Vintrel::create();
  if (!created) throw OperationAbort("Failed to create the engine object: " + created.error().diagnostic());
  created.value().set_progress_interval(progress_interval());
  const void* address = create_handle(std::move(created).value());
  // A handle nobody receives would never be dropped.
  if (!post_ok(port, encode_handle(address, sizeof(LockedVintrel)))) drop_handle(address);
}

// Makes the thumbnail (saving the previews when asked) and replies with it and the print size.
void post_thumbnail(std::int64_t port, vintrel::Vintrel& engine, std::uint32_t pixels, bool save) {
  auto png = engine.generate_thumbnail(pixels, save);
  if (!png) {
    post_error(port, png.error().message());
    return;
  }
  const auto size = engine.get_print_size();
  if (!size) {
    post_error(port, "Failed to get print size");
    return;
  }
  post_ok(port, encode(thumbnail_of(std::move(png).value(), *size, engine.image_info())));
}

void load_image_op(std::int64_t port, HandleRef ref, std::string path, std::uint32_t pixels) {
  LockedVintrel& locked = require(ref);
  WriteGuard guard(locked);
  hook("load_image", port, Point::Locked);
  if (guard.poisoned()) {
    post_error(port, std::string("Failed to acquire write lock: ") + kPoisoned);
    return;
  }
  vintrel::Vintrel& engine = locked.object;
  auto loaded = engine.load(std::filesystem::path(path));
  if (!loaded) {
    post_error(port, loaded.error().message());
    return;
  }
  post_thumbnail(port, engine, pixels, true);
}

void generate_thumbnail_op(std::int64_t port, HandleRef ref, std::uint32_t pixels) {
  LockedVintrel& locked = require(ref);
  WriteGuard guard(locked);
  hook("generate_thumbnail", port, Point::Locked);
  if (guard.poisoned()) {
    post_error(port, kPoisoned);
    return;
  }
  vintrel::Vintrel& engine = locked.object;
  post_thumbnail(port, engine, pixels, false);
}

void process_image_op(std::int64_t port, HandleRef ref, vintrel::ProcessImageParams params) {
  ProgressForwarder forwarder(port);
  LockedVintrel& locked = require(ref);
  WriteGuard guard(locked);
  hook("process_image", port, Point::Locked);
  if (guard.poisoned()) {
    forwarder.finish();
    post_ok(port, encode(vintrel::ProgressMessage::failure("Failed to acquire write lock")));
    post_close(port);
    return;
  }
  auto result = locked.object.process_image(params, [&forwarder](std::int32_t p) { forwarder.send(p); });
  // Every percentage reaches the port before the last item and the end of the stream.
  forwarder.finish();
  if (result) {
    post_ok(port, encode(vintrel::ProgressMessage::done(kv::utf8_lossy(result.value()))));
  } else {
    post_ok(port,
            encode(vintrel::ProgressMessage::failure(vintrel::processing_failure_text(result.error().diagnostic()))));
  }
  post_close(port);
}

void read_korvane_op(std::int64_t port, std::string path) {
  auto file = vintrel::KorVaneFile::read(path);
  if (!file) {
    post_error(port, file.error().diagnostic());
    return;
  }
  post_ok(port, encode(file.value()));
}

}  // namespace
}  // namespace kvnative

using namespace kvnative;

extern "C" {

void wire_init(int64_t port) {
  start(port, "init", [port] { return [port] { init_op(port); }; });
}

void wire_get_vintrel(int64_t port) {
  start(port, "get_vintrel", [port] { return [port] { get_vintrel_op(port); }; });
}

void wire_load_image(int64_t port, wire_RwLockVintrel vintrel, wire_uint_8_list* image, uint32_t thumbnail_pixels) {
  start(port, "load_image", [&] {
    HandleRef ref = HandleRef::adopt(vintrel.address);
    std::string path = take_text(image, "image");
    return [port, ref = std::move(ref), path = std::move(path), thumbnail_pixels]() mutable {
      load_image_op(port, std::move(ref), std::move(path), thumbnail_pixels);
    };
  });
}

void wire_generate_thumbnail(int64_t port, wire_RwLockVintrel vintrel, uint32_t thumbnail_pixels) {
  start(port, "generate_thumbnail", [&] {
    HandleRef ref = HandleRef::adopt(vintrel.address);
    return [port, ref = std::move(ref), thumbnail_pixels]() mutable {
      generate_thumbnail_op(port, std::move(ref), thumbnail_pixels);
    };
  });
}

void wire_process_image(int64_t port, wire_RwLockVintrel vintrel, wire_uint_8_list* output_path,
                        wire_IntensityProcessingParameters* intensities, wire_GeneralProcessingParameters* general) {
  start(port, "process_image", [&] {
    HandleRef ref = HandleRef::adopt(vintrel.address);
    vintrel::ProcessImageParams params;
    // Each argument is taken back even when an earlier one is refused.
    std::string problem;
    try {
      params.output_path = take_text(output_path, "output_path");
    } catch (const ArgumentError& e) {
      problem = e.what();
    }
    try {
      params.parameters.intensities = take_intensities(intensities, "intensities");
    } catch (const ArgumentError& e) {
      if (problem.empty()) problem = e.what();
    }
    try {
      params.parameters.general = take_general(general, "general");
    } catch (const ArgumentError& e) {
      if (problem.empty()) problem = e.what();
    }
    if (!problem.empty()) throw ArgumentError(problem);
    return [port, ref = std::move(ref), params = std::move(params)]() mutable {
      process_image_op(port, std::move(ref), std::move(params));
    };
  });
}

void wire_read_korvane(int64_t port, wire_uint_8_list* path) {
  start(port, "read_korvane", [&] {
    std::string text = take_text(path, "path");
    return [port, text = std::move(text)]() mutable { read_korvane_op(port, std::move(text)); };
  });
}

#ifdef KV_NATIVE_TESTING
void kv_native_set_test_hook(KvTestHook hook, void* context) {
  g_hook.context.store(context);
  g_hook.hook.store(hook);
}

size_t kv_native_live_engine_objects(void) { return live_handles(); }

size_t kv_native_outstanding_arguments(void) { return outstanding_allocations(); }

void kv_native_set_progress_interval_ms(uint32_t ms) { g_progress_interval_ms.store(ms); }
#endif

}  // extern "C"
