/*
 * Plays the printer for the rest of the application: commands go in and events come back through
 * handleDeviceEvent. sendCommand queues a command and starts a timer, answerNext hands the oldest
 * one to the simulation, and deliver passes the resulting events to the model; events the
 * simulation causes later reach deliver through a hook. Timers started here go through later(),
 * which keeps their ids for the destructor to cancel. The settings file and the uploads folder are
 * read in the constructor and written as commands and uploads change them.
 */
#include "printer/simulation/printer_mock.h"

#include "foundation/crash_handlers.h"
#include "foundation/regular_file.h"
#include "printer/firmware_version.h"
#include "printer/protocol/enums.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printer/protocol/settings_json.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/simulation/qt_scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace kv {

namespace {

QString defaultSupportDirectory() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

}  // namespace

PrinterMock::PrinterMock() : PrinterMock(Options{}) {}

PrinterMock::PrinterMock(Options options, QObject* parent)
    : PrinterModel(parent), options_(std::move(options)), scheduler_(options_.scheduler) {
  if (!scheduler_) {
    scheduler_ = std::make_shared<QtScheduler>([](std::exception_ptr error) { onAsyncCrash(error); });
  }
  // Both defaults are filled in before anything uses them: the console hook and settingsFilePath()
  // call these functions without checking for an empty one.
  if (!options_.applicationSupportDirectory) options_.applicationSupportDirectory = defaultSupportDirectory;
  if (!options_.console) options_.console = standardConsole();

  EventHandling handling;
  handling.clock = options_.clock;
  setEventHandling(std::move(handling));

  // The hooks hold a plain `this`, which works because this object owns the simulation and
  // destroys it in its own destructor.
  sim::SimulatedPrinter::Hooks hooks;
  hooks.events = [this](const sim::EventList& events) { deliver(events); };
  hooks.log = [this](sim::SimLogLevel level, const std::string& text) { log(level, text); };
  hooks.console = [this](const std::string& line) { options_.console(QString::fromStdString(line)); };
  hooks.saveSettings = [this] { saveSettingsFile(); };
  simulation_ = std::make_unique<sim::SimulatedPrinter>(*scheduler_, std::move(hooks));

  setNewestKnownFirmware(QString::fromLatin1(kNewestKnownFirmware));
  // Fills the model from the simulation's initial state, so that it mirrors the simulated printer
  // before the first command or tick.
  reportSnapshot();

  // Read before any command can be answered: the first answer comes 50 ms from now at the earliest.
  loadSettingsFile();
  loadUploads();

  later(kConnectDelay, [this] {
    setConnected(true);
    notifyListeners();
  });
}

PrinterMock::~PrinterMock() {
  // Waiting tasks hold a plain `this` and must not fire once the object is gone. Tasks that
  // already ran have taken their ids out of the list.
  for (const auto id : tasks_) scheduler_->cancel(id);
  // The simulation cancels its own delays while the scheduler still exists.
  simulation_.reset();
}

// The id is known only once schedule() has returned, after the task was built, so the task reads
// it through a shared pointer. This relies on the scheduler not running a task inside schedule():
// the erase would then find nothing and the finished id would stay in the list.
sim::Scheduler::TaskId PrinterMock::later(sim::Milliseconds delay, std::function<void()> task) {
  auto id = std::make_shared<sim::Scheduler::TaskId>(0);
  *id = scheduler_->schedule(delay, [this, id, task = std::move(task)] {
    std::erase(tasks_, *id);
    task();
  });
  tasks_.push_back(*id);
  return *id;
}

// Takes the events in order, both the direct answers to commands and those from ticks and delays.
void PrinterMock::deliver(const sim::EventList& events) {
  for (const k5::DeviceEvent& event : events) {
    try {
      handleDeviceEvent(event);
    } catch (...) {
      // One event that cannot be handled must not stop the ones after it.
      logger_.severe(QStringLiteral("Error handling printer event: ") + describeException(std::current_exception()));
    }
  }
}

void PrinterMock::reportSnapshot() {
  for (const k5::SubscriptionTopic topic : protocol::enumValues<k5::SubscriptionTopic>()) {
    deliver(simulation_->eventsForTopic(topic));
  }
}

// setState() sends nothing by itself, so without the snapshot the model would go on showing the
// old state.
void PrinterMock::setScenario(const sim::PrinterState& state) {
  simulation_->setState(state);
  reportSnapshot();
}

void PrinterMock::log(sim::SimLogLevel level, const std::string& text) const {
  const QString message = QString::fromStdString(text);
  switch (level) {
    case sim::SimLogLevel::Fine:
      logger_.fine(message);
      break;
    case sim::SimLogLevel::Info:
      logger_.info(message);
      break;
    case sim::SimLogLevel::Warning:
      logger_.warning(message);
      break;
  }
}

void PrinterMock::connect() { simulation_->connect(); }

// Each command starts its own timer, so there is one answerNext() call per queued command: sent at
// 0 and 10 ms, two commands are answered at 50 and 60 ms.
bool PrinterMock::sendCommand(const k5::DeviceMessage& message) {
  queue_.push_back(message);
  // Every answer takes the oldest command, so the order sent holds even if two timers fire out of turn.
  later(kAnswerDelay, [this] { answerNext(); });
  return true;
}

bool PrinterMock::sendUdp(const k5::DeviceMessage& message) { return sendCommand(message); }

void PrinterMock::answerNext() {
  if (queue_.empty()) return;
  // Taken off the queue before it is handled, so a command sent by a listener during delivery
  // joins the queue behind the others and waits for its own timer.
  const k5::DeviceMessage message = std::move(queue_.front());
  queue_.pop_front();
  deliver(simulation_->handle(message).events);
}

bool PrinterMock::subscribeAllTopics() {
  // Reports at once, without the delay that commands have.
  reportSnapshot();
  return true;
}

// The required version is parsed but not compared with anything, so even "99.0.0" passes while
// connected.
bool PrinterMock::isFirmwareAtLeast(const QString& required) const {
  return connected() && FirmwareVersion::parse(required).has_value();
}

QString PrinterMock::settingsFilePath() const {
  const QString directory = options_.applicationSupportDirectory();
  if (directory.isEmpty()) return {};
  return directory + QStringLiteral("/settings.json");
}

// Any failure is logged and leaves the simulation's current settings in place; an unknown
// directory is passed over without a message.
void PrinterMock::loadSettingsFile() {
  const QString path = settingsFilePath();
  if (path.isEmpty()) return;
  const auto fail = [this](const QString& error) {
    logger_.warning(QStringLiteral("Error reading settings file: ") + error);
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail(path + QStringLiteral(": ") + file.errorString());
    return;
  }
  // The limit is 1048576 bytes: a file of exactly that size is still read, one byte more is
  // refused.
  if (file.size() > kSettingsFileLimit) {
    fail(path + QStringLiteral(": larger than ") + QString::number(kSettingsFileLimit) + QStringLiteral(" bytes"));
    return;
  }
  const QByteArray text = file.read(kSettingsFileLimit + 1);
  if (file.error() != QFileDevice::NoError) {
    fail(path + QStringLiteral(": ") + file.errorString());
    return;
  }
  auto result = protocol::readSettingsJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!result) {
    fail(QString::fromStdString(result.error()));
    return;
  }
  k5::settings::Settings settings = std::move(result).value();
  // replaceSettings() takes the settings as a whole, so a start position missing from the file
  // would end up unset. Value and saved value get the same default.
  if (!settings.has_printstartposition()) {
    settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_BOTTOM_LEFT);
    settings.mutable_printstartposition()->set_savedvalue(k5::settings::PRINT_START_BOTTOM_LEFT);
  }
  simulation_->replaceSettings(settings);
}

// The text comes from the simulation's own settings, not from the model's mirror, which may not
// have received the change yet.
void PrinterMock::saveSettingsFile() {
  const std::string text = protocol::writeSettingsJson(simulation_->state().settings);
  const QString path = settingsFilePath();
  if (path.isEmpty()) {
    logger_.warning(QStringLiteral("Error writing settings file: the application-support directory is unknown"));
    return;
  }
  QString error;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    error = QStringLiteral("cannot create ") + QFileInfo(path).absolutePath();
  } else {
    // Written beside and renamed over the old file, so a crash never leaves half a file.
    QSaveFile file(path);
    // The chain stops at the first failure. Without a successful commit, QSaveFile discards its
    // temporary file and the old settings stay as they were.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
      error = path + QStringLiteral(": ") + file.errorString();
    }
  }
  if (!error.isEmpty()) logger_.severe(QStringLiteral("Error writing settings file: ") + error);
}

void PrinterMock::initializeForTutorial() {
  sendCommand(protocol::makeDeviceMessage(
      {.initializeDevice = protocol::makeInitializeDevice(true, QDateTime::currentSecsSinceEpoch())}));
  // The tutorial goes on to the print step, which stays closed without an upper limit: the demo
  // machine gets its full travel as one, unless the user set one already.
  if (!protocol::effectiveUpperVerticalLimit(driveParams())) {
    k5::DeviceMessage limit;
    limit.mutable_controlvmax()->mutable_value()->set_data(sim::SimulatedPrinter::kVerticalHighest);
    sendCommand(limit);
  }
}

// ---- Files ------------------------------------------------------------------------------------

QString PrinterMock::uploadsDirectory() const {
  const QString directory = options_.applicationSupportDirectory();
  return directory.isEmpty() ? QString() : directory + QStringLiteral("/uploads");
}

void PrinterMock::loadUploads() {
  const QString directory = uploadsDirectory();
  if (directory.isEmpty()) return;
  sim::UploadFolder folder(directory.toStdString());
  // With `false` the simulation sends nothing itself; the file system is delivered directly on the
  // next line, so the model lists the uploads before the constructor returns.
  simulation_->addUploadedFiles(folder.list(), false);
  deliver(simulation_->eventsForTopic(k5::FILESYSTEM));
}

void PrinterMock::uploadFile(const QString& path, const QString& endpoint, UploadHandlers handlers) {
  struct Transfer {
    QFile file;
    QByteArray bytes;
    qint64 total = 0;
    UploadHandlers handlers;
    QString endpoint;
    QString name;
  };
  // Shared because the file, the collected bytes and the handlers must outlive this call: the
  // steps run in later turns of the event loop.
  auto transfer = std::make_shared<Transfer>();
  transfer->file.setFileName(path);
  transfer->handlers = std::move(handlers);
  transfer->endpoint = endpoint;
  transfer->name = QFileInfo(path).fileName();
  // Reports the outcome one turn later, so `done` is never called from inside uploadFile(), not
  // even for a file refused at once.
  const auto finish = [this, transfer](UploadOutcome outcome) {
    later(sim::Milliseconds{0}, [transfer, outcome] {
      if (transfer->handlers.done) transfer->handlers.done(outcome);
    });
  };
  UploadOutcome refused;
  if (const QString problem = uploadNameProblem(transfer->name); !problem.isEmpty()) {
    refused.error = problem;
  } else if (const auto failure = openRegularFile(transfer->file, path)) {
    // Opened without waiting: a named pipe given as the file would hold the application.
    refused.error = path + QStringLiteral(": ") + *failure;
  }
  if (!refused.error.isEmpty()) {
    finish(refused);
    return;
  }
  transfer->total = transfer->file.size();
  // One chunk per turn of the event loop, as a network would take them.
  auto step = std::make_shared<std::function<void()>>();
  *step = [this, transfer, step, finish] {
    const QByteArray chunk = transfer->file.read(kUploadChunk);
    if (chunk.isEmpty() && transfer->file.error() != QFileDevice::NoError) {
      UploadOutcome failed;
      failed.bodyError = transfer->file.errorString();
      failed.error = failed.bodyError;
      finish(failed);
      *step = nullptr;
      return;
    }
    transfer->bytes.append(chunk);
    const qint64 sent = transfer->bytes.size();
    // The total is never reported below the bytes sent, even if the file grew after its size was
    // taken. A file of 2.5 MiB gives three calls, at 1, 2 and 2.5 MiB; an empty file gives none.
    if (!chunk.isEmpty() && transfer->handlers.progress)
      transfer->handlers.progress(sent, std::max(sent, transfer->total));
    // An empty chunk also ends the transfer, so a file cut short while it is being read cannot
    // keep the steps going for ever.
    if (!transfer->file.atEnd() && !chunk.isEmpty()) {
      // later() gets a copy of the function. The running step is therefore not the one held in
      // `*step`, and clearing that does not destroy the captures still in use.
      later(sim::Milliseconds{0}, *step);
      return;
    }
    *step = nullptr;  // breaks the cycle of the step holding itself
    if (transfer->handlers.bodySent) transfer->handlers.bodySent(sent);
    UploadOutcome outcome;
    if (transfer->endpoint == QStringLiteral("/upload")) {
      const QString directory = uploadsDirectory();
      // Stands only when the directory is unknown; store() overwrites it with its own reason when
      // it fails.
      std::string error = "the application-support directory is unknown";
      std::optional<k5::filesystem::FileInfo> info;
      if (!directory.isEmpty()) {
        sim::UploadFolder folder(directory.toStdString());
        const auto* data = reinterpret_cast<const std::uint8_t*>(transfer->bytes.constData());
        info = folder.store(transfer->name.toStdString(), {data, static_cast<std::size_t>(transfer->bytes.size())},
                            &error);
      }
      if (!info) {
        // What the printer answers to a file it cannot take.
        outcome.status = 400;
        outcome.error = QStringLiteral("Status code: 400 (") + QString::fromStdString(error) + QStringLiteral(")");
        finish(outcome);
        return;
      }
      // Reports by default, so the new file list reaches the model as a later event. The id is the
      // safe file name, so uploading the same name again replaces the entry.
      simulation_->addUploadedFiles({*info});
      outcome.status = 201;
    } else if (transfer->endpoint == QStringLiteral("/update")) {
      // The bytes served only for the progress and are dropped; nothing is stored.
      outcome.status = 201;
    } else {
      // An unknown endpoint is answered only after the whole body was taken, so progress and
      // bodySent have already been called.
      outcome.status = 404;
      outcome.error = QStringLiteral("Status code: 404");
      finish(outcome);
      return;
    }
    outcome.ok = true;
    finish(outcome);
  };
  later(sim::Milliseconds{0}, *step);
}

// Only "snail" has a separate white image; the other ids ignore `white`. Any other id, including
// that of an uploaded file, gets the logo.
QString PrinterMock::previewAsset(const QString& fileId, bool white) {
  if (fileId == QStringLiteral("chameleon")) return QStringLiteral("images/examples/Chameleon.jpg");
  if (fileId == QStringLiteral("fox")) return QStringLiteral("images/examples/Fox.jpg");
  if (fileId == QStringLiteral("snail")) {
    return white ? QStringLiteral("images/examples/Strawberry Snail_white.jpg")
                 : QStringLiteral("images/examples/Strawberry Snail.jpg");
  }
  return QStringLiteral("images/3.0x/korVane_logo.png");
}

QWidget* PrinterMock::printerPreviewImage(const QString& fileId, const PreviewViewOptions& options, QWidget* parent) {
  PrinterViews* views = printerViews();
  const QImage image(options_.assetRoot + QLatin1Char('/') + previewAsset(fileId, options.white));
  // Without a views object a plain empty widget stands in, so the caller gets a widget that can
  // carry the name and the asset property in both cases.
  QWidget* view = views ? views->fittedImage(image, options, parent) : new QWidget(parent);
  view->setObjectName(QStringLiteral("mockPreview"));
  view->setProperty("asset", previewAsset(fileId, options.white));
  return view;
}

}  // namespace kv
