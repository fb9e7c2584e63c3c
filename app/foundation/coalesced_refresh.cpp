#include "foundation/coalesced_refresh.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// The coalescers with a refresh outstanding, oldest request first.
std::vector<QPointer<CoalescedRefresh>>& pendingList() {
  static std::vector<QPointer<CoalescedRefresh>> list;
  return list;
}

void forget(const CoalescedRefresh* coalesced) {
  auto& list = pendingList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [coalesced](const QPointer<CoalescedRefresh>& p) { return p.isNull() || p == coalesced; }),
             list.end());
}

// One frame for all screens: every refresh owed runs at the same tick, so that the window
// paints once for all of them.
struct Frame {
  QPointer<QTimer> timer;
  std::chrono::steady_clock::time_point lastRun{};
};

bool folding = true;

Frame& frame() {
  static Frame f;
  return f;
}

void scheduleFrame() {
  Frame& f = frame();
  if (!f.timer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // no event loop: runs only at flushAll()
    f.timer = new QTimer(app);
    f.timer->setSingleShot(true);
    QObject::connect(f.timer, &QTimer::timeout, app, [] { CoalescedRefresh::flushAll(); });
  }
  if (f.timer->isActive()) return;
  const auto sinceLast = std::chrono::steady_clock::now() - f.lastRun;
  const auto wait = sinceLast >= CoalescedRefresh::kFrame
                        ? std::chrono::milliseconds(0)
                        : std::chrono::ceil<std::chrono::milliseconds>(CoalescedRefresh::kFrame - sinceLast);
  f.timer->start(wait);
}

}  // namespace

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : QObject(owner), refresh_(std::move(refresh)) {}

CoalescedRefresh::~CoalescedRefresh() {
  if (pending_) forget(this);
}

void CoalescedRefresh::request() {
  if (!folding) {
    if (refresh_) refresh_();
    return;
  }
  if (pending_) return;
  pending_ = true;
  pendingList().emplace_back(this);
  scheduleFrame();
}

void CoalescedRefresh::flush() {
  if (pending_) run();
}

void CoalescedRefresh::markFresh() {
  if (!pending_) return;
  pending_ = false;
  forget(this);
}

void CoalescedRefresh::run() {
  if (pending_) forget(this);
  pending_ = false;
  if (refresh_) refresh_();
}

void CoalescedRefresh::setFolding(bool on) {
  folding = on;
  if (!on) flushAll();
}

void CoalescedRefresh::flushAll() {
  Frame& f = frame();
  f.lastRun = std::chrono::steady_clock::now();
  if (f.timer) f.timer->stop();
  // A refresh may ask for others; they run too, in turn.
  while (!pendingList().empty()) {
    const QPointer<CoalescedRefresh> coalesced = pendingList().front();
    if (coalesced && coalesced->pending_) {
      coalesced->run();
    } else {
      pendingList().erase(pendingList().begin());
    }
  }
}

}  // namespace kv
