#pragma once
// The clock of the printer link: monotonic, so a change of the wall clock never makes a link look
// stale or fresh. Tests give their own.
#include <chrono>

namespace kv {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::nanoseconds now() const = 0;
};

class SteadyClock : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

// A clock that moves only when told to.
class ManualClock : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override { return now_; }
  void advance(std::chrono::nanoseconds by) { now_ += by; }
  void set(std::chrono::nanoseconds to) { now_ = to; }

 private:
  std::chrono::nanoseconds now_{0};
};

}  // namespace kv
