/*
 * Filters a simulated printer's events by the topics one connection has subscribed. Subscription
 * and keep-alive messages are settled here, while other commands go to the printer and their
 * events return to the caller. Events caused by timers and delays arrive through the printer's
 * events hook and leave through the later callback, after the same filter.
 */
#include "printer/simulation/core/simulated_peer.h"

namespace kv::sim {

namespace {

SimulatedPrinter::Hooks withEvents(SimulatedPrinter::Hooks hooks, std::function<void(const EventList&)> events) {
  hooks.events = std::move(events);
  return hooks;
}

}  // namespace

SimulatedPeer::SimulatedPeer(Scheduler& scheduler, std::function<void(const k5::DeviceEvent&)> later, Options options,
                             SimulatedPrinter::Hooks hooks)
    : options_(options),
      later_(std::move(later)),
      printer_(scheduler, withEvents(std::move(hooks), [this](const EventList& events) {
                 if (!later_) return;
                 for (const auto& event : subscribedOnly(events)) later_(event);
               })) {
  // No topic is subscribed yet, so the device state that connect() reports at once is filtered
  // out. A later subscribe fetches the snapshot instead.
  if (options_.connectAtStart) printer_.connect();
}

EventList SimulatedPeer::subscribedOnly(const EventList& events) const {
  EventList out;
  for (const auto& event : events) {
    const auto topic = SimulatedPrinter::topicOf(event);
    if (!topic || topics_.contains(*topic)) out.push_back(event);
  }
  return out;
}

EventList SimulatedPeer::receive(const k5::DeviceMessage& command) {
  switch (command.command_case()) {
    case k5::DeviceMessage::kSubscribe:
      topics_.insert(command.subscribe());
      return printer_.eventsForTopic(command.subscribe());
    case k5::DeviceMessage::kUnsubscribe:
      topics_.erase(command.unsubscribe());
      return {};
    case k5::DeviceMessage::kKeepalive:
      if (options_.answerKeepalive && topics_.contains(k5::KEEPALIVE)) {
        k5::DeviceEvent event;
        event.mutable_keepalive();
        return {event};
      }
      return {};
    default:
      last_ = printer_.handle(command);
      return subscribedOnly(last_.events);
  }
}

}  // namespace kv::sim
