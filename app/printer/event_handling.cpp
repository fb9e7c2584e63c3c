// How each event from the printer changes the model's state.
#include "printer/printer_model.h"
#include "printer/protocol/codec.h"
#include "printer/protocol/text_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace kv {

namespace {

QString text(const google::protobuf::Message& message) {
  return QString::fromStdString(protocol::messageText(message));
}

// Any JSON value, scalars included (the document parser takes only arrays and objects).
std::optional<QJsonValue> decodeJson(const QString& json, QString* error) {
  QJsonParseError parseError{};
  // The brackets turn a scalar such as 5 into the array [5], which the parser accepts.
  const QJsonDocument document =
      QJsonDocument::fromJson((QStringLiteral("[") + json + QStringLiteral("]")).toUtf8(), &parseError);
  // The size check refuses what the brackets would let through: "1,2" becomes an array of two, and
  // an empty text becomes an array of none.
  if (parseError.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
    if (error)
      *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                            : QStringLiteral("not one JSON value");
    return std::nullopt;
  }
  return document.array().at(0);
}

// PAUSED counts as active, so going on after a pause is not taken for a new print.
bool isActive(k5::printjob::PrintjobState state) {
  return state == k5::printjob::PRINTING || state == k5::printjob::PAUSED || state == k5::printjob::LOADING;
}

}  // namespace

// 3,725,000,042 microseconds give "1:02:05.000042": the hours are not padded and not wrapped at
// 24. A negative duration reads as zero.
QString formatElapsed(std::chrono::nanoseconds elapsed) {
  const qint64 totalMicros =
      std::max<qint64>(0, std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  const qint64 hours = totalMicros / 3'600'000'000;
  const qint64 minutes = totalMicros / 60'000'000 % 60;
  const qint64 seconds = totalMicros / 1'000'000 % 60;
  const qint64 micros = totalMicros % 1'000'000;
  return QStringLiteral("%1:%2:%3.%4")
      .arg(hours)
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'))
      .arg(micros, 6, 10, QLatin1Char('0'));
}

// The context must be JSON for every token, even where nothing is taken from it, so an empty
// context throws as well. An unknown token is no failure: the result keeps its default kind, with
// the token and context filled in.
PrinterError readPrinterError(const k5::Error& error) {
  PrinterError read;
  read.token = QString::fromStdString(error.errortoken());
  read.context = QString::fromStdString(error.errorcontext());
  QString jsonError;
  const auto decoded = decodeJson(read.context, &jsonError);
  if (!decoded) throw std::runtime_error("error context is not valid JSON: " + jsonError.toStdString());
  const std::string& token = error.errortoken();
  if (token == "PrintError.ContainerError.SignatureError") {
    const QJsonValue fileName =
        decoded->isObject() ? decoded->toObject().value(QStringLiteral("file_name")) : QJsonValue();
    // A missing key, a value of another type and a context that is no object all end here, since
    // none of them yields a string.
    if (!fileName.isString()) throw std::runtime_error("signature error without a file_name");
    read.kind = PrinterError::Kind::signature;
    read.fileName = fileName.toString();
  } else if (token == "PrintError.ImageNotWithinBounds") {
    read.kind = PrinterError::Kind::imageNotWithinBounds;
  } else if (token == "RootUnmounted") {
    read.kind = PrinterError::Kind::rootUnmounted;
  }
  return read;
}

void PrinterModel::setEventHandling(EventHandling handling) { eventHandling_ = std::move(handling); }

const Logger& PrinterModel::eventLogger() const {
  static const Logger logger(QStringLiteral("PrinterModel"));
  return logger;
}

// Cases that break have stored something in the model and share the timed notification at the end;
// cases that return do their own reporting and skip it. Exceptions leave this method for an event
// without a kind, an unreadable error or a dialog that cannot open, so the caller has to expect
// them.
void PrinterModel::handleDeviceEvent(const k5::DeviceEvent& event) {
  const protocol::DeviceEvent_EventKind kind = protocol::eventKind(event);
  if (kind == protocol::DeviceEvent_EventKind::notSet) throw std::runtime_error("event of no known kind");
  const std::string kindName = protocol::eventKindName(kind);
  // Filled in here when setEventHandling gave no clock. notifyTimed uses the clock without
  // checking it, so this has to come first.
  if (!eventHandling_.clock) eventHandling_.clock = std::make_shared<SteadyClock>();
  const auto start = eventHandling_.clock->now();
  const Logger& logger = eventLogger();

  switch (kind) {
    case protocol::DeviceEvent_EventKind::drivePosition: {
      const k5::control::DrivePosition& position = event.driveposition();
      setHeadDistance(position.headdistance());
      // The vertical position and the car distance are optional in the message: when one is
      // absent, the model keeps its last value instead of falling to 0.
      if (position.has_verticalposition()) setVerticalPosition(position.verticalposition());
      if (position.has_cardistance()) setCarDistance(position.cardistance());
      break;
    }
    case protocol::DeviceEvent_EventKind::deviceState:
      setOpState(event.devicestate().opstate());
      setDeviceState(event.devicestate());
      break;
    case protocol::DeviceEvent_EventKind::fsData:
      setFilesystem(event.fsdata());
      break;
    case protocol::DeviceEvent_EventKind::driveParams:
      setDriveParams(event.driveparams());
      break;
    case protocol::DeviceEvent_EventKind::printUpdate: {
      const k5::printjob::PrintjobUpdate& update = event.printupdate();
      // Later updates of the same print find the held one active already.
      const bool started = isActive(update.printstate()) && !isActive(printUpdate().printstate());
      // The held update may be replaced only after the test above, which needs the previous state.
      // The signal comes after the store, so that its listeners find the new update in the model.
      setPrintUpdate(update);
      if (started) emit printStarted();
      break;
    }
    case protocol::DeviceEvent_EventKind::settings:
      setSettings(event.settings());
      break;
    case protocol::DeviceEvent_EventKind::deviceInfo:
      setDeviceInformation(event.deviceinfo());
      break;
    case protocol::DeviceEvent_EventKind::fsIndexing:
      // A progress of 45 is stored as 0.45.
      setIndexingProgress(static_cast<double>(event.fsindexing().progress()) / 100.0);
      break;
    case protocol::DeviceEvent_EventKind::updateDetected:
      setPendingUpdate(event.updatedetected());
      logger.info(QStringLiteral("Update detected: ") + text(event));
      break;
    case protocol::DeviceEvent_EventKind::updateProgress:
      setUpdateProgress(event.updateprogress());
      logger.info(QStringLiteral("Got update progress: ") + text(event));
      break;
    case protocol::DeviceEvent_EventKind::updateFinished:
      logger.info(QStringLiteral("Got update finished: ") + text(event));
      // Cleared before the report, so the update is no longer pending when the dialog opens, or if
      // reporting throws.
      setPendingUpdate(std::nullopt);
      reportUpdateFinished();
      return;
    case protocol::DeviceEvent_EventKind::errorEvent:
      // Logged first, because reportError can throw and the event would then leave no trace here.
      logger.warning(QStringLiteral("Got error event: ") + text(event.errorevent()));
      reportError(event.errorevent());
      return;
    // A keepalive stores nothing, so no listener is notified; only a slow handling is logged.
    case protocol::DeviceEvent_EventKind::keepalive: {
      const auto elapsed = eventHandling_.clock->now() - start;
      if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) > eventHandling_.slowHandlingLimit) {
        logger.warning(QStringLiteral("notifyListeners (keepalive): ") + formatElapsed(elapsed));
      }
      return;
    }
    case protocol::DeviceEvent_EventKind::logEntry:
      emit printerLogEntry(event.logentry());
      return;
    default:
      logger.warning(QStringLiteral("Got unknown message: ") + text(event));
      return;
  }
  notifyTimed(kindName.c_str(), start);
}

// The time runs from the start of handleDeviceEvent to just before the listeners are called. It is
// cut to whole milliseconds and must exceed the limit: with a limit of 5 ms, 5.9 ms is not logged
// and 6 ms is.
void PrinterModel::notifyTimed(const char* kindName, std::chrono::nanoseconds start) {
  const auto elapsed = eventHandling_.clock->now() - start;
  if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) > eventHandling_.slowHandlingLimit) {
    eventLogger().warning(QStringLiteral("notifyListeners (") + QString::fromLatin1(kindName) + QStringLiteral("): ") +
                          formatElapsed(elapsed));
  }
  notifyListeners();
}

void PrinterModel::reportError(const k5::Error& error) {
  // Reading comes first: a malformed error throws before a dialog opens or a signal goes out.
  const PrinterError read = readPrinterError(error);
  // An event whose dialog cannot open fails in its own handling.
  if (dialogs_ && !dialogs_->showError(read)) throw std::runtime_error("the printer's error could not be shown");
  // Reached when the dialog was shown or when no dialogs are set; in the latter case the signal is
  // the only report.
  emit errorReported(read);
}

void PrinterModel::reportUpdateFinished() {
  // The same rule as in reportError: without dialogs the signal alone reports, and a dialog that
  // fails to open suppresses it.
  if (dialogs_ && !dialogs_->showUpdateFinished()) throw std::runtime_error("the finished update could not be shown");
  emit updateFinished();
}

}  // namespace kv
