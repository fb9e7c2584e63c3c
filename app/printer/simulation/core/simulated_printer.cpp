/*
 * Runs a printer in memory: commands change one state record, and timers and delays move print
 * jobs, updates, the initialisation and the connection forward. A command passes through handle
 * and dispatch, which give a step naming the parts of the state it touched. finishStep turns that
 * step into a change notice, events and a settings save. Work done by timers and delays ends in
 * the same finishStep, but its events go to a hook instead of being returned. The scheduler must
 * outlive the object, because the destructor cancels pending delays on it.
 */
#include "printer/simulation/core/simulated_printer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "printer/protocol/enums.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"
#include "printer/protocol/text_form.h"
#include "printer/protocol/vertical_limits.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/simulation/core/safe_math.h"

namespace kv::sim {

namespace {

using k5::DeviceMessage;

// Goes through the plain number because an enum field can carry a number that no enumerator names,
// and such a channel must not become a key in the settings maps.
bool knownChannel(k5::globals::InkChannel channel) {
  return protocol::enumFromNumber<k5::globals::InkChannel>(static_cast<int>(channel)).has_value();
}

// NaN and the infinities get fixed spellings, since the text std::to_string gives for them depends
// on the standard library.
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return std::to_string(value);
}

std::string unknownChannel(const char* setting, int channel) {
  return std::string("Cannot set ") + setting + ": unknown channel " + std::to_string(channel);
}

std::string limitsCross(std::int64_t lower, std::int64_t upper) {
  return "Cannot move vertically: the limits cross (lower " + std::to_string(lower) + ", upper " +
         std::to_string(upper) + ")";
}

// The settings taken as they come; false: `command` sets none of them.
bool setPlainValue(const DeviceMessage& command, k5::settings::Settings& settings) {
  switch (command.command_case()) {
    case DeviceMessage::kSettingsBeeperInterval:
      settings.set_beeperinterval(command.settingsbeeperinterval().value());
      break;
    case DeviceMessage::kSettingsDisconnectBehavior:
      settings.set_disconnectbehaviour(command.settingsdisconnectbehavior().value());
      break;
    case DeviceMessage::kSettingsDisconnectDetectionTimeout:
      settings.set_disconnectdetectiontimeout(command.settingsdisconnectdetectiontimeout().value());
      break;
    case DeviceMessage::kSettingsDwellTimeMax:
      settings.set_dwelltimemax(command.settingsdwelltimemax().value());
      break;
    case DeviceMessage::kSettingsDwellTimeStart:
      settings.set_dwelltimestart(command.settingsdwelltimestart().value());
      break;
    case DeviceMessage::kSettingsWheelDiameter:
      settings.set_wheeldiameter(command.settingswheeldiameter().value());
      break;
    case DeviceMessage::kSettingsUvIntensity:
      settings.set_uvintensity(command.settingsuvintensity().value());
      break;
    case DeviceMessage::kSettingsWifiChannel:
      settings.set_wifichannel(command.settingswifichannel().value());
      break;
    case DeviceMessage::kSettingsWifiCountryCode:
      settings.set_wificountrycode(command.settingswificountrycode().value());
      break;
    case DeviceMessage::kSettingsXCalibrationDistance:
      settings.set_xcalibrationdistance(command.settingsxcalibrationdistance().value());
      break;
    case DeviceMessage::kSettingsXFwdFeedOffset:
      settings.set_xfwdfeedoffset(command.settingsxfwdfeedoffset().value());
      break;
    case DeviceMessage::kSettingsYResetSpeed:
      settings.set_yresetspeed(command.settingsyresetspeed().value());
      break;
    case DeviceMessage::kSettingsYSpeed:
      settings.set_yspeed(command.settingsyspeed().value());
      break;
    case DeviceMessage::kSettingsLaserOffset: {
      const auto& set = command.settingslaseroffset();
      auto* offset = settings.mutable_laseroffset();
      // Only the coordinates present in the command are written: a command with x alone keeps the
      // stored y.
      if (set.has_x()) offset->set_x(set.x());
      if (set.has_y()) offset->set_y(set.y());
      break;
    }
    case DeviceMessage::kSettingsDistctrlMode:
      *settings.mutable_automaticdistancecontrolmode() = command.settingsdistctrlmode();
      break;
    case DeviceMessage::kSettingsPrintStartPosition: {
      const auto& set = command.settingsprintstartposition();
      auto* position = settings.mutable_printstartposition();
      position->set_value(set.value());
      // The value is overwritten each time, but an absent saved value leaves the earlier one in
      // place.
      if (set.has_savedvalue()) position->set_savedvalue(set.savedvalue());
      break;
    }
    default:
      return false;
  }
  return true;
}

// Sets the channel's value in `map`: the refusal when the channel is unknown, empty otherwise.
template <typename Map, typename Set>
std::string setKnownChannel(Map& map, const Set& set, const char* setting) {
  // The check comes before the write, so a refused command leaves the map as it was. Since an
  // empty string means success, a refusal text must never be empty.
  if (!knownChannel(set.channel())) return unknownChannel(setting, set.channel());
  protocol::setChannelValue(map, set.channel(), set.value());
  return std::string();
}

// The settings whose channel, direction or number is checked first: the refusal, empty when
// the value was set; none when `command` sets none of them.
std::optional<std::string> setCheckedValue(const DeviceMessage& command, k5::settings::Settings& settings) {
  switch (command.command_case()) {
    case DeviceMessage::kSettingsHorizontalOffset:
      return setKnownChannel(*settings.mutable_hoffsets(), command.settingshorizontaloffset(), "horizontal offset");
    case DeviceMessage::kSettingsInkTemperature:
      return setKnownChannel(*settings.mutable_inktemperature(), command.settingsinktemperature(), "ink temperature");
    case DeviceMessage::kSettingsPrintshotNum:
      return setKnownChannel(*settings.mutable_printshotnum(), command.settingsprintshotnum(), "print shot count");
    case DeviceMessage::kSettingsVerticalOffset: {
      const auto& set = command.settingsverticaloffset();
      if (!knownChannel(set.channel())) return unknownChannel("vertical offset", set.channel());
      // The choice below tests for UP alone, so without this check an unknown direction number
      // would be stored among the down offsets.
      if (!protocol::enumFromNumber<k5::settings::Direction>(set.direction())) {
        return "Cannot set vertical offset: unknown direction " + std::to_string(set.direction());
      }
      auto* map = set.direction() == k5::settings::UP ? settings.mutable_voffsetsup() : settings.mutable_voffsetsdown();
      protocol::setChannelValue(*map, set.channel(), set.value());
      return std::string();
    }
    case DeviceMessage::kSettingsXadjustment: {
      const float value = command.settingsxadjustment().value();
      // Without this test a NaN or an infinity would be stored and then published with the
      // settings.
      if (!std::isfinite(value)) return "Cannot set x adjustment: " + numberText(value) + " is not finite";
      settings.set_xadjustment(value);
      return std::string();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

SimulatedPrinter::SimulatedPrinter(Scheduler& scheduler, Hooks hooks)
    : scheduler_(scheduler), hooks_(std::move(hooks)), jobTimer_(scheduler), updateTimer_(scheduler) {
  state_.deviceState = initialDeviceState();
  state_.updateProgress = initialUpdateProgress();
  state_.filesystem = demoFilesystem();
  state_.settings = defaultSettings();
}

SimulatedPrinter::~SimulatedPrinter() {
  // The delayed tasks capture this, so one left in the queue would run on a destroyed object. A
  // task removes its own id when it runs, which leaves only pending ids here.
  for (const auto id : delays_) scheduler_.cancel(id);
}

void SimulatedPrinter::log(SimLogLevel level, const std::string& text) const {
  if (hooks_.log) hooks_.log(level, text);
}

// The operation state is held twice, and this writes both copies. eventsFor sends opState, so a
// change made only inside deviceState would not show in a device state event.
void SimulatedPrinter::setOperationState(k5::OperationState state) {
  state_.opState = state;
  state_.deviceState.set_opstate(state);
}

// An exception thrown in dispatch becomes a refusal that carries its text. finishStep runs outside
// the try block, so an exception from a hook it calls passes on to the caller.
SimulatedPrinter::Result SimulatedPrinter::handle(const DeviceMessage& command) {
  Step step;
  try {
    step = dispatch(command);
  } catch (const std::exception& error) {
    step = refuse(error.what());
  }
  Result result;
  result.outcome = step.outcome;
  result.error = step.error;
  finishStep(step, false, &result.events);
  return result;
}

// Runs the effects of a step in a fixed order: change notice, events, save. The events are built
// after the changed hook has run, so they include whatever that hook altered in the state. `later`
// chooses their route: the events hook for work that timers and delays started, `out` for a
// command's direct answer, so the same events are not delivered twice.
void SimulatedPrinter::finishStep(const Step& step, bool later, EventList* out) {
  // A refused step is only logged: no change notice, no events and no save follow.
  if (step.outcome == Outcome::Refused) {
    log(SimLogLevel::Warning, step.error);
    return;
  }
  if (step.notify && hooks_.changed) hooks_.changed();
  EventList events = eventsFor(step.parts);
  if (later) {
    if (!events.empty() && hooks_.events) hooks_.events(events);
  } else if (out != nullptr) {
    *out = std::move(events);
  }
  if (step.save && hooks_.saveSettings) hooks_.saveSettings();
}

// Nothing is rolled back here, so a method that may refuse has to finish its checks before it
// writes to the state.
SimulatedPrinter::Step SimulatedPrinter::refuse(std::string error) {
  Step step;
  step.outcome = Outcome::Refused;
  step.notify = false;
  step.error = std::move(error);
  return step;
}

SimulatedPrinter::Step SimulatedPrinter::dispatch(const DeviceMessage& command) {
  Step step;
  switch (command.command_case()) {
    case DeviceMessage::kInitializeDevice:
      return initializeDevice(command.initializedevice().onrails());
    case DeviceMessage::kControlVertical:
      return moveVertical(command.controlvertical().value());
    // Steering changes nothing in the simulation. Clearing notify keeps the changed hook from
    // being called for it.
    case DeviceMessage::kControlSteering:
      step.outcome = Outcome::Ignored;
      step.notify = false;
      return step;
    case DeviceMessage::kControlDistance:
      return moveHead(command.controldistance().value());
    case DeviceMessage::kControlVmin:
    case DeviceMessage::kControlVmax: {
      const bool lower = command.command_case() == DeviceMessage::kControlVmin;
      // Reading an unset message field yields a default message, not an error, so presence is
      // tested separately. A command without a value then makes the limit null, as one with an
      // explicit null does.
      const bool given = lower ? command.controlvmin().has_value() : command.controlvmax().has_value();
      const auto& value = lower ? command.controlvmin().value() : command.controlvmax().value();
      const auto number = given ? protocol::nullableValue(value) : std::nullopt;
      k5::control::DriveParams params = state_.driveParams;
      auto* limit = lower ? params.mutable_verticalsoftlowerlimit() : params.mutable_verticalsoftupperlimit();
      *limit = protocol::makeNullableInt(number);
      state_.driveParams = params;
      step.parts = kDriveParams;
      return step;
    }
    case DeviceMessage::kControlVHeight:
      return setVerticalHeight(command.controlvheight().position());
    case DeviceMessage::kControlWallDistanceStep:
      // saturatingAdd stops at the end of the integer range, where plain signed addition would
      // overflow with undefined behaviour. The head range that moveHead applies is not used for
      // this step.
      state_.headDistance = saturatingAdd(state_.headDistance, command.controlwalldistancestep().value());
      step.parts = kPosition;
      return step;
    case DeviceMessage::kRelativeControl: {
      const auto& relative = command.relativecontrol();
      // A command for an axis other than Y or Z leaves the position unchanged and is not refused.
      if (relative.axis() == k5::control::Y) {
        state_.verticalPosition = saturatingAdd(state_.verticalPosition, relative.value());
        step.parts = kPosition;
      } else if (relative.axis() == k5::control::Z) {
        state_.headDistance = saturatingAdd(state_.headDistance, relative.value());
        step.parts = kPosition;
      }
      return step;
    }
    case DeviceMessage::kControlDistctrlDist:
      state_.headDistance = command.controldistctrldist().distance();
      step.parts = kPosition;
      return step;
    case DeviceMessage::kControlDistctrl: {
      k5::control::DriveParams params = state_.driveParams;
      params.set_autodistctrlsetting(command.controldistctrl().autodistctrlstate());
      state_.driveParams = params;
      step.parts = kDriveParams;
      return step;
    }
    case DeviceMessage::kDeleteFile:
      return deleteFile(command.deletefile().fileid());
    case DeviceMessage::kPrintjobCreate:
      return createPrintjob(command.printjobcreate());
    case DeviceMessage::kPrintjobChange:
      return changePrintjob(command.printjobchange());
    case DeviceMessage::kInstallUpdate:
      return installUpdate();
    // In the simulation a beep command makes a demo update appear: it is stored as the pending
    // update and reported as an update-detected event.
    case DeviceMessage::kBeep:
      state_.pendingUpdate = protocol::makeDemoUpdateDetected();
      step.parts = kPendingUpdate;
      return step;
    // A new setting needs a case here and one in setPlainValue or setCheckedValue. Without the
    // first it is logged as an unknown message; without the second applySetting refuses it.
    case DeviceMessage::kSettingsInkTemperature:
    case DeviceMessage::kSettingsUvIntensity:
    case DeviceMessage::kSettingsDisconnectBehavior:
    case DeviceMessage::kSettingsDisconnectDetectionTimeout:
    case DeviceMessage::kSettingsVerticalOffset:
    case DeviceMessage::kSettingsWheelDiameter:
    case DeviceMessage::kSettingsPrintshotNum:
    case DeviceMessage::kSettingsDwellTimeMax:
    case DeviceMessage::kSettingsDwellTimeStart:
    case DeviceMessage::kSettingsXadjustment:
    case DeviceMessage::kSettingsWifiChannel:
    case DeviceMessage::kSettingsWifiCountryCode:
    case DeviceMessage::kSettingsYSpeed:
    case DeviceMessage::kSettingsBeeperInterval:
    case DeviceMessage::kSettingsXCalibrationDistance:
    case DeviceMessage::kSettingsXFwdFeedOffset:
    case DeviceMessage::kSettingsWifiNetworks:
    case DeviceMessage::kSettingsHorizontalOffset:
    case DeviceMessage::kSettingsYResetSpeed:
    case DeviceMessage::kSettingsDistctrlMode:
    case DeviceMessage::kSettingsLaserOffset:
    case DeviceMessage::kSettingsPrintStartPosition:
      return applySetting(command);
    case DeviceMessage::kKeepalive:
      step.outcome = Outcome::Ignored;
      step.notify = false;
      return step;
    default:
      log(SimLogLevel::Info, "Unknown message " + protocol::messageText(command));
      step.outcome = Outcome::Unknown;
      step.notify = false;
      return step;
  }
}

// Reports INIT at once and IDLE when the delay ends. Setting opState alone is enough for the first
// event, because eventsFor copies it over the field in deviceState. When two calls overlap, the
// one that finishes last decides the rails setting.
SimulatedPrinter::Step SimulatedPrinter::initializeDevice(bool onRails) {
  state_.opState = k5::INIT;
  Step step;
  step.parts = kDeviceState;
  // Each initialisation finishes on its own, a second later.
  auto id = std::make_shared<Scheduler::TaskId>(0);
  *id = scheduler_.schedule(kInitializationTime, [this, onRails, id] {
    // The id exists only once schedule has returned, so the task reads it through the shared
    // pointer. This needs a scheduler that does not run the task inside schedule: *id would still
    // be 0, and the id of a finished task would then stay in delays_.
    std::erase(delays_, *id);
    state_.deviceState.set_opstate(k5::IDLE);
    protocol::setPrintHeadMountLongRear(state_.deviceState);
    state_.deviceState.set_onrails(onRails);
    state_.opState = k5::IDLE;
    Step done;
    done.parts = kDeviceState;
    finishStep(done, true, nullptr);
  });
  delays_.push_back(*id);
  return step;
}

SimulatedPrinter::Step SimulatedPrinter::moveVertical(double value) {
  // Tested before the arithmetic because NaN and infinity have no integer value to convert to.
  if (!std::isfinite(value)) return refuse("Cannot drive vertically: value " + numberText(value) + " is not finite");
  // A soft limit set in the drive parameters wins over the built-in bound. The fallback for the
  // lower limit is a separate constant from the one in setVerticalHeight, so the lowest reachable
  // position can differ between the two commands.
  const auto lower = protocol::effectiveLowerVerticalLimit(state_.driveParams).value_or(kVerticalDriveLowest);
  const auto upper = protocol::effectiveUpperVerticalLimit(state_.driveParams).value_or(kVerticalHighest);
  const auto target = saturatingAdd(state_.verticalPosition, truncateToInt64(value * kVerticalDriveStep));
  const auto clamped = clampToRange(target, lower, upper);
  // The two soft limits are set by separate commands, so the lower can end up above the upper, say
  // 500 over 300. No position fits both, and the move is refused with the position unchanged.
  if (!clamped) {
    return refuse(limitsCross(lower, upper));
  }
  state_.verticalPosition = *clamped;
  Step step;
  step.parts = kPosition;
  return step;
}

SimulatedPrinter::Step SimulatedPrinter::moveHead(double value) {
  if (!std::isfinite(value)) return refuse("Cannot drive the head: value " + numberText(value) + " is not finite");
  const auto target = saturatingAdd(state_.headDistance, truncateToInt64(value * kHeadDriveStep));
  // Dereferenced without a test because the range runs between two constants. Commands cannot make
  // it cross, as they can with the vertical limits.
  state_.headDistance = *clampToRange(target, 0, kHeadDistanceHighest);
  Step step;
  step.parts = kPosition;
  return step;
}

// Takes an absolute target, where moveVertical adds to the current position. A target outside the
// limits is pulled to the nearest one, not refused: with limits 100 and 900, a request for 1000
// ends at 900.
SimulatedPrinter::Step SimulatedPrinter::setVerticalHeight(std::int64_t position) {
  const auto lower = protocol::effectiveLowerVerticalLimit(state_.driveParams).value_or(kVerticalHeightLowest);
  const auto upper = protocol::effectiveUpperVerticalLimit(state_.driveParams).value_or(kVerticalHighest);
  const auto clamped = clampToRange(position, lower, upper);
  if (!clamped) {
    return refuse(limitsCross(lower, upper));
  }
  state_.verticalPosition = *clamped;
  Step step;
  step.parts = kPosition;
  return step;
}

// The pointer refers into the filesystem state and becomes invalid when that file is removed, so
// callers use it at once and do not store it. An id present in both maps gives the mounted file.
const k5::filesystem::FileInfo* SimulatedPrinter::findFile(const std::string& id) const {
  // The mounted storage first, then the files uploaded to the printer.
  const auto& files = state_.filesystem.files();
  if (const auto file = files.find(id); file != files.end()) return &file->second;
  const auto& uploads = state_.filesystem.uploadfiles();
  if (const auto file = uploads.find(id); file != uploads.end()) return &file->second;
  return nullptr;
}

void SimulatedPrinter::addUploadedFiles(const std::vector<k5::filesystem::FileInfo>& files, bool report) {
  auto& uploads = *state_.filesystem.mutable_uploadfiles();
  // An id that was uploaded before is replaced by the new entry, and of duplicates within `files`
  // the last one stays.
  for (const auto& info : files) uploads[info.fileid()] = info;
  // Without a report the files are added silently: no log line, no change notice and no filesystem
  // event.
  if (!report) return;
  log(SimLogLevel::Info, "Files uploaded: " + std::to_string(files.size()));
  Step step;
  step.parts = kFilesystem;
  finishStep(step, true, nullptr);
}

SimulatedPrinter::Step SimulatedPrinter::deleteFile(const std::string& id) {
  // Only files uploaded to the printer can be deleted; the mounted storage is read-only.
  auto& uploads = *state_.filesystem.mutable_uploadfiles();
  // erase returns the number of entries removed, so 0 covers both an unknown id and the id of a
  // mounted file. A running job is not disturbed by the deletion, since jobTick works from the
  // stored progress and does not look the file up again.
  if (uploads.erase(id) == 0) return refuse("Cannot delete: no uploaded file \"" + id + "\"");
  log(SimLogLevel::Info, "File deleted: " + id);
  Step step;
  step.parts = kFilesystem;
  return step;
}

SimulatedPrinter::Step SimulatedPrinter::createPrintjob(const k5::printjob::CreatePrintjob& job) {
  const k5::filesystem::FileInfo* file = findFile(job.fileid());
  if (file == nullptr) return refuse("Cannot create print job: no file \"" + job.fileid() + "\"");
  const std::uint32_t total = swathTotal(file->printwidth(), job.passcount(), kSwathWidth);
  // The remaining time is one unit per swath left: a total of 20 with a start at 13 leaves 7. The
  // comparison below protects the unsigned subtraction, because a start at 25 would otherwise wrap
  // round to a huge number. With such a start, the first tick goes straight to the end of the job.
  const std::uint32_t start = job.startatswath();

  k5::printjob::PrintjobUpdate update = state_.printUpdate;
  *update.mutable_startedas() = job;
  *update.mutable_printprogress() = protocol::makePrintjobProgress(start, total, total > start ? total - start : 0, 0);
  update.set_fileid(job.fileid());
  update.set_simulation(job.simulation());
  update.set_printstate(k5::printjob::CREATED);
  Step step;
  step.parts = kPrintUpdate;
  // Only an immediate start changes the operation state, so only then is a device state event
  // added to the print update.
  if (job.startimmediately()) {
    update.set_printstate(k5::printjob::PRINTING);
    setOperationState(k5::PRINTING);
    step.parts |= kDeviceState;
  }
  state_.printUpdate = update;
  // A pause left over from an earlier job would make jobTick return early on each tick, and the
  // new job would never advance.
  state_.paused = false;
  // Called after the new job has been stored, so the hook can already read it from the state.
  if (hooks_.printStarted) hooks_.printStarted();
  startJobTimer();
  return step;
}

SimulatedPrinter::Step SimulatedPrinter::changePrintjob(const k5::printjob::ChangePrintjob& change) {
  Step step;
  switch (change.command()) {
    case k5::printjob::START:
    // Both commands take the same path. The simulation flag in the print update is not derived
    // from the command; it stays as createPrintjob set it.
    case k5::printjob::START_SIMULATION:
      log(SimLogLevel::Info, "Starting printjob");
      return startPrintjob();
    case k5::printjob::PAUSE:
      // Pausing what does not run would show a paused job that never ends.
      if (!jobTimer_.running()) return refuse("Cannot pause: no print job is running");
      log(SimLogLevel::Info, "Pausing printjob");
      // The timer keeps running during a pause. jobTick returns early instead, which holds the
      // swath and both times where they are until RESUME.
      state_.paused = true;
      state_.printUpdate.set_printstate(k5::printjob::PAUSED);
      step.parts = kPrintUpdate;
      return step;
    case k5::printjob::RESUME:
      // A second RESUME in a row is refused, because the first one has already cleared the paused
      // flag.
      if (!jobTimer_.running() || !state_.paused) return refuse("Cannot resume: no print job is paused");
      log(SimLogLevel::Info, "Resuming printjob");
      state_.paused = false;
      state_.printUpdate.set_printstate(k5::printjob::PRINTING);
      step.parts = kPrintUpdate;
      return step;
    // Unlike PAUSE and RESUME, this does not require a running job. A stopped job ends as DONE,
    // while one that runs through all its swaths ends as NONE in jobTick.
    case k5::printjob::STOP:
      log(SimLogLevel::Info, "Stopping printjob");
      state_.printUpdate.set_printstate(k5::printjob::DONE);
      setOperationState(k5::IDLE);
      state_.paused = false;
      jobTimer_.stop();
      step.parts = kPrintUpdate | kDeviceState;
      return step;
    default:
      step.outcome = Outcome::Ignored;
      step.notify = false;
      return step;
  }
}

SimulatedPrinter::Step SimulatedPrinter::startPrintjob() {
  const k5::filesystem::FileInfo* file = findFile(state_.printUpdate.fileid());
  if (file == nullptr) {
    // Also a start without a created job, and a second start (the job's file is "demo" by then).
    return refuse("Cannot start print job: no file \"" + state_.printUpdate.fileid() + "\"");
  }
  // The pass count has to be read before startedas is replaced further down. The total therefore
  // follows the job as it was created, not the 8 passes of the demo job that is reported
  // afterwards.
  const std::uint32_t total = swathTotal(file->printwidth(), state_.printUpdate.startedas().passcount(), kSwathWidth);

  k5::printjob::PrintjobUpdate update = state_.printUpdate;
  update.set_printstate(k5::printjob::PRINTING);
  update.set_fileid("demo");
  *update.mutable_printprogress() = protocol::makePrintjobProgress(0, total, total, 0);
  *update.mutable_startedas() = protocol::makeCreatePrintjob(
      {.fileId = "demo", .passCount = 8, .biDir = true, .startAtSwath = 13, .driveToLaser = true});
  state_.printUpdate = update;
  setOperationState(k5::PRINTING);
  state_.paused = false;
  if (hooks_.printStarted) hooks_.printStarted();
  startJobTimer();
  Step step;
  step.parts = kPrintUpdate | kDeviceState;
  return step;
}

// There is one timer for print jobs, shared by createPrintjob and startPrintjob, so the simulation
// advances one job at a time.
void SimulatedPrinter::startJobTimer() {
  jobTimer_.start(kJobTick, [this] { jobTick(); });
}

// Advances one swath per tick and needs one more tick to finish. From swath 18 of 20, two ticks
// report 19 and 20; the third stops the timer and reports NONE together with IDLE.
void SimulatedPrinter::jobTick() {
  if (state_.paused) return;
  const auto& progress = state_.printUpdate.printprogress();
  Step step;
  if (progress.currentswath() < progress.totalswaths()) {
    // Filled as a separate message because `progress` refers to the very one that is replaced
    // below.
    k5::printjob::PrintjobProgress next;
    next.set_currentswath(progress.currentswath() + 1);
    next.set_totalswaths(progress.totalswaths());
    // Both times count ticks, one per swath, whatever the length of kJobTick. The saturating
    // helpers hold them at the ends of their range, so a remaining time of 0 does not wrap round.
    next.set_timeremaining(saturatingDecrement(progress.timeremaining()));
    next.set_timeelapsed(saturatingIncrement(progress.timeelapsed()));
    *state_.printUpdate.mutable_printprogress() = next;
    step.parts = kPrintUpdate;
    finishStep(step, true, nullptr);
    return;
  }
  // Stopped before finishStep calls the hooks. In the opposite order, a job that a hook started in
  // response to the events would lose its timer at once.
  jobTimer_.stop();
  state_.printUpdate.set_printstate(k5::printjob::NONE);
  setOperationState(k5::IDLE);
  step.parts = kPrintUpdate | kDeviceState;
  finishStep(step, true, nullptr);
  log(SimLogLevel::Info, "Printjob finished");
  state_.paused = false;
}

SimulatedPrinter::Step SimulatedPrinter::installUpdate() {
  // Two updates at once would interleave their steps.
  if (updateTimer_.running()) return refuse("Cannot install update: an update is already running");
  state_.updateProgress = protocol::makeUpdateProgress(1, "Updating", static_cast<std::int64_t>(kUpdateSteps.size()));
  setOperationState(k5::UPDATING);
  // An earlier update leaves this index at the end of kUpdateSteps. Without the rewind, the first
  // tick would find no step left and report the new update as finished.
  updateStep_ = 0;
  updateTimer_.start(kUpdateTick, [this] { updateTick(); });
  Step step;
  step.parts = kUpdateProgress | kDeviceState;
  return step;
}

// Reports one entry of kUpdateSteps per tick, and the tick after the last entry ends the update.
// Three entries would therefore take four ticks.
void SimulatedPrinter::updateTick() {
  Step step;
  if (updateStep_ < kUpdateSteps.size()) {
    const std::int32_t value = kUpdateSteps[updateStep_++];
    // Starting from the stored progress keeps the text and the step count that installUpdate set.
    // The fallback covers an empty optional.
    k5::update::UpdateProgress progress = state_.updateProgress.value_or(k5::update::UpdateProgress());
    progress.set_progress(value);
    state_.updateProgress = progress;
    if (hooks_.console) hooks_.console("Updating: " + std::to_string(value));
    step.parts = kUpdateProgress;
    finishStep(step, true, nullptr);
    return;
  }
  updateTimer_.stop();
  // With the progress cleared, a client that subscribes to UPDATE later gets no leftover progress
  // event. The end itself is announced once, through kUpdateFinished.
  state_.updateProgress.reset();
  setOperationState(k5::IDLE);
  step.parts = kDeviceState | kUpdateFinished;
  finishStep(step, true, nullptr);
}

SimulatedPrinter::Step SimulatedPrinter::applySetting(const DeviceMessage& command) {
  if (command.command_case() == DeviceMessage::kSettingsWifiNetworks) {
    log(SimLogLevel::Fine, "Cannot set wifi networks on demo printer");
    Step step;
    step.notify = false;
    // The networks are not kept in the state, so there is no change notice and no settings event,
    // but the save hook is still called.
    step.save = true;
    return step;
  }
  // The setters work on a copy that is stored only after one of them has accepted the command, so
  // a refusal or an exception leaves the current settings whole.
  k5::settings::Settings settings = state_.settings;
  if (!setPlainValue(command, settings)) {
    const std::optional<std::string> refusal = setCheckedValue(command, settings);
    // setCheckedValue has three answers: nullopt when it does not know the command, a text when it
    // refuses, and an empty string when the value was set.
    if (!refusal) return refuse("Not a settings command");
    if (!refusal->empty()) return refuse(*refusal);
  }
  state_.settings = settings;
  Step step;
  step.parts = kSettings;
  step.save = true;
  return step;
}

// Reports INIT before returning and queues the rest. The scheduled steps then report, in this
// order, the idle device state, the position, the upper vertical limit and the automatic distance
// control.
void SimulatedPrinter::connect() {
  state_.opState = k5::INIT;
  Step first;
  first.parts = kDeviceState;
  finishStep(first, true, nullptr);
  scheduleConnectStep(1);
}

void SimulatedPrinter::scheduleConnectStep(int index) {
  // Each step runs one turn of the loop after the one before.
  auto id = std::make_shared<Scheduler::TaskId>(0);
  *id = scheduler_.schedule(Milliseconds(0), [this, index, id] {
    std::erase(delays_, *id);
    runConnectStep(index);
  });
  delays_.push_back(*id);
}

void SimulatedPrinter::runConnectStep(int index) {
  Step step;
  switch (index) {
    case 1:
      state_.deviceState.set_opstate(k5::IDLE);
      protocol::setPrintHeadMountLongRear(state_.deviceState);
      state_.deviceState.set_onrails(true);
      *state_.deviceState.mutable_inktemperature() = demoInkTemperature();
      state_.opState = k5::IDLE;
      step.parts = kDeviceState;
      break;
    case 2:
      state_.verticalPosition = kVerticalHeightLowest;
      step.parts = kPosition;
      break;
    case 3: {
      // Only the upper limit is written. While no lower limit is set, vertical moves go on using
      // their own built-in lower bounds.
      k5::control::DriveParams params = state_.driveParams;
      *params.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(kVerticalHighest);
      state_.driveParams = params;
      step.parts = kDriveParams;
      break;
    }
    case 4: {
      k5::control::DriveParams params = state_.driveParams;
      params.set_autodistctrlsetting(true);
      state_.driveParams = params;
      step.parts = kDriveParams;
      break;
    }
    default:
      return;
  }
  finishStep(step, true, nullptr);
  // The next step is queued after this one's events are out, which fixes their order. The 4
  // matches the last case above, so a further case needs a higher bound here to be reached.
  if (index < 4) scheduleConnectStep(index + 1);
}

// Swaps in the whole message without the checks of setCheckedValue, and tells the hooks. Unlike
// applySetting it does not ask for a save.
void SimulatedPrinter::replaceSettings(const k5::settings::Settings& settings) {
  state_.settings = settings;
  Step step;
  step.parts = kSettings;
  finishStep(step, true, nullptr);
}

// Builds one event for each requested part that has data. The order follows the tests below, not
// the way the flags were combined: a stopped job asks for kPrintUpdate | kDeviceState and gets the
// device state first, then the print update.
EventList SimulatedPrinter::eventsFor(unsigned parts) const {
  EventList events;
  if (parts & kDeviceState) {
    k5::DeviceEvent event;
    *event.mutable_devicestate() = state_.deviceState;
    // The model takes its operation state from this field.
    event.mutable_devicestate()->set_opstate(state_.opState);
    events.push_back(std::move(event));
  }
  if (parts & kPosition) {
    k5::DeviceEvent event;
    auto* position = event.mutable_driveposition();
    position->set_cardistance(state_.carDistance);
    position->set_headdistance(state_.headDistance);
    position->set_verticalposition(state_.verticalPosition);
    events.push_back(std::move(event));
  }
  if (parts & kDriveParams) {
    k5::DeviceEvent event;
    *event.mutable_driveparams() = state_.driveParams;
    events.push_back(std::move(event));
  }
  if (parts & kPrintUpdate) {
    k5::DeviceEvent event;
    *event.mutable_printupdate() = state_.printUpdate;
    events.push_back(std::move(event));
  }
  if (parts & kFilesystem) {
    k5::DeviceEvent event;
    *event.mutable_fsdata() = state_.filesystem;
    events.push_back(std::move(event));
  }
  if (parts & kSettings) {
    k5::DeviceEvent event;
    *event.mutable_settings() = state_.settings;
    events.push_back(std::move(event));
  }
  // The flag alone is not enough: with no pending update stored, an event would announce an empty
  // one. The update progress below follows the same rule.
  if ((parts & kPendingUpdate) && state_.pendingUpdate) {
    k5::DeviceEvent event;
    *event.mutable_updatedetected() = *state_.pendingUpdate;
    events.push_back(std::move(event));
  }
  if ((parts & kUpdateProgress) && state_.updateProgress) {
    k5::DeviceEvent event;
    *event.mutable_updateprogress() = *state_.updateProgress;
    events.push_back(std::move(event));
  }
  if (parts & kUpdateFinished) {
    k5::DeviceEvent event;
    // The message has no fields to fill, but calling the mutable accessor selects the event kind.
    // Without it the event would have no kind, and topicOf would find no topic for it.
    event.mutable_updatefinished();
    events.push_back(std::move(event));
  }
  return events;
}

EventList SimulatedPrinter::eventsForTopic(k5::SubscriptionTopic topic) const {
  switch (topic) {
    // Device information has no flag in eventsFor, as no step changes it; it is built from the
    // demo data on request.
    case k5::DEVICE_INFO: {
      k5::DeviceEvent event;
      *event.mutable_deviceinfo() = demoDeviceInformation();
      return {event};
    }
    case k5::DEVICE_STATE:
      return eventsFor(kDeviceState);
    case k5::FILESYSTEM: {
      k5::DeviceEvent event;
      *event.mutable_fsdata() = state_.filesystem;
      return {event};
    }
    case k5::DRIVE_POSITION:
      return eventsFor(kPosition);
    case k5::DRIVE_PARAMS:
      return eventsFor(kDriveParams);
    case k5::PRINTJOB_UPDATE:
      return eventsFor(kPrintUpdate);
    case k5::SETTINGS:
      return eventsFor(kSettings);
    case k5::UPDATE:
      // The answer holds up to two events and is empty when there is neither a pending nor a
      // running update. kUpdateFinished is left out because it marks a moment, not a state that a
      // snapshot could show.
      return eventsFor(kPendingUpdate | kUpdateProgress);
    // A topic the simulation has no snapshot for, such as LOGS, gets an empty answer and not an
    // error.
    default:
      return {};
  }
}

// Gives the topic that decides whether SimulatedPeer passes an event on. A kind without a case
// here yields nullopt, and the peer sends such events whatever is subscribed, so a new event kind
// needs its case to be filtered.
std::optional<k5::SubscriptionTopic> SimulatedPrinter::topicOf(const k5::DeviceEvent& event) {
  using E = k5::DeviceEvent;
  switch (event.eventKind_case()) {
    case E::kDeviceInfo:
      return k5::DEVICE_INFO;
    case E::kDeviceStats:
      return k5::DEVICE_STATS;
    case E::kDeviceState:
      return k5::DEVICE_STATE;
    case E::kMaintenance:
      return k5::MAINTENANCE;
    case E::kFsData:
    case E::kFsIndexing:
    case E::kFsUnmounted:
      return k5::FILESYSTEM;
    case E::kDrivePosition:
      return k5::DRIVE_POSITION;
    case E::kDriveParams:
      return k5::DRIVE_PARAMS;
    case E::kPrintUpdate:
      return k5::PRINTJOB_UPDATE;
    case E::kSettings:
      return k5::SETTINGS;
    case E::kConfig:
      return k5::CONFIG;
    case E::kKeepalive:
      return k5::KEEPALIVE;
    case E::kUpdateDetected:
    case E::kUpdateFinished:
    case E::kUpdateProgress:
      return k5::UPDATE;
    case E::kLogEntry:
      return k5::LOGS;
    default:
      return std::nullopt;
  }
}

}  // namespace kv::sim
