#pragma once
// The simulated printer's state machine, without a window or a socket: it holds what a printer
// would report, takes one DeviceMessage at a time and changes its state the way the printer
// would, and says which DeviceEvents a printer would send about the change. Delays and periodic
// ticks (initialisation, print job, firmware update, the connect sequence) run on an injected
// Scheduler.
//
// Two drivers use it: PrinterMock (the in-process simulated printer) and the fake printer test
// peer, which sends the events over a real WebSocket.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printer/proto/k5.pb.h"
#include "printer/simulation/core/scheduler.h"

namespace kv::sim {

enum class SimLogLevel { Fine, Info, Warning };

// Everything the printer reports, as the printer model would mirror it.
struct PrinterState {
  k5::DeviceState deviceState;
  std::optional<k5::update::UpdateDetected> pendingUpdate;
  std::optional<k5::update::UpdateProgress> updateProgress;
  k5::control::DriveParams driveParams;
  k5::filesystem::Filesystem filesystem;
  std::int64_t headDistance = 20000;
  std::int64_t carDistance = 170000;
  std::int64_t verticalPosition = 402000;
  k5::OperationState opState = k5::UNINITIALIZED;
  k5::printjob::PrintjobUpdate printUpdate;
  // True while a print job is paused.
  bool paused = false;
  k5::settings::Settings settings;
};

using EventList = std::vector<k5::DeviceEvent>;

class SimulatedPrinter {
 public:
  static constexpr Milliseconds kInitializationTime{1000};
  static constexpr Milliseconds kJobTick{1000};
  static constexpr Milliseconds kUpdateTick{1000};
  // Used when no limit is set: vertical drive, vertical height, wall distance.
  static constexpr std::int64_t kVerticalDriveLowest = 220000;
  static constexpr std::int64_t kVerticalHeightLowest = 402000;
  static constexpr std::int64_t kVerticalHighest = 3950000;
  static constexpr std::int64_t kHeadDistanceHighest = 100000;
  static constexpr double kVerticalDriveStep = 50000.0;
  static constexpr double kHeadDriveStep = 2000.0;

  // Everything the simulation tells its driver. Each may be empty.
  struct Hooks {
    // The state changed where a printer model would notify its listeners.
    std::function<void()> changed;
    // Events caused later, by a delay or a tick (those caused by a command come back from handle).
    std::function<void(const EventList&)> events;
    // A print job was created or started: the application shows its progress.
    std::function<void()> printStarted;
    std::function<void(SimLogLevel, const std::string&)> log;
    // Lines the simulated update writes to the console (not to the log).
    std::function<void(const std::string&)> console;
    // The settings changed through a command and should be written to the settings file.
    std::function<void()> saveSettings;
  };

  enum class Outcome {
    Applied,  // the command changed the state (or was taken without a visible change)
    Ignored,  // the command has no effect by design (steering, keep-alive)
    Unknown,  // no row of the command table takes it: logged as "Unknown message "
    Refused,  // the simulation cannot take it (unknown file, second start, non-finite value...)
  };
  struct Result {
    Outcome outcome = Outcome::Applied;
    // For a refused command: why.
    std::string error;
    // What a printer would send in answer, at once.
    EventList events;
  };

  explicit SimulatedPrinter(Scheduler& scheduler, Hooks hooks = {});
  // Cancels every pending delay and tick.
  ~SimulatedPrinter();
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  const PrinterState& state() const { return state_; }
  // Sets up a scenario (hard limits, a position, a file): replaces the state without notifying
  // or sending anything. Running delays and ticks go on with the new state.
  void setState(const PrinterState& state) { state_ = state; }

  // Runs the command table on one command. Never throws for any message content.
  Result handle(const k5::DeviceMessage& command);

  // The simulated connection: INIT now, then IDLE with the head mounted, the vertical position,
  // the soft upper limit and automatic distance control, each one step later (zero delay).
  void connect();

  // Replaces the settings as a whole (the loaded settings file) and notifies; not saved again.
  void replaceSettings(const k5::settings::Settings& settings);

  // Lists uploaded files among the upload files (an id already there is replaced); with
  // `report`, notifies and sends the file system as a later event.
  void addUploadedFiles(const std::vector<k5::filesystem::FileInfo>& files, bool report = true);
  // A file of the mounted storage or an uploaded one; null when there is none of that id.
  const k5::filesystem::FileInfo* findFile(const std::string& id) const;

  bool jobRunning() const { return jobTimer_.running(); }
  bool updateRunning() const { return updateTimer_.running(); }

  // What a printer reports about one topic when it is subscribed: the current snapshot.
  EventList eventsForTopic(k5::SubscriptionTopic topic) const;
  // The topic an event belongs to; none for an error event, which is always sent.
  static std::optional<k5::SubscriptionTopic> topicOf(const k5::DeviceEvent& event);

 private:
  // Which parts of the state a step changed, for the events it causes.
  enum Part : unsigned {
    kDeviceState = 1u << 0,
    kPosition = 1u << 1,
    kDriveParams = 1u << 2,
    kPrintUpdate = 1u << 3,
    kSettings = 1u << 4,
    kPendingUpdate = 1u << 5,
    kUpdateProgress = 1u << 6,
    kUpdateFinished = 1u << 7,
    kFilesystem = 1u << 8,
  };
  struct Step {
    Outcome outcome = Outcome::Applied;
    unsigned parts = 0;
    bool notify = true;
    bool save = false;
    std::string error;
  };

  Step dispatch(const k5::DeviceMessage& command);
  Step refuse(std::string error);
  Step moveVertical(double value);
  Step moveHead(double value);
  Step setVerticalHeight(std::int64_t position);
  Step deleteFile(const std::string& id);
  Step createPrintjob(const k5::printjob::CreatePrintjob& job);
  Step changePrintjob(const k5::printjob::ChangePrintjob& change);
  Step startPrintjob();
  Step installUpdate();
  Step initializeDevice(bool onRails);
  Step applySetting(const k5::DeviceMessage& command);

  void scheduleConnectStep(int index);
  void runConnectStep(int index);
  void setOperationState(k5::OperationState state);
  void startJobTimer();
  void jobTick();
  void updateTick();
  void finishStep(const Step& step, bool later, EventList* out);
  EventList eventsFor(unsigned parts) const;
  void log(SimLogLevel level, const std::string& text) const;

  Scheduler& scheduler_;
  Hooks hooks_;
  PrinterState state_;
  PeriodicTimer jobTimer_;
  PeriodicTimer updateTimer_;
  std::size_t updateStep_ = 0;
  std::vector<Scheduler::TaskId> delays_;
};

}  // namespace kv::sim
