/*
 * Declares free functions that fill one protocol message from plain arguments and return it by
 * value, apart from one that edits a device state in place. Messages nest by hand: a command built
 * here goes into its member of DeviceMessageArgs and makeDeviceMessage wraps it, while channel
 * maps and offsets go into the settings structs in the same way. Optional arguments keep "not
 * given" apart from zero or false. Callers depend on the order of members and parameters, since
 * designated initializers must follow declaration order and many neighbouring parameters share a
 * type.
 */
#pragma once
// The factories: the one way the application builds protocol messages.
//
// Factories with optional fields take a struct of arguments, written with designated initializers in
// the struct's order, e.g. makeDeviceMessage({.beep = beepMessage()}). A field whose argument is left
// out stays unset. 32-bit arguments are taken wide and checked: a value that does not fit throws
// ArgumentError (fields.h) and nothing is built.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printer/proto/k5.pb.h"
#include "printer/protocol/fields.h"

namespace kv::protocol {

// One optional argument per command field of DeviceMessage, in tag order. The given ones are set in
// that order; the command fields share one oneof, so when several are given the highest tag survives.
struct DeviceMessageArgs {
  // The member order is part of the interface: C++20 refuses designated initializers that leave
  // declaration order, so moving a member can break callers that name two of them. {.beep = b,
  // .keepalive = k} compiles, the reverse does not.
  std::optional<k5::printjob::CreatePrintjob> printjobCreate{};
  std::optional<k5::printjob::ChangePrintjob> printjobChange{};
  std::optional<k5::control::SetSteeringControl> controlSteering{};
  std::optional<k5::control::SetDistanceControl> controlDistance{};
  std::optional<k5::control::SetVerticalControl> controlVertical{};
  std::optional<k5::control::SetVerticalHeightControl> controlVHeight{};
  std::optional<k5::control::SetAutomaticDistanceControl> controlDistctrl{};
  std::optional<k5::control::SetVerticalMax> controlVmax{};
  std::optional<k5::control::SetVerticalMin> controlVmin{};
  std::optional<k5::control::ResetPosition> resetPosition{};
  std::optional<k5::control::MeasureVerticalAxisLowerLimit> measureVerticalLower{};
  std::optional<k5::control::MeasureVerticalAxisUpperLimit> measureVerticalUpper{};
  std::optional<k5::control::SetWallDistanceStep> controlWallDistanceStep{};
  std::optional<k5::control::SetSteerStep> controlSteerStep{};
  std::optional<k5::control::DriveHome> driveHome{};
  std::optional<k5::control::SetRelativeControl> relativeControl{};
  std::optional<k5::settings::SetInkTemperature> settingsInkTemperature{};
  std::optional<k5::settings::SetUVIntensity> settingsUvIntensity{};
  std::optional<k5::settings::SetDisconnectBehavior> settingsDisconnectBehavior{};
  std::optional<k5::settings::SetDisconnectDetectionTimeout> settingsDisconnectDetectionTimeout{};
  std::optional<k5::settings::SetVOffset> settingsVerticalOffset{};
  std::optional<k5::settings::SetWheelDiameter> settingsWheelDiameter{};
  std::optional<k5::settings::SetPrintshotNum> settingsPrintshotNum{};
  std::optional<k5::settings::SetDwellTimeMax> settingsDwellTimeMax{};
  std::optional<k5::settings::SetDwellTimeStart> settingsDwellTimeStart{};
  std::optional<k5::settings::SetXAdjustment> settingsXadjustment{};
  std::optional<k5::settings::SetWifiChannel> settingsWifiChannel{};
  std::optional<k5::settings::SetWifiCountryCode> settingsWifiCountryCode{};
  std::optional<k5::settings::SetYSpeed> settingsYSpeed{};
  std::optional<k5::settings::SetBeeperInterval> settingsBeeperInterval{};
  std::optional<k5::settings::SetXCalibrationDistance> settingsXCalibrationDistance{};
  std::optional<k5::settings::SetXFwdFeedOffset> settingsXFwdFeedOffset{};
  std::optional<k5::settings::SetWifiNetworks> settingsWifiNetworks{};
  std::optional<k5::settings::SetHOffset> settingsHorizontalOffset{};
  std::optional<k5::InitializeDevice> initializeDevice{};
  std::optional<k5::maintenance::CleanHeads> cleanHeads{};
  std::optional<k5::maintenance::ReferenceAxis> referenceAxis{};
  std::optional<k5::maintenance::Beep> beep{};
  std::optional<k5::config::GetConfig> config{};
  std::optional<k5::update::InstallUpdate> installUpdate{};
  std::optional<k5::filesystem::DeleteFile> deleteFile{};
  std::optional<k5::maintenance::CustomDevAction> customDevAction1{};
  // Shutdown and keepalive carry the same message type, so only the member chosen here tells them
  // apart; the compiler cannot catch a mix-up.
  std::optional<k5::Keepalive> shutdown{};
  std::optional<k5::Keepalive> keepalive{};
  std::optional<k5::control::SetAutomaticDistanceControlDistance> controlDistctrlDist{};
  // As with shutdown and keepalive, both subscription members take a SubscriptionTopic, and the
  // member name alone decides the direction.
  std::optional<k5::SubscriptionTopic> unsubscribe{};
  std::optional<k5::SubscriptionTopic> subscribe{};
  std::optional<k5::settings::SetYResetSpeed> settingsYResetSpeed{};
  std::optional<k5::settings::SetAutomaticDistanceControlMode> settingsDistctrlMode{};
  std::optional<k5::settings::LaserOffset> settingsLaserOffset{};
  std::optional<k5::settings::SetPrintStartPosition> settingsPrintStartPosition{};
};
// Pass one command per call. Two commands need two messages, because the shared oneof cannot hold
// both.
k5::DeviceMessage makeDeviceMessage(const DeviceMessageArgs& args);

// Print jobs.
struct CreatePrintjobArgs {
  std::optional<std::string> fileId{};
  // A plain member cannot say "not given": leaving passCount out is the same as passing 0. The
  // same goes for biDir, startAtSwath and driveToLaser.
  std::int64_t passCount = 0;
  bool biDir = false;
  // This is the map nested in CreatePrintjob, holding a ChannelMode per channel. It is a different
  // type from k5::globals::ChannelMap, which holds numbers; makeCreatePrintjobChannelMap builds
  // it.
  std::optional<k5::printjob::CreatePrintjob::ChannelMap> printMode{};
  std::int64_t startAtSwath = 0;
  bool driveToLaser = false;
  // Only ever sent as true; false leaves the field unset.
  bool startImmediately = false;
  // Three states each for simulation and startUpwards: left out, false and true. An explicit false
  // is a given value here, unlike in startImmediately.
  std::optional<bool> simulation{};
  std::optional<bool> startUpwards{};
};
k5::printjob::CreatePrintjob makeCreatePrintjob(const CreatePrintjobArgs& args);
// All five parameters have one type, so swapped channels compile without a warning. Keep the order
// cyan, magenta, yellow, key, fifth.
k5::printjob::CreatePrintjob::ChannelMap makeCreatePrintjobChannelMap(k5::printjob::ChannelMode cyan,
                                                                      k5::printjob::ChannelMode magenta,
                                                                      k5::printjob::ChannelMode yellow,
                                                                      k5::printjob::ChannelMode key,
                                                                      k5::printjob::ChannelMode fifth);
k5::printjob::ChangePrintjob makeChangePrintjob(k5::printjob::PrintjobCommand command);

// Machine control.
k5::control::SetSteeringControl makeSetSteeringControl(double x);
k5::control::SetDistanceControl makeSetDistanceControl(double value);
k5::control::SetVerticalControl makeSetVerticalControl(double value);
k5::control::SetVerticalHeightControl makeSetVerticalHeightControl(std::int64_t position);
// Calling it without an argument is not the same as passing false: the first gives no state, the
// second gives the state false.
k5::control::SetAutomaticDistanceControl makeSetAutomaticDistanceControl(
    std::optional<bool> autoDistctrlState = std::nullopt);
// The distance travels in a command of its own, with its own member controlDistctrlDist in
// DeviceMessageArgs. Setting both the state and the distance therefore takes two device messages.
k5::control::SetAutomaticDistanceControlDistance makeSetAutomaticDistanceControlDistance(std::int64_t distance);
// Without a value the message clears the limit.
k5::control::SetVerticalMax makeSetVerticalMax(std::optional<NullableInt> value = std::nullopt);
// Absence comes in two forms, no argument at all and a NullableInt without data, and neither holds
// a number. makeNullableInt(0) does hold one: it is a limit of 0, not a cleared limit.
k5::control::SetVerticalMin makeSetVerticalMin(std::optional<NullableInt> value = std::nullopt);
k5::control::SetSteerStep makeSetSteerStep(std::int64_t value);
// value: a signed 32-bit step in micrometres; a wider one throws ArgumentError.
k5::control::SetRelativeControl makeSetRelativeControl(k5::control::DriveAxis axis, std::int64_t value);
k5::control::SetWallDistanceStep makeSetWallDistanceStep(std::int64_t value);
// The axis is optional so that a call without one can be told from a call that names the enum's
// zero value.
k5::control::DriveHome makeDriveHome(std::optional<k5::control::DriveAxis> axis = std::nullopt);

// Device and maintenance.
// time: whole seconds since 1970-01-01 UTC.
k5::InitializeDevice makeInitializeDevice(bool onRails, std::int64_t time);
k5::maintenance::CleanHeads makeCleanHeads(k5::globals::InkChannel channel);
// The application's one beep: times 1, length 100, gap 1.
k5::maintenance::Beep beepMessage();
k5::filesystem::DeleteFile makeDeleteFile(const std::string& fileId);

// Shared values.
k5::globals::ChannelMap makeChannelMap(std::int64_t cyan, std::int64_t magenta, std::int64_t yellow, std::int64_t key,
                                       std::int64_t fifth);
// Both parameters are strings, so the network name must come first; the compiler accepts them
// swapped.
k5::globals::WiFiNetwork makeWiFiNetwork(const std::string& ssid, const std::string& passphrase);

// Settings commands.
k5::settings::SetWifiNetworks makeSetWifiNetworks(const std::vector<k5::globals::WiFiNetwork>& networks);
k5::settings::SetWifiCountryCode makeSetWifiCountryCode(const std::string& value);
// The number setters from here to makeSetBeeperInterval take 64 bits so that an oversized value
// reaches the range check whole. With a 32-bit parameter 4294967296 would already have become 0 at
// the call, and the check would have nothing to refuse.
k5::settings::SetUVIntensity makeSetUVIntensity(std::int64_t value);
k5::settings::SetWheelDiameter makeSetWheelDiameter(std::int64_t value);
k5::settings::SetDwellTimeMax makeSetDwellTimeMax(std::int64_t value);
k5::settings::SetDwellTimeStart makeSetDwellTimeStart(std::int64_t value);
k5::settings::SetWifiChannel makeSetWifiChannel(std::int64_t value);
k5::settings::SetYSpeed makeSetYSpeed(std::int64_t value);
k5::settings::SetYResetSpeed makeSetYResetSpeed(std::int64_t value);
k5::settings::SetBeeperInterval makeSetBeeperInterval(std::int64_t value);
k5::settings::SetDisconnectBehavior makeSetDisconnectBehavior(k5::settings::DisconnectBehavior value);
// Both parameters are the same enum and only the first is required, so a single argument is always
// the value and never the saved one.
k5::settings::SetPrintStartPosition makeSetPrintStartPosition(
    k5::settings::PrintStartPosition value, std::optional<k5::settings::PrintStartPosition> savedValue = std::nullopt);

// The settings snapshot, in tag order.
struct SettingsArgs {
  // Per-channel settings take a whole ChannelMap, so the five channels are given together. To
  // change one entry, copy the map and use setChannelValue (fields.h) before passing it on.
  std::optional<k5::globals::ChannelMap> inkTemperature{};
  // The numbers are optional because 0 is a value too: .uvIntensity = 0 is given, while leaving it
  // out is not.
  std::optional<std::int64_t> uvIntensity{};
  // The vertical offsets come as two independent maps, one for up and one for down; giving one
  // says nothing about the other.
  std::optional<k5::globals::ChannelMap> vOffsetsUp{};
  std::optional<k5::globals::ChannelMap> vOffsetsDown{};
  std::optional<std::int64_t> wheelDiameter{};
  std::optional<k5::globals::ChannelMap> printshotNum{};
  std::optional<std::int64_t> dwellTimeMax{};
  std::optional<std::int64_t> dwellTimeStart{};
  std::optional<std::int64_t> ySpeed{};
  std::optional<std::int64_t> beeperInterval{};
  std::optional<k5::globals::ChannelMap> hOffsets{};
  std::optional<k5::settings::LaserOffset> laserOffset{};
  std::optional<std::int64_t> yResetSpeed{};
  // Takes the command message, as makeSetPrintStartPosition builds it, and not the bare enum
  // value.
  std::optional<k5::settings::SetPrintStartPosition> printStartPosition{};
};
// The default argument lets makeSettings() stand for a snapshot in which no argument is given.
k5::settings::Settings makeSettings(const SettingsArgs& args = {});

// Events, for the simulated printer.
k5::printjob::PrintjobUpdate makePrintjobUpdate(std::optional<k5::printjob::PrintjobState> printState = std::nullopt);
// Four neighbouring parameters share one type, so keep to the order: current before total,
// remaining before elapsed.
k5::printjob::PrintjobProgress makePrintjobProgress(std::int64_t currentSwath, std::int64_t totalSwaths,
                                                    std::int64_t timeRemaining, std::int64_t timeElapsed);
// progress is set to 0.
k5::update::UpdateProgress makeUpdateProgress(std::int64_t type, const std::string& message,
                                              std::int64_t totalProgress);
// version "1.0.0".
k5::update::UpdateDetected makeDemoUpdateDetected();
// x 0, y 0.
k5::settings::LaserOffset makeLaserOffset();
// files: every entry of the map, mounted true.
k5::filesystem::Filesystem makeFilesystem(const std::map<std::string, k5::filesystem::FileInfo>& files);

// Members are plain, not optional: one left out counts as an empty string, 0, false or an empty
// map. Sizes and times are unsigned 64-bit here, so a negative number would wrap to a huge one, -1
// to 18446744073709551615.
struct DemoFileInfoArgs {
  std::string fileId{};
  std::string fileName{};
  std::uint64_t fileSize = 0;
  std::uint64_t processingTime = 0;
  std::uint64_t creationTime = 0;
  k5::globals::ChannelMap inkEstimate{};
  std::uint64_t printWidth = 0;
  std::uint64_t printHeight = 0;
  bool isWhite = false;
  k5::globals::ChannelMap colorMultiples{};
};
// Also engineVersion "demo", vdpi 720, hdpi 600, iccProfileUsed true, iccInputProfile "inputProfile",
// iccOutputProfile "outputProfile".
k5::filesystem::FileInfo makeDemoFileInfo(const DemoFileInfoArgs& args);
// The arguments are positional: to give fifthAvailable without temperatures, call
// makeDeviceState(std::nullopt, true).
k5::DeviceState makeDeviceState(std::optional<k5::globals::ChannelMap> inkTemperature = std::nullopt,
                                bool fifthAvailable = false);
// Works on the caller's state instead of returning a new one, so it is called after
// makeDeviceState, on a named object.
void setPrintHeadMountLongRear(k5::DeviceState& state);

}  // namespace kv::protocol
