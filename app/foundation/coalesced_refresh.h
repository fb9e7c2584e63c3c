#pragma once
// A screen's refresh that runs at most once per frame however often it is asked for. The printer
// model notifies once per event, up to a thousand times a second; a screen that rebuilt itself at
// each of them would hold the event loop, so that clicks, paints and the link's keep-alive wait.
// A screen asks for its refresh here instead: the refreshes owed run together at one frame tick,
// on the next turn of the event loop after a quiet frame, else at the end of the current frame;
// any number of requests before the tick are folded into one run.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kv {

class CoalescedRefresh : public QObject {
  Q_OBJECT
 public:
  // The shortest time between two runs: one frame at 60 frames a second.
  static constexpr std::chrono::milliseconds kFrame{16};

  // Lives as long as `owner`; `refresh` is never called after the owner is gone.
  CoalescedRefresh(QObject* owner, std::function<void()> refresh);
  ~CoalescedRefresh() override;

  // Marks the screen out of date; the refresh follows within a frame.
  void request();
  // Runs a requested refresh now. A screen that refreshes for another reason calls this, or
  // markFresh() after refreshing by itself.
  void flush();
  void markFresh();
  bool pending() const { return pending_; }

  // Asks for the refresh at each `signal` of `sender`.
  template <typename Sender, typename Signal>
  CoalescedRefresh* follow(const Sender* sender, Signal signal) {
    QObject::connect(sender, signal, this, &CoalescedRefresh::request);
    return this;
  }

  // Runs every requested refresh now, in the order they were asked for; the frame tick does this,
  // and so may whoever reads a screen right after a change without turning the event loop (the
  // screen tests' printer).
  static void flushAll();
  // Off: every request refreshes at once, inside the notification, as a screen did before it
  // folded its refreshes. For tools that take pictures of screens, where each picture must show a
  // state reached the same way whatever came before it; never in the application.
  static void setFolding(bool on);

 private:
  void run();

  std::function<void()> refresh_;
  bool pending_ = false;
};

// Connects `signal` of `sender` to a refresh of `receiver` that runs at most once per frame.
// Returns the coalescer (owned by `receiver`).
template <typename Sender, typename Signal>
CoalescedRefresh* connectCoalesced(const Sender* sender, Signal signal, QObject* receiver,
                                   std::function<void()> refresh) {
  return (new CoalescedRefresh(receiver, std::move(refresh)))->follow(sender, signal);
}
template <typename Sender, typename Signal>
CoalescedRefresh* connectCoalesced(const QPointer<Sender>& sender, Signal signal, QObject* receiver,
                                   std::function<void()> refresh) {
  return connectCoalesced(sender.data(), signal, receiver, std::move(refresh));
}

}  // namespace kv
