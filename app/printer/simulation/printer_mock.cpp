#include "printer/simulation/printer_mock.h"

#include "printing/app_state.h"
#include "foundation/crash_handlers.h"
#include "foundation/service_locator.h"
#include "printer/firmware_version.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/settings_json.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/simulation/qt_scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace kv {

namespace {

constexpr int kPrintStepIndex = 2;

QString defaultSupportDirectory() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

template <class State>
void moveToPage(State& state, int index) {
  if constexpr (requires { state.goToPage(index); }) state.goToPage(index);
}

}  // namespace

PrinterMock::PrinterMock() : PrinterMock(Options{}) {}

PrinterMock::PrinterMock(Options options, QObject* parent)
    : PrinterModel(parent), options_(std::move(options)), scheduler_(options_.scheduler) {
  if (!scheduler_) {
    scheduler_ = std::make_shared<QtScheduler>([](std::exception_ptr error) { onAsyncCrash(error); });
  }
  if (!options_.applicationSupportDirectory) options_.applicationSupportDirectory = defaultSupportDirectory;
  if (!options_.console) options_.console = standardConsole();

  sim::SimulatedPrinter::Hooks hooks;
  hooks.changed = [this] {
    mirror();
    notifyListeners();
  };
  hooks.printStarted = [this] { showPrintStep(); };
  hooks.log = [this](sim::SimLogLevel level, const std::string& text) { log(level, text); };
  hooks.console = [this](const std::string& line) { options_.console(QString::fromStdString(line)); };
  hooks.saveSettings = [this] { saveSettingsFile(); };
  simulation_ = std::make_unique<sim::SimulatedPrinter>(*scheduler_, std::move(hooks));

  setNewestKnownFirmware(QString::fromLatin1(kNewestKnownFirmware));
  setDeviceInformation(sim::demoDeviceInformation());
  mirror();

  // Read before any command can be answered: the first answer comes 50 ms from now at the earliest.
  loadSettingsFile();

  later(kConnectDelay, [this] {
    setConnected(true);
    notifyListeners();
  });
}

PrinterMock::~PrinterMock() {
  for (const auto id : tasks_) scheduler_->cancel(id);
  // The simulation cancels its own delays while the scheduler still exists.
  simulation_.reset();
}

sim::Scheduler::TaskId PrinterMock::later(sim::Milliseconds delay, std::function<void()> task) {
  auto id = std::make_shared<sim::Scheduler::TaskId>(0);
  *id = scheduler_->schedule(delay, [this, id, task = std::move(task)] {
    std::erase(tasks_, *id);
    task();
  });
  tasks_.push_back(*id);
  return *id;
}

void PrinterMock::mirror() {
  const sim::PrinterState& s = simulation_->state();
  setOpState(s.opState);
  setDeviceState(s.deviceState);
  setPendingUpdate(s.pendingUpdate);
  setUpdateProgress(s.updateProgress);
  setDriveParams(s.driveParams);
  setFilesystem(s.filesystem);
  setPrintUpdate(s.printUpdate);
  setSettings(s.settings);
  setHeadDistance(s.headDistance);
  setCarDistance(s.carDistance);
  setVerticalPosition(s.verticalPosition);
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

bool PrinterMock::sendCommand(const k5::DeviceMessage& message) {
  queue_.push_back(message);
  // Every answer takes the oldest command, so the order sent holds even if two timers fire out of turn.
  later(kAnswerDelay, [this] { answerNext(); });
  return true;
}

bool PrinterMock::sendUdp(const k5::DeviceMessage& message) { return sendCommand(message); }

void PrinterMock::answerNext() {
  if (queue_.empty()) return;
  const k5::DeviceMessage message = std::move(queue_.front());
  queue_.pop_front();
  try {
    simulation_->handle(message);
  } catch (const std::exception& error) {
    // A listener's failure must not stop the commands after it.
    logger_.severe(QStringLiteral("Error handling command: ") + QString::fromUtf8(error.what()));
  }
}

bool PrinterMock::subscribeAllTopics() {
  notifyListeners();
  return true;
}

bool PrinterMock::isFirmwareAtLeast(const QString& required) const {
  return connected() && FirmwareVersion::parse(required).has_value();
}

void PrinterMock::showPrintStep() {
  AppState* state = nullptr;
  if (options_.appState) {
    state = options_.appState();
  } else if (serviceLocator().isRegistered<AppState>()) {
    state = &serviceLocator().get<AppState>();
  }
  if (state) state->setPrintProgressShown(true);
  if (options_.goToPage) {
    options_.goToPage(kPrintStepIndex);
  } else if (state) {
    moveToPage(*state, kPrintStepIndex);
  }
}

QString PrinterMock::settingsFilePath() const {
  const QString directory = options_.applicationSupportDirectory();
  if (directory.isEmpty()) return {};
  return directory + QStringLiteral("/settings.json");
}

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
  if (!settings.has_printstartposition()) {
    settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_BOTTOM_LEFT);
    settings.mutable_printstartposition()->set_savedvalue(k5::settings::PRINT_START_BOTTOM_LEFT);
  }
  simulation_->replaceSettings(settings);
}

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
}

}  // namespace kv
