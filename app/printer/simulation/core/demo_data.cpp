/*
 * Builds the fixed starting values of the simulation with the protocol factories. The file list is
 * gathered in a map keyed by file id and handed over as a whole, while the settings and the device
 * state take their ink temperature from one function, so both start out equal. Results are
 * returned by value and no state is kept between calls, so a caller may change what it gets.
 */
#include "printer/simulation/core/demo_data.h"

#include "printer/protocol/factories.h"

namespace kv::sim {

using protocol::makeChannelMap;

k5::filesystem::Filesystem demoFilesystem() {
  // One map serves all four files, so an edit here changes every entry.
  const auto multiples = makeChannelMap(100, 100, 100, 100, 100);
  std::map<std::string, k5::filesystem::FileInfo> files;
  // Taking the key from the entry's own id keeps the two in step. A repeated id would replace the
  // earlier file, and the map is ordered by id, not by the order of the calls below.
  const auto add = [&](protocol::DemoFileInfoArgs args) { files[args.fileId] = protocol::makeDemoFileInfo(args); };
  // Designated initializers have to follow the declaration order of the struct, so a new field
  // goes in at its declared place.
  add({.fileId = "chameleon",
       .fileName = "Chameleon.korvane",
       .fileSize = 1200000,
       .processingTime = 1706625255,
       .creationTime = 1706625255,
       .inkEstimate = makeChannelMap(564516129, 1048387097, 1290322581, 1774193548, 0),
       .printWidth = 1000,
       .printHeight = 750,
       .isWhite = false,
       .colorMultiples = multiples});
  add({.fileId = "fox",
       .fileName = "Fox.korvane",
       .fileSize = 1693548,
       .processingTime = 1706625666,
       .creationTime = 1706625666,
       .inkEstimate = makeChannelMap(322580645, 2016129032, 2983870968, 1612903226, 0),
       .printWidth = 1000,
       .printHeight = 1000,
       .isWhite = false,
       .colorMultiples = multiples});
  // The only entry with isWhite true, and the smallest print at 600 by 600.
  add({.fileId = "snail",
       .fileName = "Snail.korvane",
       .fileSize = 1217803,
       .processingTime = 1706625666,
       .creationTime = 1706625666,
       .inkEstimate = makeChannelMap(80645161, 322580645, 403225806, 322580645, 0),
       .printWidth = 600,
       .printHeight = 600,
       .isWhite = true,
       .colorMultiples = multiples});
  // The file the tutorial selects, so that its step names a listed file.
  add({.fileId = "rockeye",
       .fileName = "Rockeye.korvane",
       .fileSize = 1450000,
       .processingTime = 1706625900,
       .creationTime = 1706625900,
       .inkEstimate = makeChannelMap(403225806, 1209677419, 1532258065, 967741935, 0),
       .printWidth = 800,
       .printHeight = 800,
       .isWhite = false,
       .colorMultiples = multiples});
  return protocol::makeFilesystem(files);
}

k5::settings::Settings defaultSettings() {
  return protocol::makeSettings({
      .inkTemperature = demoInkTemperature(),
      .uvIntensity = 80,
      .vOffsetsUp = makeChannelMap(0, 0, 0, 0, 0),
      .vOffsetsDown = makeChannelMap(0, 0, 0, 0, 0),
      .wheelDiameter = 148060,
      .printshotNum = makeChannelMap(3, 3, 3, 3, 3),
      .dwellTimeMax = 4000,
      .dwellTimeStart = 200,
      .ySpeed = 40,
      .beeperInterval = 100,
      .hOffsets = makeChannelMap(0, 0, 0, 0, 0),
      .laserOffset = protocol::makeLaserOffset(),
      .yResetSpeed = 40,
      .printStartPosition = protocol::makeSetPrintStartPosition(k5::settings::PRINT_START_BOTTOM_LEFT,
                                                                k5::settings::PRINT_START_BOTTOM_LEFT),
  });
}

k5::DeviceInformation demoDeviceInformation() {
  k5::DeviceInformation info;
  info.set_printerid("demo");
  info.set_firmwareversion("demo");
  info.set_hardwareversion("demo");
  info.set_systemversion("demo");
  return info;
}

k5::globals::ChannelMap demoInkTemperature() { return makeChannelMap(48, 48, 48, 48, 48); }

k5::DeviceState initialDeviceState() { return protocol::makeDeviceState(demoInkTemperature(), true); }

k5::update::UpdateProgress initialUpdateProgress() {
  return protocol::makeUpdateProgress(0, "No update in progress", 0);
}

}  // namespace kv::sim
