#pragma once
// The simulated printer: the printer model's interface over the simulation core, so that every
// screen runs unchanged without hardware. It opens no socket. Each command is answered 50 ms
// after it was sent, in the order sent; it is connected 250 ms after construction, for good.
// Its settings persist in "settings.json" in the application-support directory.
#include "foundation/console.h"
#include "foundation/log.h"
#include "printer/printer_model.h"
#include "printer/simulation/core/simulated_printer.h"
#include "printer/simulation/core/upload_folder.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class PrinterMock : public PrinterModel {
  Q_OBJECT
 public:
  static constexpr sim::Milliseconds kAnswerDelay{50};
  static constexpr sim::Milliseconds kConnectDelay{250};
  static constexpr const char* kNewestKnownFirmware = "1.0.0";
  // A settings file larger than this is not read.
  static constexpr qint64 kSettingsFileLimit = 1 << 20;

  struct Options {
    // Where "settings.json" lies; an empty text means unknown (nothing is loaded or saved).
    // Empty function: the platform's application-data folder.
    std::function<QString()> applicationSupportDirectory;
    // Empty: timers on this thread's event loop. Tests give a ManualScheduler.
    std::shared_ptr<sim::Scheduler> scheduler;
    // Times the handling of each event; empty: steady clock.
    std::shared_ptr<const MonotonicClock> clock;
    // Where the simulated update writes its lines; empty: the application's console.
    ConsoleSink console;
    // Where the example images lie.
    QString assetRoot = QStringLiteral(":/assets");
  };
  // Bytes taken per step of a simulated upload.
  static constexpr qint64 kUploadChunk = 1 << 20;

  PrinterMock();
  explicit PrinterMock(Options options, QObject* parent = nullptr);
  ~PrinterMock() override;

  bool isSimulated() const override { return true; }
  // The simulated connection.
  void connect() override;
  using QObject::connect;
  // Queue the command; it is handled kAnswerDelay later. Always true.
  bool sendCommand(const k5::DeviceMessage& message) override;
  // Initializes on the rails, as the initialization dialog's first button does.
  void initializeForTutorial() override;
  bool sendUdp(const k5::DeviceMessage& message) override;
  // Reports the whole state anew, as a printer answers its subscriptions.
  bool subscribeAllTopics() override;
  // The simulated printer offers every feature of this application: true while connected, for
  // any required version text that parses.
  bool isFirmwareAtLeast(const QString& required) const override;
  // Takes the file as the printer would, without a network: the same progress and outcome. A
  // print file is kept in the uploads folder and listed among the upload files.
  void uploadFile(const QString& path, const QString& endpoint, UploadHandlers handlers) override;
  // The preview from the application's example images, by file id.
  QWidget* printerPreviewImage(const QString& fileId, const PreviewViewOptions& options, QWidget* parent) override;
  // The asset behind a file id's preview.
  static QString previewAsset(const QString& fileId, bool white);
  // Where uploaded print files are kept; empty while the directory is unknown.
  QString uploadsDirectory() const;

  // True while a simulated print is paused.
  bool paused() const { return simulation_->state().paused; }
  // Commands sent and not handled yet.
  std::size_t pendingCommands() const { return queue_.size(); }
  // The settings file; empty while the directory is unknown.
  QString settingsFilePath() const;
  const sim::SimulatedPrinter& simulation() const { return *simulation_; }
  // Sets up a scenario (limits, a position, a job): replaces the simulated state and reports it
  // on every topic, as the printer would.
  void setScenario(const sim::PrinterState& state);
  const Logger& logger() const { return logger_; }

 private:
  // The simulation's events take the same path as a printer's.
  void deliver(const sim::EventList& events);
  void reportSnapshot();
  void answerNext();
  void loadSettingsFile();
  void saveSettingsFile();
  const Logger& eventLogger() const override { return logger_; }
  void log(sim::SimLogLevel level, const std::string& text) const;
  void loadUploads();
  sim::Scheduler::TaskId later(sim::Milliseconds delay, std::function<void()> task);

  Options options_;
  Logger logger_{QStringLiteral("PrinterMock")};
  std::shared_ptr<sim::Scheduler> scheduler_;
  std::unique_ptr<sim::SimulatedPrinter> simulation_;
  std::deque<k5::DeviceMessage> queue_;
  std::vector<sim::Scheduler::TaskId> tasks_;
};

}  // namespace kv
