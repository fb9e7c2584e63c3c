#pragma once
// The printer connection and state store. Two implementations are registered under this type
// (the network model and the simulated printer), so no caller can tell which one it talks to.
//
// The base class holds the printer's reported state, which both implementations fill the same
// way, and the derived views that screens read. Setters of the state do not notify: whoever
// changes the state calls notifyListeners() once afterwards. Held messages are replaced as a
// whole, never changed in place.
#include "foundation/log.h"
#include "printer/link/monotonic_clock.h"
#include "printer/printer_transfers.h"
#include "printer/printer_views.h"
#include "printer/proto/k5.pb.h"
#include "printer/update_artifact.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kv {

// An error the printer reported, read for whoever shows it: its token, the kind of error that
// token names and what that kind's text needs.
struct PrinterError {
  enum class Kind { signature, imageNotWithinBounds, rootUnmounted, other };
  Kind kind = Kind::other;
  QString token;     // the printer's errorToken
  QString fileName;  // a signature error's file
  QString context;   // the errorContext as reported; valid JSON
};

// A 64-bit value with its own change signal, emitted only when the value changes.
class ObservableInt64 : public QObject {
  Q_OBJECT
 public:
  explicit ObservableInt64(qint64 initial = 0, QObject* parent = nullptr) : QObject(parent), value_(initial) {}
  qint64 value() const { return value_; }
  void setValue(qint64 value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value_);
  }

 signals:
  void changed(qint64 value);

 private:
  qint64 value_;
};

// The same for a value that may be missing.
class ObservableOptionalInt64 : public QObject {
  Q_OBJECT
 public:
  explicit ObservableOptionalInt64(std::optional<qint64> initial = std::nullopt, QObject* parent = nullptr)
      : QObject(parent), value_(initial) {}
  std::optional<qint64> value() const { return value_; }
  void setValue(std::optional<qint64> value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
  }

 signals:
  void changed();

 private:
  std::optional<qint64> value_;
};

class PrinterModel : public QObject {
  Q_OBJECT
 public:
  // The newest firmware this application knows.
  static constexpr const char* kNewestKnownFirmware = "2.1.21";

  explicit PrinterModel(QObject* parent = nullptr);
  ~PrinterModel() override;

  // ---- Operations -------------------------------------------------------------------------

  // Closes the current link and opens a new one to the printer address in AppSettings. Also
  // brings QObject::connect into scope, which this overload would otherwise hide.
  virtual void connect() = 0;
  using QObject::connect;

  // Writes the command to the printer at once; the outcome comes back as events. Returns false,
  // after logging why, when there is no open link (nothing is queued or resent).
  virtual bool sendCommand(const k5::DeviceMessage& message) = 0;
  // Sends the command as one UDP datagram to the printer (continuous manual control). Returns
  // false when it could not be handed to the socket.
  virtual bool sendUdp(const k5::DeviceMessage& message) = 0;
  // False while datagrams have nowhere to go (the printer address names no host); the
  // continuous controls then show as unavailable. Changes are notified with changed().
  virtual bool fastChannelAvailable() const { return true; }
  // Subscribes to every topic, the printer's log records included, so that it reports all anew.
  virtual bool subscribeAllTopics() = 0;
  // Looks for a newer printer firmware on the artifact service until it finds one; stores it as
  // firmwareUpdateArtifact(). Does nothing where there is no such service.
  virtual void pollFirmwareUpdate() {}
  // The tutorial's machine step: nothing here; the simulated printer initializes on the rails.
  virtual void initializeForTutorial() {}
  // The application ends: the last commands and the link's close leave now, and nothing opens
  // the link again.
  virtual void closeLinkAtExit() {}

  // Sends a local file to the printer's `endpoint` ("/upload" for print files, "/update" for
  // update files). Never throws: every failure ends in handlers.done with ok false.
  virtual void uploadFile(const QString& path, const QString& endpoint, UploadHandlers handlers);
  // A view of a stored file's preview, loaded from the printer; built by the installed
  // PrinterViews.
  virtual QWidget* printerPreviewImage(const QString& fileId, const PreviewViewOptions& options, QWidget* parent);

  // ---- Where the printer answers ----------------------------------------------------------
  // The model is the one that knows where the printer is: screens ask these and build no printer
  // address of their own.

  // "http://" + the printer address + `encodedPath` (percent-encoded, from its "/"), with "?" and
  // `encodedQuery` when given. Invalid while there is no printer address the settings take.
  virtual QUrl httpUrl(const QString& encodedPath, const QString& encodedQuery = {}) const;
  // Where the web browser downloads a print file: "/download/" + `name` (the file's name without
  // its last extension) + ".korvane?id=" + `fileId`, the name encoded as one path segment and the
  // id as a query value.
  QUrl printFileDownloadUrl(const QString& name, const QString& fileId) const;

  // The dialogs that error and update-finished events open; installed at start-up (null: none,
  // and those events are only signalled).
  void setDialogs(std::shared_ptr<PrinterDialogs> dialogs) { dialogs_ = std::move(dialogs); }

  // True for the simulated printer. Screens that differ for it ask this, never the model's type.
  virtual bool isSimulated() const { return false; }

  // True only while connected with known device information whose firmware version lies between
  // `required` and newestKnownFirmware(), both included. False when a version does not parse.
  virtual bool isFirmwareAtLeast(const QString& required) const;

  // The comparison behind isFirmwareAtLeast: required <= reported <= newest.
  static bool firmwareSatisfies(const QString& required, const QString& reported,
                                const QString& newest = QString::fromLatin1(kNewestKnownFirmware));
  // Two versions compared by precedence: negative, zero or positive as a is below, equal to or
  // above b; none when either text is not a version.
  static std::optional<int> compareFirmware(const QString& a, const QString& b);

  // Emits changed(). Also used by whoever stores a firmware artifact.
  void notifyListeners() { emit changed(); }

  // Takes one event the printer reported into the state and notifies once, or reports it through
  // one of the signals below. Both implementations pass every event through here. Throws on an
  // event that cannot be handled; the caller logs it, and the listeners are not notified.
  void handleDeviceEvent(const k5::DeviceEvent& event);

  // ---- Reported state ---------------------------------------------------------------------

  // True while the link to the printer is up.
  bool connected() const { return connected_; }
  // UNINITIALIZED before the first device state and after each new connection attempt.
  k5::OperationState opState() const { return opState_; }
  // Empty messages before the first report; their fields read as their defaults.
  const k5::DeviceState& deviceState() const { return deviceState_; }
  const k5::settings::Settings& settings() const { return settings_; }
  const k5::control::DriveParams& driveParams() const { return driveParams_; }
  // Before the first report: a message with only printState set, to NONE.
  const k5::printjob::PrintjobUpdate& printUpdate() const { return printUpdate_; }
  // None before the first report.
  const std::optional<k5::DeviceInformation>& deviceInformation() const { return deviceInformation_; }
  const std::optional<k5::filesystem::Filesystem>& filesystem() const { return filesystem_; }
  // The file-indexing progress as a fraction 0..1.
  std::optional<double> indexingProgress() const { return indexingProgress_; }
  // An update the printer detected and has not finished installing.
  const std::optional<k5::update::UpdateDetected>& pendingUpdate() const { return pendingUpdate_; }
  const std::optional<k5::update::UpdateProgress>& updateProgress() const { return updateProgress_; }
  // The newest firmware found on the artifact service.
  const std::optional<UpdateArtifact>& firmwareUpdateArtifact() const { return firmwareUpdateArtifact_; }
  void setFirmwareUpdateArtifact(std::optional<UpdateArtifact> artifact) {
    firmwareUpdateArtifact_ = std::move(artifact);
  }
  // The newest firmware version this model supports.
  QString newestKnownFirmware() const { return newestKnownFirmware_; }
  // The firmware text of the device information; none until the printer has reported it.
  std::optional<QString> firmwareVersion() const {
    if (!deviceInformation_ || !deviceInformation_->has_firmwareversion()) return std::nullopt;
    return QString::fromStdString(deviceInformation_->firmwareversion());
  }

  // Positions in micrometres, as the printer reports them. The *Value() objects signal their own
  // changes, independently of changed(); screens that follow the head watch them.
  qint64 verticalPosition() const { return verticalPosition_.value(); }
  qint64 headDistance() const { return headDistance_.value(); }
  std::optional<qint64> carDistance() const { return carDistance_.value(); }
  const ObservableInt64& verticalPositionValue() const { return verticalPosition_; }
  const ObservableInt64& headDistanceValue() const { return headDistance_; }
  const ObservableOptionalInt64& carDistanceValue() const { return carDistance_; }

  // ---- Derived views, read anew at every changed() ----------------------------------------

  k5::settings::PrintStartPosition printStartPosition() const;
  bool automaticDistanceControl() const { return driveParams_.autodistctrlsetting(); }
  bool onRails() const { return deviceState_.onrails(); }
  k5::PrintHeadMount printHeadMount() const { return deviceState_.printheadmount(); }

 signals:
  void changed();
  // A print began: the first active print update after one that was not (once per print).
  void printStarted();
  // The printer reported an error; after its dialog opened, when there are dialogs.
  void errorReported(const kv::PrinterError& error);
  // The printer finished installing an update; after its dialog opened, when there are dialogs.
  void updateFinished();
  // A record of the printer's own log, for the app log.
  void printerLogEntry(const k5::globals::LogEntry& entry);

 protected:
  // What the event handling needs besides the state.
  struct EventHandling {
    std::shared_ptr<const MonotonicClock> clock;  // empty: steady clock
    // Handling of one event that takes longer than this (in whole milliseconds) is logged.
    std::chrono::milliseconds slowHandlingLimit{10};
  };
  void setEventHandling(EventHandling handling);
  // The logger of the event handling's lines.
  virtual const Logger& eventLogger() const;
  // The printer address the settings take; empty while there is none. Here: the registered
  // AppSettings'.
  virtual QString printerAddress() const;

  // State setters for the implementations; none of them notifies.
  void setConnected(bool connected) { connected_ = connected; }
  void setOpState(k5::OperationState state) { opState_ = state; }
  void setDeviceState(k5::DeviceState state) { deviceState_ = std::move(state); }
  void setSettings(k5::settings::Settings settings) { settings_ = std::move(settings); }
  void setDriveParams(k5::control::DriveParams params) { driveParams_ = std::move(params); }
  void setPrintUpdate(k5::printjob::PrintjobUpdate update) { printUpdate_ = std::move(update); }
  void setDeviceInformation(std::optional<k5::DeviceInformation> info) { deviceInformation_ = std::move(info); }
  void setFilesystem(std::optional<k5::filesystem::Filesystem> fs) { filesystem_ = std::move(fs); }
  void setIndexingProgress(std::optional<double> progress) { indexingProgress_ = progress; }
  void setPendingUpdate(std::optional<k5::update::UpdateDetected> update) { pendingUpdate_ = std::move(update); }
  void setUpdateProgress(std::optional<k5::update::UpdateProgress> progress) { updateProgress_ = std::move(progress); }
  void setNewestKnownFirmware(QString version) { newestKnownFirmware_ = std::move(version); }
  // Each emits its own signal when the value changes.
  void setVerticalPosition(qint64 value) { verticalPosition_.setValue(value); }
  void setHeadDistance(qint64 value) { headDistance_.setValue(value); }
  void setCarDistance(std::optional<qint64> value) { carDistance_.setValue(value); }

 private:
  void notifyTimed(const char* kindName, std::chrono::nanoseconds start);
  void reportError(const k5::Error& error);
  void reportUpdateFinished();

  EventHandling eventHandling_;
  std::shared_ptr<PrinterDialogs> dialogs_;
  bool connected_ = false;
  std::optional<UpdateArtifact> firmwareUpdateArtifact_;
  QString newestKnownFirmware_ = QString::fromLatin1(kNewestKnownFirmware);
  k5::OperationState opState_ = k5::UNINITIALIZED;
  k5::DeviceState deviceState_;
  std::optional<k5::update::UpdateDetected> pendingUpdate_;
  std::optional<k5::update::UpdateProgress> updateProgress_;
  k5::control::DriveParams driveParams_;
  ObservableInt64 verticalPosition_{0};
  ObservableInt64 headDistance_{0};
  ObservableOptionalInt64 carDistance_;
  std::optional<k5::filesystem::Filesystem> filesystem_;
  k5::printjob::PrintjobUpdate printUpdate_;
  std::optional<k5::DeviceInformation> deviceInformation_;
  std::optional<double> indexingProgress_;
  k5::settings::Settings settings_;
};

// Reads an error event; throws when its context is not valid JSON, or when a signature error
// names no file.
PrinterError readPrinterError(const k5::Error& error);
// "H:MM:SS.ffffff", the form slow handling is logged in.
QString formatElapsed(std::chrono::nanoseconds elapsed);

// A model that is never connected: it drops commands and reports nothing.
class DisconnectedPrinterModel : public PrinterModel {
  Q_OBJECT
 public:
  using PrinterModel::PrinterModel;
  void connect() override {}
  using QObject::connect;
  bool sendCommand(const k5::DeviceMessage&) override { return false; }
  bool sendUdp(const k5::DeviceMessage&) override { return false; }
  bool subscribeAllTopics() override { return false; }
};

}  // namespace kv
