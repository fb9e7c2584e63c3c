/*
 * Runs each delayed task from its own single-shot Qt timer, held in a map under the task's id.
 * Firing and cancelling both remove the map entry, so whichever comes first decides whether the
 * task runs.
 */
#include "printer/simulation/qt_scheduler.h"

#include "foundation/crash_handlers.h"

#include <algorithm>

namespace kv {

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_) delete timer;
  timers_.clear();
}

sim::Scheduler::TaskId QtScheduler::schedule(sim::Milliseconds delay, Task task) {
  const TaskId id = next_++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, this, [this, id, task = std::move(task)] {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // The timer is still emitting its signal here, so its deletion has to wait for the event loop.
    found->second->deleteLater();
    timers_.erase(found);
    // A task may end this scheduler's owner; it runs from its own copy.
    const Task run = task;
    runGuarded(run);
  });
  timers_.emplace(id, timer);
  // Keeps the value within int: -5 starts at 0, and two days are cut to 86,400,000 ms.
  timer->start(delay.count() < 0 ? 0 : static_cast<int>(std::min<qint64>(delay.count(), 24LL * 3600 * 1000)));
  return id;
}

void QtScheduler::cancel(TaskId id) {
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  found->second->stop();
  found->second->deleteLater();
  timers_.erase(found);
}

}  // namespace kv
