/*
 * Lets a test drive a simulated printer by hand and inspect what it reports. Commands go straight
 * into the printer and return a result at once, while delayed work runs when the test advances the
 * manual clock. Whatever the printer reports through its hooks ends up as counters and lists in a
 * recorder, which the test reads afterwards.
 */
#pragma once
// A simulated printer in virtual time that records everything it tells its driver.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "printer/protocol/protocol.h"
#include "printer/simulation/core/simulated_printer.h"

namespace kv::test {

using kv::sim::EventList;
using kv::sim::ManualScheduler;
using kv::sim::Milliseconds;
using kv::sim::SimLogLevel;
using kv::sim::SimulatedPrinter;

struct Recorder {
  int changes = 0;
  int printStarts = 0;
  int saves = 0;
  std::vector<std::pair<SimLogLevel, std::string>> logs;
  std::vector<std::string> console;
  EventList laterEvents;

  // The hooks capture this recorder's address, so it must stay in place and outlive the printer
  // that holds them.
  SimulatedPrinter::Hooks hooks() {
    SimulatedPrinter::Hooks h;
    h.changed = [this] { ++changes; };
    h.events = [this](const EventList& events) { laterEvents.insert(laterEvents.end(), events.begin(), events.end()); };
    h.printStarted = [this] { ++printStarts; };
    h.log = [this](SimLogLevel level, const std::string& text) { logs.emplace_back(level, text); };
    h.console = [this](const std::string& line) { console.push_back(line); };
    h.saveSettings = [this] { ++saves; };
    return h;
  }

  bool logged(SimLogLevel level, const std::string& text) const {
    for (const auto& [l, t] : logs) {
      if (l == level && t == text) return true;
    }
    return false;
  }
  // Searching backwards from position 0 can match only at the start, so text further inside a
  // message does not count.
  bool loggedPrefix(SimLogLevel level, const std::string& prefix) const {
    for (const auto& [l, t] : logs) {
      if (l == level && t.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

class SimTest : public ::testing::Test {
 protected:
  SimTest() : printer(clock, recorder.hooks()) {}

  SimulatedPrinter::Result send(const kv::protocol::DeviceMessageArgs& args) {
    return printer.handle(kv::protocol::makeDeviceMessage(args));
  }
  void seconds(int n) { clock.advance(Milliseconds(1000LL * n)); }
  const kv::sim::PrinterState& state() const { return printer.state(); }

  // Declaration order matters: the clock and the recorder exist before the printer is built from
  // them, and outlive it on destruction.
  ManualScheduler clock;
  Recorder recorder;
  SimulatedPrinter printer;
};

}  // namespace kv::test
