#pragma once
// The library's side of the bridge runtime: posting replies, and the worker pool the task
// exports queue their operations on.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "value.h"

namespace kvnative {

// Posts one message to a port; false when no post function is stored or it refused.
bool post(std::int64_t port, const Value& message);

// The reply messages.
bool post_ok(std::int64_t port, Value value);
bool post_error(std::int64_t port, std::string_view text);
bool post_close(std::int64_t port);
bool post_abort(std::int64_t port, std::string_view text);

// One queued operation.
class Task {
 public:
  virtual ~Task() = default;
  virtual void run() = 0;
};

template <class F>
class FunctionTask final : public Task {
 public:
  explicit FunctionTask(F f) : f_(std::move(f)) {}
  void run() override { f_(); }

 private:
  F f_;
};

// The pool of 4 threads, started on first use and kept for the rest of the process. Tasks
// start in the order queued; up to 4 run at once. A task must not let an exception escape.
void submit(std::unique_ptr<Task> task);

template <class F>
void submit_function(F f) {
  submit(std::make_unique<FunctionTask<F>>(std::move(f)));
}

inline constexpr int kPoolThreads = 4;

}  // namespace kvnative
