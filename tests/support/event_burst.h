#pragma once
// The events a printer sends while it prints, in the mix a busy link carries at a thousand a
// second: head positions as it moves, device states with the ink temperatures, print updates (a
// new swath every two seconds, the time each second) and its keep-alive answers. Event i of a
// burst is the same every time, so runs compare.
#include "printer/proto/k5.pb.h"

#include <cstdint>
#include <vector>

namespace kv::test {

inline k5::DeviceEvent burstEvent(int i) {
  k5::DeviceEvent event;
  switch (i % 8) {
    case 0:
    case 2:
    case 4:
    case 6: {
      auto* position = event.mutable_driveposition();
      position->set_verticalposition(400000 + (i % 2000) * 50);
      position->set_headdistance(30000 + (i % 7) * 10);
      position->set_cardistance(29000 + (i % 5) * 10);
      break;
    }
    case 1:
    case 5: {
      auto* state = event.mutable_devicestate();
      state->set_opstate(k5::PRINTING);
      auto* ink = state->mutable_inktemperature();
      const int wobble = (i / 8) % 3;
      ink->set_cyan(48 + wobble);
      ink->set_magenta(47 + wobble);
      ink->set_yellow(48);
      ink->set_key(49 - wobble);
      state->set_uvintensity(80);
      state->set_onrails(true);
      state->set_printheadmount(k5::LONG_FRONT);
      break;
    }
    case 3: {
      auto* update = event.mutable_printupdate();
      update->set_printstate(k5::printjob::PRINTING);
      update->set_fileid("burst-file");
      auto* progress = update->mutable_printprogress();
      // A swath takes seconds: most updates repeat the last one, the time moves each second.
      progress->set_currentswath(static_cast<std::uint32_t>(1 + (i / 2000) % 400));
      progress->set_totalswaths(400);
      progress->set_timeelapsed(static_cast<std::uint32_t>(i / 1000));
      progress->set_timeremaining(static_cast<std::uint32_t>(4000 - (i / 1000) % 4000));
      break;
    }
    default:
      event.mutable_keepalive();
      break;
  }
  return event;
}

inline std::vector<k5::DeviceEvent> eventBurst(int count) {
  std::vector<k5::DeviceEvent> events;
  events.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) events.push_back(burstEvent(i));
  return events;
}

}  // namespace kv::test
