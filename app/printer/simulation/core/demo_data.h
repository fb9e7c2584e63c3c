#pragma once
// What the simulated printer holds before anything happens: its demo files, its default
// settings, its identity and the steps of its firmware update.
#include <array>
#include <cstdint>

#include "printer/proto/k5.pb.h"

namespace kv::sim {

// Horizontal millimetres covered by one swath.
inline constexpr std::uint64_t kSwathWidth = 34;

// The three demo files, "chameleon", "fox" and "snail", mounted.
k5::filesystem::Filesystem demoFilesystem();
// Used while the settings file is missing or unreadable.
k5::settings::Settings defaultSettings();
// A fresh one for every read: every text "demo", no waveform version.
k5::DeviceInformation demoDeviceInformation();
// 48 on all five channels.
k5::globals::ChannelMap demoInkTemperature();
// inkTemperature 48 on all five channels, fifthAvailable.
k5::DeviceState initialDeviceState();
// "No update in progress".
k5::update::UpdateProgress initialUpdateProgress();

// The progress values a simulated update reports, one a second.
inline constexpr std::array<std::int32_t, 33> kUpdateSteps = {0,   2,   3,   53,  54,  55,  56,  57,  100, 101, 105,
                                                              110, 115, 120, 125, 130, 135, 140, 145, 150, 155, 160,
                                                              165, 170, 175, 180, 185, 190, 195, 200, 201, 202, 251};

}  // namespace kv::sim
