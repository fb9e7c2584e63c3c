// Any sequence of commands to the simulated printer, as the fake printer would receive them:
// each record is one length byte, one byte of time to pass afterwards (tenths of a second), and
// the bytes of one DeviceMessage. Nothing may crash, and the settings must stay writable to and
// readable from the settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <google/protobuf/stubs/logging.h>

#include "printer/protocol/protocol.h"
#include "printer/simulation/core/simulated_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    google::protobuf::SetLogHandler(nullptr);
    return true;
  }();
  (void)quiet;

  kv::sim::ManualScheduler clock;
  std::size_t events = 0;
  kv::sim::SimulatedPeer peer(clock, [&](const k5::DeviceEvent&) { ++events; });
  for (int topic = 0; topic <= 11; ++topic) {
    k5::DeviceMessage subscribe;
    subscribe.set_subscribe(static_cast<k5::SubscriptionTopic>(topic));
    peer.receive(subscribe);
  }

  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t length = data[at];
    const int tenths = data[at + 1];
    at += 2;
    if (length > size - at) break;
    k5::DeviceMessage command;
    if (command.ParseFromArray(data + at, static_cast<int>(length))) {
      for (const auto& event : peer.receive(command)) (void)kv::protocol::encode(event);
    }
    at += length;
    clock.advance(kv::sim::Milliseconds(100LL * tenths));

    const auto& state = peer.printer().state();
    const auto& progress = state.printUpdate.printprogress();
    if (progress.timeremaining() > progress.totalswaths() && progress.currentswath() <= progress.totalswaths())
      __builtin_trap();
    const std::string json = kv::protocol::writeSettingsJson(state.settings);
    const auto back = kv::protocol::readSettingsJson(json);
    if (!back.ok() || kv::protocol::writeSettingsJson(back.value()) != json) __builtin_trap();
  }
  return 0;
}
