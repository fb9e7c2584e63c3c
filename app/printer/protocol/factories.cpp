/*
 * Builds the protocol's messages from plain arguments and returns them by value, except for one
 * function that edits a message in place. A command is made by its own function, put into its slot
 * of DeviceMessageArgs and wrapped by makeDeviceMessage. Optional arguments leave their field
 * unset when absent, and the rest are set even at zero or false, apart from a few flags that are
 * set only as true. Some numbers go through setters addressed by field number, others through the
 * generated ones.
 */
#include "printer/protocol/factories.h"

namespace kv::protocol {

namespace {

// Serves the settings commands whose single number is called value. The field is reached through
// each type's kValueFieldNumber, so a type without that constant fails to compile. The number is
// handed on as 64 bits, where a bare cast to 32 would turn 4294967296 into 0.
template <typename M>
M valueCommand(std::int64_t value) {
  M message;
  setUInt32(message, M::kValueFieldNumber, value);
  return message;
}

}  // namespace

// Each argument is tested on its own, so several may be given at once and are applied in the order
// listed; with none given the message comes back empty.
k5::DeviceMessage makeDeviceMessage(const DeviceMessageArgs& a) {
  k5::DeviceMessage m;
// The mutable accessor alone marks a field as present, so the test has to come first, and a
// command without content is still carried. The expansion ends in its own semicolon: uses take
// none, and no else may follow.
#define KV_SET_COMMAND(arg, field) \
  if (a.arg) *m.mutable_##field() = *a.arg;
  // Two spellings are needed because the generated accessors are all lower case and the
  // preprocessor cannot change case. This line tests a.printjobCreate and copies it into
  // m.mutable_printjobcreate().
  KV_SET_COMMAND(printjobCreate, printjobcreate)
  KV_SET_COMMAND(printjobChange, printjobchange)
  KV_SET_COMMAND(controlSteering, controlsteering)
  KV_SET_COMMAND(controlDistance, controldistance)
  KV_SET_COMMAND(controlVertical, controlvertical)
  KV_SET_COMMAND(controlVHeight, controlvheight)
  KV_SET_COMMAND(controlDistctrl, controldistctrl)
  KV_SET_COMMAND(controlVmax, controlvmax)
  KV_SET_COMMAND(controlVmin, controlvmin)
  KV_SET_COMMAND(resetPosition, resetposition)
  KV_SET_COMMAND(measureVerticalLower, measureverticallower)
  KV_SET_COMMAND(measureVerticalUpper, measureverticalupper)
  KV_SET_COMMAND(controlWallDistanceStep, controlwalldistancestep)
  KV_SET_COMMAND(controlSteerStep, controlsteerstep)
  KV_SET_COMMAND(driveHome, drivehome)
  KV_SET_COMMAND(relativeControl, relativecontrol)
  KV_SET_COMMAND(settingsInkTemperature, settingsinktemperature)
  KV_SET_COMMAND(settingsUvIntensity, settingsuvintensity)
  KV_SET_COMMAND(settingsDisconnectBehavior, settingsdisconnectbehavior)
  KV_SET_COMMAND(settingsDisconnectDetectionTimeout, settingsdisconnectdetectiontimeout)
  KV_SET_COMMAND(settingsVerticalOffset, settingsverticaloffset)
  KV_SET_COMMAND(settingsWheelDiameter, settingswheeldiameter)
  KV_SET_COMMAND(settingsPrintshotNum, settingsprintshotnum)
  KV_SET_COMMAND(settingsDwellTimeMax, settingsdwelltimemax)
  KV_SET_COMMAND(settingsDwellTimeStart, settingsdwelltimestart)
  KV_SET_COMMAND(settingsXadjustment, settingsxadjustment)
  KV_SET_COMMAND(settingsWifiChannel, settingswifichannel)
  KV_SET_COMMAND(settingsWifiCountryCode, settingswificountrycode)
  KV_SET_COMMAND(settingsYSpeed, settingsyspeed)
  KV_SET_COMMAND(settingsBeeperInterval, settingsbeeperinterval)
  KV_SET_COMMAND(settingsXCalibrationDistance, settingsxcalibrationdistance)
  KV_SET_COMMAND(settingsXFwdFeedOffset, settingsxfwdfeedoffset)
  KV_SET_COMMAND(settingsWifiNetworks, settingswifinetworks)
  KV_SET_COMMAND(settingsHorizontalOffset, settingshorizontaloffset)
  KV_SET_COMMAND(initializeDevice, initializedevice)
  KV_SET_COMMAND(cleanHeads, cleanheads)
  KV_SET_COMMAND(referenceAxis, referenceaxis)
  KV_SET_COMMAND(beep, beep)
  KV_SET_COMMAND(config, config)
  KV_SET_COMMAND(installUpdate, installupdate)
  KV_SET_COMMAND(deleteFile, deletefile)
  KV_SET_COMMAND(customDevAction1, customdevaction1)
  KV_SET_COMMAND(shutdown, shutdown)
  KV_SET_COMMAND(keepalive, keepalive)
  KV_SET_COMMAND(controlDistctrlDist, controldistctrldist)
  if (a.unsubscribe) m.set_unsubscribe(*a.unsubscribe);
  // A plain value has a setter and no mutable accessor, so the macro does not fit. The test asks
  // whether an argument was given, not what it holds.
  if (a.subscribe) m.set_subscribe(*a.subscribe);
  KV_SET_COMMAND(settingsYResetSpeed, settingsyresetspeed)
  KV_SET_COMMAND(settingsDistctrlMode, settingsdistctrlmode)
  KV_SET_COMMAND(settingsLaserOffset, settingslaseroffset)
  KV_SET_COMMAND(settingsPrintStartPosition, settingsprintstartposition)
#undef KV_SET_COMMAND
  return m;
}

// Pass count, biDir, start swath and driveToLaser are set on every call, so a zero or false there
// is stated outright. File, mode, simulation and startUpwards appear only when given, and are then
// copied whatever they hold.
k5::printjob::CreatePrintjob makeCreatePrintjob(const CreatePrintjobArgs& a) {
  using M = k5::printjob::CreatePrintjob;
  M m;
  if (a.fileId) m.set_fileid(*a.fileId);
  setUInt32(m, M::kPassCountFieldNumber, a.passCount);
  m.set_bidir(a.biDir);
  if (a.printMode) *m.mutable_printmode() = *a.printMode;
  setUInt32(m, M::kStartAtSwathFieldNumber, a.startAtSwath);
  m.set_drivetolaser(a.driveToLaser);
  // Only true is ever written; otherwise the field stays unset instead of being set to false.
  if (a.startImmediately) m.set_startimmediately(true);
  if (a.simulation) m.set_simulation(*a.simulation);
  if (a.startUpwards) m.set_startupwards(*a.startUpwards);
  return m;
}

// All five parameters have the same type, so swapped channels still compile, as they do in
// makeChannelMap. That function takes the same order but numbers instead of modes.
k5::printjob::CreatePrintjob::ChannelMap makeCreatePrintjobChannelMap(k5::printjob::ChannelMode cyan,
                                                                      k5::printjob::ChannelMode magenta,
                                                                      k5::printjob::ChannelMode yellow,
                                                                      k5::printjob::ChannelMode key,
                                                                      k5::printjob::ChannelMode fifth) {
  k5::printjob::CreatePrintjob::ChannelMap m;
  m.set_cyan(cyan);
  m.set_magenta(magenta);
  m.set_yellow(yellow);
  m.set_key(key);
  m.set_fifth(fifth);
  return m;
}

k5::printjob::ChangePrintjob makeChangePrintjob(k5::printjob::PrintjobCommand command) {
  k5::printjob::ChangePrintjob m;
  m.set_command(command);
  return m;
}

k5::control::SetSteeringControl makeSetSteeringControl(double x) {
  k5::control::SetSteeringControl m;
  setReal(m, k5::control::SetSteeringControl::kXFieldNumber, x);
  return m;
}

k5::control::SetDistanceControl makeSetDistanceControl(double value) {
  k5::control::SetDistanceControl m;
  setReal(m, k5::control::SetDistanceControl::kValueFieldNumber, value);
  return m;
}

k5::control::SetVerticalControl makeSetVerticalControl(double value) {
  k5::control::SetVerticalControl m;
  setReal(m, k5::control::SetVerticalControl::kValueFieldNumber, value);
  return m;
}

// The position goes straight into the generated setter, which converts without a check, so the
// field has to be wide enough for the whole argument. A 32-bit field needs setInt32, as in
// makeSetAutomaticDistanceControlDistance.
k5::control::SetVerticalHeightControl makeSetVerticalHeightControl(std::int64_t position) {
  k5::control::SetVerticalHeightControl m;
  m.set_position(position);
  return m;
}

// Three outcomes: true, false, or a message with the field unset. The test is on the optional, so
// a given false is set as false.
k5::control::SetAutomaticDistanceControl makeSetAutomaticDistanceControl(std::optional<bool> autoDistctrlState) {
  k5::control::SetAutomaticDistanceControl m;
  if (autoDistctrlState) m.set_autodistctrlstate(*autoDistctrlState);
  return m;
}

k5::control::SetAutomaticDistanceControlDistance makeSetAutomaticDistanceControlDistance(std::int64_t distance) {
  k5::control::SetAutomaticDistanceControlDistance m;
  setInt32(m, k5::control::SetAutomaticDistanceControlDistance::kDistanceFieldNumber, distance);
  return m;
}

// Absence has two levels. No argument leaves the value field out, while a given NullableInt makes
// the field present even if it is empty inside. makeSetVerticalMin works the same way.
k5::control::SetVerticalMax makeSetVerticalMax(std::optional<NullableInt> value) {
  k5::control::SetVerticalMax m;
  if (value) *m.mutable_value() = *value;
  return m;
}

k5::control::SetVerticalMin makeSetVerticalMin(std::optional<NullableInt> value) {
  k5::control::SetVerticalMin m;
  if (value) *m.mutable_value() = *value;
  return m;
}

k5::control::SetSteerStep makeSetSteerStep(std::int64_t value) {
  k5::control::SetSteerStep m;
  m.set_value(value);
  return m;
}

k5::control::SetRelativeControl makeSetRelativeControl(k5::control::DriveAxis axis, std::int64_t value) {
  k5::control::SetRelativeControl m;
  setInt32(m, k5::control::SetRelativeControl::kValueFieldNumber, value);
  m.set_axis(axis);
  return m;
}

k5::control::SetWallDistanceStep makeSetWallDistanceStep(std::int64_t value) {
  k5::control::SetWallDistanceStep m;
  m.set_value(value);
  return m;
}

// Without an axis the field stays unset, which differs from naming the axis whose enum number is
// 0.
k5::control::DriveHome makeDriveHome(std::optional<k5::control::DriveAxis> axis) {
  k5::control::DriveHome m;
  if (axis) m.set_axis(*axis);
  return m;
}

k5::InitializeDevice makeInitializeDevice(bool onRails, std::int64_t time) {
  k5::InitializeDevice m;
  m.set_onrails(onRails);
  setUInt32(m, k5::InitializeDevice::kTimeFieldNumber, time);
  return m;
}

k5::maintenance::CleanHeads makeCleanHeads(k5::globals::InkChannel channel) {
  k5::maintenance::CleanHeads m;
  m.set_channel(channel);
  return m;
}

// The three numbers are fixed and all set, so none is left to a default on the receiving side.
k5::maintenance::Beep beepMessage() {
  k5::maintenance::Beep m;
  m.set_times(1);
  m.set_length(100);
  m.set_gap(1);
  return m;
}

k5::filesystem::DeleteFile makeDeleteFile(const std::string& fileId) {
  k5::filesystem::DeleteFile m;
  m.set_fileid(fileId);
  return m;
}

k5::globals::ChannelMap makeChannelMap(std::int64_t cyan, std::int64_t magenta, std::int64_t yellow, std::int64_t key,
                                       std::int64_t fifth) {
  k5::globals::ChannelMap m;
  m.set_cyan(cyan);
  m.set_magenta(magenta);
  m.set_yellow(yellow);
  m.set_key(key);
  m.set_fifth(fifth);
  return m;
}

k5::globals::WiFiNetwork makeWiFiNetwork(const std::string& ssid, const std::string& passphrase) {
  k5::globals::WiFiNetwork m;
  m.set_ssid(ssid);
  m.set_passphrase(passphrase);
  return m;
}

k5::settings::SetWifiNetworks makeSetWifiNetworks(const std::vector<k5::globals::WiFiNetwork>& networks) {
  k5::settings::SetWifiNetworks m;
  // Each network is copied into a new element, so order and duplicates are kept; an empty vector
  // gives an empty list.
  for (const auto& network : networks) *m.add_value() = network;
  return m;
}

k5::settings::SetWifiCountryCode makeSetWifiCountryCode(const std::string& value) {
  k5::settings::SetWifiCountryCode m;
  m.set_value(value);
  return m;
}

// This function and the seven wrappers after it only choose the message type; the work is done in
// valueCommand.
k5::settings::SetUVIntensity makeSetUVIntensity(std::int64_t value) {
  return valueCommand<k5::settings::SetUVIntensity>(value);
}
k5::settings::SetWheelDiameter makeSetWheelDiameter(std::int64_t value) {
  return valueCommand<k5::settings::SetWheelDiameter>(value);
}
k5::settings::SetDwellTimeMax makeSetDwellTimeMax(std::int64_t value) {
  return valueCommand<k5::settings::SetDwellTimeMax>(value);
}
k5::settings::SetDwellTimeStart makeSetDwellTimeStart(std::int64_t value) {
  return valueCommand<k5::settings::SetDwellTimeStart>(value);
}
k5::settings::SetWifiChannel makeSetWifiChannel(std::int64_t value) {
  return valueCommand<k5::settings::SetWifiChannel>(value);
}
k5::settings::SetYSpeed makeSetYSpeed(std::int64_t value) { return valueCommand<k5::settings::SetYSpeed>(value); }
k5::settings::SetYResetSpeed makeSetYResetSpeed(std::int64_t value) {
  return valueCommand<k5::settings::SetYResetSpeed>(value);
}
k5::settings::SetBeeperInterval makeSetBeeperInterval(std::int64_t value) {
  return valueCommand<k5::settings::SetBeeperInterval>(value);
}

k5::settings::SetDisconnectBehavior makeSetDisconnectBehavior(k5::settings::DisconnectBehavior value) {
  k5::settings::SetDisconnectBehavior m;
  m.set_value(value);
  return m;
}

// The value is set on every call; savedValue is a separate field that stays unset unless given,
// and is not filled in from value.
k5::settings::SetPrintStartPosition makeSetPrintStartPosition(
    k5::settings::PrintStartPosition value, std::optional<k5::settings::PrintStartPosition> savedValue) {
  k5::settings::SetPrintStartPosition m;
  m.set_value(value);
  if (savedValue) m.set_savedvalue(*savedValue);
  return m;
}

// Builds a partial record: a field appears only if its argument was given. With just ySpeed given
// as 0, that zero is set and the other fields stay unset. Nested messages are copied whole, while
// plain numbers go through setUInt32.
k5::settings::Settings makeSettings(const SettingsArgs& a) {
  using S = k5::settings::Settings;
  S m;
  if (a.inkTemperature) *m.mutable_inktemperature() = *a.inkTemperature;
  if (a.uvIntensity) setUInt32(m, S::kUvIntensityFieldNumber, *a.uvIntensity);
  if (a.vOffsetsUp) *m.mutable_voffsetsup() = *a.vOffsetsUp;
  if (a.vOffsetsDown) *m.mutable_voffsetsdown() = *a.vOffsetsDown;
  if (a.wheelDiameter) setUInt32(m, S::kWheelDiameterFieldNumber, *a.wheelDiameter);
  if (a.printshotNum) *m.mutable_printshotnum() = *a.printshotNum;
  if (a.dwellTimeMax) setUInt32(m, S::kDwellTimeMaxFieldNumber, *a.dwellTimeMax);
  if (a.dwellTimeStart) setUInt32(m, S::kDwellTimeStartFieldNumber, *a.dwellTimeStart);
  if (a.ySpeed) setUInt32(m, S::kYSpeedFieldNumber, *a.ySpeed);
  if (a.beeperInterval) setUInt32(m, S::kBeeperIntervalFieldNumber, *a.beeperInterval);
  if (a.hOffsets) *m.mutable_hoffsets() = *a.hOffsets;
  if (a.laserOffset) *m.mutable_laseroffset() = *a.laserOffset;
  if (a.yResetSpeed) setUInt32(m, S::kYResetSpeedFieldNumber, *a.yResetSpeed);
  if (a.printStartPosition) *m.mutable_printstartposition() = *a.printStartPosition;
  return m;
}

k5::printjob::PrintjobUpdate makePrintjobUpdate(std::optional<k5::printjob::PrintjobState> printState) {
  k5::printjob::PrintjobUpdate m;
  if (printState) m.set_printstate(*printState);
  return m;
}

// Four numbers of one type, the remaining time before the elapsed one. Nothing here compares the
// current swath with the total or derives one time from the other.
k5::printjob::PrintjobProgress makePrintjobProgress(std::int64_t currentSwath, std::int64_t totalSwaths,
                                                    std::int64_t timeRemaining, std::int64_t timeElapsed) {
  using M = k5::printjob::PrintjobProgress;
  M m;
  setUInt32(m, M::kCurrentSwathFieldNumber, currentSwath);
  setUInt32(m, M::kTotalSwathsFieldNumber, totalSwaths);
  setUInt32(m, M::kTimeRemainingFieldNumber, timeRemaining);
  setUInt32(m, M::kTimeElapsedFieldNumber, timeElapsed);
  return m;
}

k5::update::UpdateProgress makeUpdateProgress(std::int64_t type, const std::string& message,
                                              std::int64_t totalProgress) {
  using M = k5::update::UpdateProgress;
  M m;
  setInt32(m, M::kTypeFieldNumber, type);
  m.set_message(message);
  setInt32(m, M::kTotalProgressFieldNumber, totalProgress);
  // The totalProgress argument fills a different field; progress itself is set to 0 explicitly so
  // that it is present.
  m.set_progress(0);
  return m;
}

k5::update::UpdateDetected makeDemoUpdateDetected() {
  k5::update::UpdateDetected m;
  m.set_version("1.0.0");
  return m;
}

k5::settings::LaserOffset makeLaserOffset() {
  k5::settings::LaserOffset m;
  // The zeros are not redundant: encode writes a set field even at its default, so x 0 and y 0
  // both go out, where an untouched message would be empty.
  m.set_x(0);
  m.set_y(0);
  return m;
}

k5::filesystem::Filesystem makeFilesystem(const std::map<std::string, k5::filesystem::FileInfo>& files) {
  k5::filesystem::Filesystem m;
  auto& target = *m.mutable_files();
  // The source map is sorted but a protobuf map promises no order; encode brings the key order
  // back. The key is taken as given and is not compared with the fileId inside info.
  for (const auto& [id, info] : files) target[id] = info;
  m.set_mounted(true);
  return m;
}

// Identity, sizes, times, ink and colour data come from the arguments; engine version, resolution
// and profile names are constants, so files made here share them.
k5::filesystem::FileInfo makeDemoFileInfo(const DemoFileInfoArgs& a) {
  k5::filesystem::FileInfo m;
  m.set_fileid(a.fileId);
  m.set_filename(a.fileName);
  m.set_filesize(a.fileSize);
  m.set_processingtime(a.processingTime);
  m.set_creationtime(a.creationTime);
  *m.mutable_inkestimate() = a.inkEstimate;
  m.set_engineversion("demo");
  m.set_printwidth(a.printWidth);
  m.set_printheight(a.printHeight);
  m.set_iswhite(a.isWhite);
  m.set_vdpi(720);
  m.set_hdpi(600);
  m.set_iccprofileused(true);
  m.set_iccinputprofile("inputProfile");
  m.set_iccoutputprofile("outputProfile");
  *m.mutable_colormultiples() = a.colorMultiples;
  return m;
}

// A false fifthAvailable leaves the field unset, unlike onRails in makeInitializeDevice, which is
// set either way.
k5::DeviceState makeDeviceState(std::optional<k5::globals::ChannelMap> inkTemperature, bool fifthAvailable) {
  k5::DeviceState m;
  if (inkTemperature) *m.mutable_inktemperature() = *inkTemperature;
  if (fifthAvailable) m.set_fifthavailable(true);
  return m;
}

// Edits the caller's state in place and leaves its other fields alone, so it can follow
// makeDeviceState.
void setPrintHeadMountLongRear(k5::DeviceState& state) { state.set_printheadmount(k5::LONG_REAR); }

}  // namespace kv::protocol
