#pragma once
// The simulated printer's time on the event loop of the thread that owns the scheduler.
// Header-only, so that programs outside the application (the fake printer) can use it too.
#include "printer/simulation/core/scheduler.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <unordered_map>

namespace kv {

class QtScheduler : public QObject, public sim::Scheduler {
 public:
  // Receives what a task throws; empty: the exception is dropped.
  using ErrorHandler = std::function<void(std::exception_ptr)>;

  explicit QtScheduler(ErrorHandler onError = {}, QObject* parent = nullptr)
      : QObject(parent), onError_(std::move(onError)) {}
  ~QtScheduler() override {
    for (auto& [id, timer] : timers_) delete timer;
  }

  // Precise timers, so that equal delays keep their order.
  TaskId schedule(sim::Milliseconds delay, Task task) override {
    const TaskId id = next_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
      const auto found = timers_.find(id);
      if (found == timers_.end()) return;
      found->second->deleteLater();
      timers_.erase(found);
      // A task may end this scheduler's owner; it runs from its own copy and touches nothing after.
      const Task run = task;
      const ErrorHandler onError = onError_;
      try {
        run();
      } catch (...) {
        if (onError) onError(std::current_exception());
      }
    });
    timers_.emplace(id, timer);
    constexpr qint64 kLongest = 24LL * 3600 * 1000;
    timer->start(static_cast<int>(std::clamp<qint64>(delay.count(), 0, kLongest)));
    return id;
  }

  void cancel(TaskId id) override {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
  }

 private:
  ErrorHandler onError_;
  std::unordered_map<TaskId, QTimer*> timers_;
  TaskId next_ = 1;
};

}  // namespace kv
