#pragma once
// The simulated printer's time on the event loop of the thread that owns it.
#include "printer/simulation/core/scheduler.h"

#include <QObject>
#include <QTimer>

#include <unordered_map>

namespace kv {

class QtScheduler : public QObject, public sim::Scheduler {
 public:
  explicit QtScheduler(QObject* parent = nullptr) : QObject(parent) {}
  ~QtScheduler() override;

  // Precise timers, so that equal delays keep their order; an exception a task throws is logged
  // as an uncaught asynchronous error.
  TaskId schedule(sim::Milliseconds delay, Task task) override;
  void cancel(TaskId id) override;

 private:
  std::unordered_map<TaskId, QTimer*> timers_;
  TaskId next_ = 1;
};

}  // namespace kv
