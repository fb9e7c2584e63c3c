#pragma once
// The simulated printer as the far end of a link: what the fake printer test peer runs behind
// its WebSocket. It keeps the subscriptions of one connection, answers a subscribe with the
// topic's current snapshot, hands every other command to the SimulatedPrinter, and passes on
// only the events of subscribed topics (error events always), so the application sees the same
// state it would see with the in-process simulated printer.
//
//   kv::sim::ManualScheduler or a scheduler on the peer's event loop ...
//   kv::sim::SimulatedPeer peer(scheduler, [&](const k5::DeviceEvent& e) { sendFrame(encode(e)); });
//   for each binary frame: parse it as a DeviceMessage, then
//     for (const auto& e : peer.receive(message)) sendFrame(kv::protocol::encode(e));
//   UDP datagrams (continuous manual control) go to receive() the same way; their answers go out
//   over the WebSocket.
#include <functional>
#include <set>

#include "printer/simulation/core/simulated_printer.h"

namespace kv::sim {

class SimulatedPeer {
 public:
  struct Options {
    // Answer each keep-alive command with a keep-alive event (when KEEPALIVE is subscribed).
    bool answerKeepalive = true;
    // Run the simulated connection as soon as the peer is made.
    bool connectAtStart = true;
  };

  // `later` receives the events that delays and ticks cause (print job, update, initialisation),
  // already filtered by the subscriptions. `hooks` may add logging; its `events` is replaced.
  SimulatedPeer(Scheduler& scheduler, std::function<void(const k5::DeviceEvent&)> later, Options options,
                SimulatedPrinter::Hooks hooks = {});
  SimulatedPeer(Scheduler& scheduler, std::function<void(const k5::DeviceEvent&)> later)
      : SimulatedPeer(scheduler, std::move(later), Options{}) {}

  // One command from the application; returns the events to send in answer, in order.
  EventList receive(const k5::DeviceMessage& command);

  // A new connection starts with no subscriptions; the printer's state carries on.
  void resetSubscriptions() { topics_.clear(); }
  bool subscribed(k5::SubscriptionTopic topic) const { return topics_.contains(topic); }
  const std::set<k5::SubscriptionTopic>& subscriptions() const { return topics_; }
  // The outcome of the last command handed to the simulation.
  const SimulatedPrinter::Result& lastResult() const { return last_; }

  SimulatedPrinter& printer() { return printer_; }
  const SimulatedPrinter& printer() const { return printer_; }

 private:
  EventList subscribedOnly(const EventList& events) const;

  Options options_;
  std::function<void(const k5::DeviceEvent&)> later_;
  std::set<k5::SubscriptionTopic> topics_;
  SimulatedPrinter::Result last_;
  SimulatedPrinter printer_;
};

}  // namespace kv::sim
