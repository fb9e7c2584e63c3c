#pragma once
// Time for controls that repeat or measure (a held slider, a retried check): the application
// runs real timers; tests hand in ManualUiTime and move it by hand.
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace kv {

using UiMilliseconds = std::chrono::milliseconds;

// A repeating timer; it never fires after it is stopped or destroyed.
class UiTimer {
 public:
  virtual ~UiTimer() = default;
  virtual void start(UiMilliseconds interval, std::function<void()> tick) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class UiTime {
 public:
  virtual ~UiTime() = default;
  // Monotonic.
  virtual UiMilliseconds now() const = 0;
  virtual std::unique_ptr<UiTimer> createTimer() = 0;
  // Runs `task` once, `delay` from now, through a timer the caller keeps.
  std::unique_ptr<UiTimer> singleShot(UiMilliseconds delay, std::function<void()> task);
};

// QTimer and the steady clock.
UiTime& systemUiTime();
// The given time, else the system's.
inline UiTime& uiTimeOr(UiTime* given) { return given != nullptr ? *given : systemUiTime(); }

// Virtual time: timers fire only when the time is advanced, at their own times and in order.
class ManualUiTime : public UiTime {
 public:
  ManualUiTime();
  ~ManualUiTime() override;
  UiMilliseconds now() const override { return now_; }
  std::unique_ptr<UiTimer> createTimer() override;
  void advance(UiMilliseconds by);
  int activeTimers() const;

 private:
  class Timer;
  friend class Timer;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  UiMilliseconds now_{0};
};

}  // namespace kv
