// Printer events through the model and the application's screens, offscreen: the whole app is
// started as the screenshot gallery starts it, and the events a printing printer sends are handed
// to the model one at a time, each followed by a turn of the event loop, as frames from a socket
// arrive.
//
// Two runs:
//  - flood: N events as fast as they are taken; events a second, CPU time and allocations per
//    event;
//  - steady: events at a fixed rate (default 1000 a second) for S seconds; the share of a core
//    taken, how long a click waits to be painted, and how late a 1-second timer falls (the link's
//    keep-alive runs on such a timer on the same event loop).
//
// --paints lists the widgets painted during the steady run, most painted first.
// --idle feeds keep-alive answers only, which change nothing: the cost of the harness itself.
//
//   bench_printer_events [--events N] [--rate R] [--seconds S] [--idle] [--paints]
#include "gallery.h"
#include "support/event_burst.h"

#include "foundation/coalesced_refresh.h"
#include "printer/printer_model.h"
#include "printer/simulation/printer_mock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <vector>

// Every allocation of the process is counted.
namespace {
std::atomic<unsigned long long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A small widget over the window that repaints on a click and notes when the paint came.
class ClickProbe : public QWidget {
 public:
  explicit ClickProbe(QWidget* parent) : QWidget(parent) {
    setGeometry(0, parent->height() - 8, 8, 8);
    setAttribute(Qt::WA_OpaquePaintEvent);
    raise();
    show();
  }
  // Posts a press and a release, as the window system would.
  void click() {
    clickedAt_ = Clock::now();
    waiting_ = true;
    const QPointF at(4, 4);
    QCoreApplication::postEvent(this, new QMouseEvent(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        this, new QMouseEvent(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, {}, Qt::NoModifier));
  }
  std::vector<double> latenciesMs;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    on_ = !on_;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), on_ ? Qt::black : Qt::white);
    if (waiting_) {
      waiting_ = false;
      latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - clickedAt_).count());
    }
  }

 private:
  Clock::time_point clickedAt_;
  bool waiting_ = false;
  bool on_ = false;
};

// Counts the paints of each widget (by class and object name).
class PaintCounter : public QObject {
 public:
  std::map<QString, int> counts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++counts[QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName()];
    }
    return false;
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int events = 5000;
  int rate = 1000;
  double seconds = 5;
  bool idle = false;
  bool paints = false;
  for (int i = 1; i < argc; ++i) {
    idle = idle || std::strcmp(argv[i], "--idle") == 0;
    paints = paints || std::strcmp(argv[i], "--paints") == 0;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--events") == 0) events = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rate") == 0) rate = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(0.5, std::atof(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  kv::gallery::Gallery gallery;
  QString error;
  if (!gallery.start(&error)) {
    std::fprintf(stderr, "the application did not start: %s\n", qPrintable(error));
    return 1;
  }
  // The gallery refreshes screens at once for its pictures; the application folds them.
  kv::CoalescedRefresh::setFolding(true);
  kv::gallery::Scene& scene = gallery.scene();
  kv::PrinterModel& printer = scene.printer();
  QWidget* window = scene.window();
  window->resize(1280, 800);
  scene.advance(0);

  std::vector<k5::DeviceEvent> burst = kv::test::eventBurst(std::max(events, int(rate * seconds) + 8));
  const k5::DeviceEvent firstPrintUpdate = burst[3];
  if (idle) {
    for (auto& event : burst) {
      event.Clear();
      event.mutable_keepalive();
    }
  }
  // The first print update moves the main page to the print progress; taken before measuring.
  printer.handleDeviceEvent(firstPrintUpdate);
  scene.advance(0);
  (void)window->grab();

  // Flood.
  {
    const unsigned long long allocationsBefore = allocations.load();
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < events; ++i) {
      printer.handleDeviceEvent(burst[size_t(i)]);
      QCoreApplication::processEvents();
    }
    // What is still owed to the screens counts too.
    QCoreApplication::processEvents();
    (void)window->grab();
    const double wall = secondsSince(start);
    const double cpu = cpuSeconds() - cpuBefore;
    const double perEvent = double(allocations.load() - allocationsBefore) / events;
    std::printf("flood: %d events in %.3f s: %.0f events/s, %.1f us CPU/event, %.0f allocations/event\n", events, wall,
                events / wall, cpu / events * 1e6, perEvent);
  }

  // Steady rate, with a click every 100 ms and a 1-second timer.
  {
    PaintCounter paintCounter;
    if (paints) app.installEventFilter(&paintCounter);
    ClickProbe probe(window);
    scene.advance(0);
    std::vector<double> timerGapsMs;
    QElapsedTimer sinceTick;
    QTimer keepalive;
    // Precise, so that its lateness is the loop's and not the coarse timers' 5 % slack.
    keepalive.setTimerType(Qt::PreciseTimer);
    keepalive.setInterval(1000);
    QObject::connect(&keepalive, &QTimer::timeout, [&] {
      timerGapsMs.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    const int total = int(rate * seconds);
    int fed = 0;
    const unsigned long long allocationsBefore = allocations.load();
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    auto nextClick = start + std::chrono::milliseconds(50);
    sinceTick.start();
    keepalive.start();
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    // Every event due by now, each on a turn of the loop of its own, as separate frames come.
    std::function<void()> feed = [&] {
      const auto due = std::min(total, int(secondsSince(start) * rate));
      if (fed < due) {
        printer.handleDeviceEvent(burst[size_t(fed)]);
        ++fed;
        if (fed < due) QTimer::singleShot(0, &feeder, feed);
      }
      if (Clock::now() >= nextClick) {
        probe.click();
        nextClick += std::chrono::milliseconds(100);
      }
    };
    QObject::connect(&feeder, &QTimer::timeout, feed);
    feeder.start();
    while (fed < total) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    feeder.stop();
    keepalive.stop();
    const double wall = secondsSince(start);
    const double cpu = cpuSeconds() - cpuBefore;
    double lateMs = 0;
    for (double gap : timerGapsMs) lateMs = std::max(lateMs, gap - 1000);
    std::printf("steady: %d events at %d/s took %.2f s (%.0f events/s): %.0f%% of a core, %.0f allocations/event\n",
                total, rate, wall, total / wall, cpu / wall * 100,
                double(allocations.load() - allocationsBefore) / total);
    std::printf("steady: click to paint: median %.1f ms, 95%% %.1f ms, worst %.1f ms (%zu clicks)\n",
                percentile(probe.latenciesMs, 0.5), percentile(probe.latenciesMs, 0.95),
                percentile(probe.latenciesMs, 1.0), probe.latenciesMs.size());
    std::printf("steady: 1-second timer: %zu ticks, at most %.1f ms late\n", timerGapsMs.size(), lateMs);
    if (paints) {
      app.removeEventFilter(&paintCounter);
      std::vector<std::pair<int, QString>> sorted;
      for (const auto& [name, count] : paintCounter.counts) sorted.emplace_back(count, name);
      std::sort(sorted.rbegin(), sorted.rend());
      for (const auto& [count, name] : sorted) std::printf("  painted %6d  %s\n", count, qPrintable(name));
    }
  }
  return 0;
}
