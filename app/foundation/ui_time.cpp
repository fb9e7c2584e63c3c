/*
 * Supplies UI timers from two interchangeable clocks: one backed by QTimer and the steady clock,
 * one moved by hand. One-shot timers are built on the repeating interface, so they work with
 * either. Manual timers and their clock share a registry that outlives whichever goes first;
 * advancing the clock picks due timers from it one at a time.
 */
#include "foundation/ui_time.h"

#include <QTimer>

#include <algorithm>
#include <set>
#include <vector>

namespace kv {

namespace {

class QtUiTimer : public UiTimer {
 public:
  QtUiTimer() { timer_.setTimerType(Qt::PreciseTimer); }
  void start(UiMilliseconds interval, std::function<void()> tick) override {
    // Without this, a restarted timer would run its old tick along with the new one.
    QObject::disconnect(connection_);
    connection_ = QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
    // QTimer takes an int here, so the interval is held between 0 and 86,400,000 ms (one day),
    // which fits.
    timer_.start(static_cast<int>(std::clamp<long long>(interval.count(), 0, 24LL * 3600 * 1000)));
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

class SystemUiTime : public UiTime {
 public:
  UiMilliseconds now() const override {
    return std::chrono::duration_cast<UiMilliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  std::unique_ptr<UiTimer> createTimer() override { return std::make_unique<QtUiTimer>(); }
};

// Stops itself after the first tick.
class OneShot {
 public:
  static void arm(UiTimer& timer, UiMilliseconds delay, std::function<void()> task) {
    timer.start(delay, [&timer, task = std::move(task)] {
      // Stopping first lets the task start the timer again without that start being cancelled. The
      // timer is captured by reference.
      timer.stop();
      task();
    });
  }
};

}  // namespace

// Destroying the returned timer before the delay has passed cancels the task.
std::unique_ptr<UiTimer> UiTime::singleShot(UiMilliseconds delay, std::function<void()> task) {
  auto timer = createTimer();
  OneShot::arm(*timer, delay, std::move(task));
  return timer;
}

UiTime& systemUiTime() {
  static SystemUiTime time;
  return time;
}

// Timers register while they exist; advancing fires them by due time, then creation order.
struct ManualUiTime::Shared {
  std::set<Timer*> timers;
  // Null once the clock is destroyed; a surviving timer then counts from 0.
  const ManualUiTime* owner = nullptr;
};

class ManualUiTime::Timer : public UiTimer {
 public:
  Timer(std::shared_ptr<Shared> shared, std::uint64_t order) : shared_(std::move(shared)), order_(order) {
    shared_->timers.insert(this);
  }
  ~Timer() override { shared_->timers.erase(this); }
  void start(UiMilliseconds interval, std::function<void()> tick) override {
    // At least 1 ms, since a zero interval would stay due forever and advance() would not end.
    interval_ = std::max(interval, UiMilliseconds(1));
    tick_ = std::make_shared<std::function<void()>>(std::move(tick));
    due_ = (shared_->owner ? shared_->owner->now() : UiMilliseconds(0)) + interval_;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }

  std::shared_ptr<Shared> shared_;
  std::uint64_t order_;
  UiMilliseconds interval_{1};
  UiMilliseconds due_{0};
  std::shared_ptr<std::function<void()>> tick_;
  bool active_ = false;
};

ManualUiTime::ManualUiTime() : shared_(std::make_shared<Shared>()) { shared_->owner = this; }

ManualUiTime::~ManualUiTime() { shared_->owner = nullptr; }

std::unique_ptr<UiTimer> ManualUiTime::createTimer() {
  // Orders timers due together by creation, as the set sorts by address.
  static std::uint64_t next = 0;
  return std::make_unique<Timer>(shared_, ++next);
}

int ManualUiTime::activeTimers() const {
  return static_cast<int>(
      std::count_if(shared_->timers.begin(), shared_->timers.end(), [](const Timer* t) { return t->active_; }));
}

// Searches afresh after each tick, because a tick may create, stop or destroy timers. With a 10 ms
// timer started at 0, advance(25) fires at 10 and 20, then leaves the clock at 25 and the timer
// due at 30.
void ManualUiTime::advance(UiMilliseconds by) {
  const UiMilliseconds end = now_ + by;
  for (;;) {
    Timer* next = nullptr;
    for (Timer* t : shared_->timers) {
      if (!t->active_ || t->due_ > end) continue;
      if (next == nullptr || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)) next = t;
    }
    if (next == nullptr) break;
    now_ = std::max(now_, next->due_);
    // Rescheduled before the tick runs, so a start() or stop() inside the tick has the last word.
    next->due_ = now_ + next->interval_;
    // The tick may destroy its own timer; it runs from its own copy.
    const auto tick = next->tick_;
    if (tick && *tick) (*tick)();
  }
  now_ = end;
}

}  // namespace kv
