/*
 * Keeps virtual time with a map of tasks sorted by due time, and builds a repeating timer from
 * one-shot tasks that each schedule their successor.
 */
#include "printer/simulation/core/scheduler.h"

namespace kv::sim {

Scheduler::TaskId ManualScheduler::schedule(Milliseconds delay, Task task) {
  const TaskId id = next_++;
  const Milliseconds due = now_ + (delay < Milliseconds(0) ? Milliseconds(0) : delay);
  tasks_.emplace(std::make_pair(due, id), std::move(task));
  return id;
}

void ManualScheduler::cancel(TaskId id) {
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->first.second == id) {
      tasks_.erase(it);
      return;
    }
  }
}

void ManualScheduler::advance(Milliseconds duration) {
  const Milliseconds target = now_ + (duration < Milliseconds(0) ? Milliseconds(0) : duration);
  while (!tasks_.empty() && tasks_.begin()->first.first <= target) {
    auto first = tasks_.begin();
    // The clock stops at each due time, so a 100 ms timer under advance(250) ticks at 100 and 200,
    // and the clock ends at 250.
    now_ = first->first.first;
    // Moved out and erased before it runs, so the task may schedule or cancel freely.
    Task task = std::move(first->second);
    tasks_.erase(first);
    task();
  }
  now_ = target;
}

void PeriodicTimer::start(Milliseconds interval, std::function<void()> tick) {
  stop();
  interval_ = interval;
  tick_ = std::move(tick);
  arm();
}

void PeriodicTimer::stop() {
  if (pending_ != 0) scheduler_->cancel(pending_);
  pending_ = 0;
}

void PeriodicTimer::arm() {
  pending_ = scheduler_->schedule(interval_, [this] {
    pending_ = 0;
    // Armed before the tick runs, so a tick that stops the timer stops it for good.
    arm();
    // Copied because a tick that calls start replaces tick_ while it is still running.
    auto tick = tick_;
    tick();
  });
}

}  // namespace kv::sim
