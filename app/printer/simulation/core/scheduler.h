#pragma once
// Time for the simulated printer: every delay and periodic tick goes through a Scheduler, so the
// application runs it on the event loop and tests run it in virtual time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace kv::sim {

using Milliseconds = std::chrono::milliseconds;

class Scheduler {
 public:
  using TaskId = std::uint64_t;  // 0 is never a task
  using Task = std::function<void()>;

  virtual ~Scheduler() = default;
  // Runs `task` once, `delay` from now. Tasks due at the same time run in the order scheduled.
  virtual TaskId schedule(Milliseconds delay, Task task) = 0;
  // Forgets a task that has not run yet; an unknown or finished id is ignored.
  virtual void cancel(TaskId id) = 0;
};

// Virtual time: nothing runs until the clock is advanced.
class ManualScheduler : public Scheduler {
 public:
  TaskId schedule(Milliseconds delay, Task task) override;
  void cancel(TaskId id) override;

  Milliseconds now() const { return now_; }
  // Moves the clock forward by `duration`, running every task that falls due on the way, at its
  // own time and in order, including tasks scheduled by the tasks that run.
  void advance(Milliseconds duration);
  // Runs what is due now (tasks scheduled with zero delay) without moving the clock.
  void runDue() { advance(Milliseconds(0)); }
  std::size_t pending() const { return tasks_.size(); }

 private:
  // Keyed by (due time, sequence): equal times keep their scheduling order.
  std::map<std::pair<Milliseconds, TaskId>, Task> tasks_;
  Milliseconds now_{0};
  TaskId next_ = 1;
};

// A repeating tick on a Scheduler; stopping it (or destroying it) cancels the next tick.
class PeriodicTimer {
 public:
  explicit PeriodicTimer(Scheduler& scheduler) : scheduler_(&scheduler) {}
  ~PeriodicTimer() { stop(); }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // Starting a running timer restarts it.
  void start(Milliseconds interval, std::function<void()> tick);
  void stop();
  bool running() const { return pending_ != 0; }

 private:
  void arm();

  Scheduler* scheduler_;
  Milliseconds interval_{0};
  std::function<void()> tick_;
  Scheduler::TaskId pending_ = 0;
};

}  // namespace kv::sim
