// One table of printer scenarios, run through both printer models: the network model against the
// fake printer on loopback, and the simulated printer in process. Both run the same simulation in
// virtual time, so each row must end in the same state, with the same notifications, event log
// lines, dialogs and page moves.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/simulation/printer_mock.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace kv::test {

using namespace std::chrono_literals;
using namespace kv::protocol;

namespace {

constexpr int kWait = 30000;  // upper bound for frames to cross loopback, never waited out when all is well

// The lines the event handling writes, from the named logger only.
class EventLog {
 public:
  // Both models log into the one capture, so the logger name is what tells their lines apart. The
  // prefixes leave out everything else a model writes, such as connection messages, which differ
  // by transport. No two prefixes can match the same message, so a record is added at most once
  // and the order of the log is kept.
  explicit EventLog(QString logger) : logger_(std::move(logger)) {}
  QStringList lines(const kv::test::LogCapture& capture) const {
    static const QStringList prefixes = {"Update detected: ", "Got update progress: ", "Got update finished: ",
                                         "Got error event: ", "Got unknown message: ", "notifyListeners ("};
    QStringList out;
    for (const auto& record : capture.records) {
      if (record.loggerName != logger_) continue;
      for (const QString& prefix : prefixes) {
        if (record.message.startsWith(prefix)) out << record.message;
      }
    }
    return out;
  }

 private:
  QString logger_;
};

// What one model shows after a row. The notifications and log lines start at zero with each row
// and the pages are cleared after it, but the dialogs stay open until TearDown, so dialogTitles
// covers the earlier rows as well.
struct Outcome {
  int notifications = 0;
  QStringList logLines;
  QStringList dialogTitles;
  std::vector<int> pages;
  bool progressShown = false;
};

// One step of the scenario and what both models must show after it. The dialog titles are those of
// all dialogs open by then, not just the ones this row opened: the initialisation row still lists
// the update dialog.
struct Row {
  const char* name;
  std::vector<DeviceMessageArgs> commands;
  // With 3000ms and no commands, the row of the running job expects 3 notifications, one for each
  // second of printing.
  kv::sim::Milliseconds later{0};  // virtual time after the commands were answered
  int notifications;
  int logLines;
  QStringList dialogTitles;
  std::vector<int> pages;  // page moves of this row
};

class EventPath : public ::testing::Test {
 protected:
  void SetUp() override {
    kvfake::FakePrinter::Options fakeOptions;
    fakeOptions.address = QHostAddress(QStringLiteral("127.0.0.61"));
    // Port 0 lets the system choose a free port; the model is given the chosen ones below, after
    // start() has bound them.
    fakeOptions.webSocketPort = 0;
    fakeOptions.udpPort = 0;
    fakeOptions.scheduler = &fakeClock;
    printer = std::make_unique<kvfake::FakePrinter>(fakeOptions);
    QString error;
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    fakeClock.runDue();  // the fake's own connect sequence
    // Set before the network model connects, so that this is the information it receives;
    // expectSameState() compares it with what the simulated printer reports.
    printer->deviceInformation = kv::sim::demoDeviceInformation();

    networkEnv.settings.setPrinterUrl(fakeOptions.address.toString());
    kv::NetworkPrinterModel::Options options;
    options.webSocketPort = printer->webSocketPort();
    options.udpPort = printer->udpPort();
    options.clock = std::make_shared<kv::ManualClock>();
    options.services = networkEnv.services();
    // Without timers nothing opens the link by itself, so checkConnection() is called once by hand
    // below, and no periodic check can add notifications to a row.
    options.startTimers = false;
    options.startFirmwarePoll = false;
    network = std::make_unique<kv::NetworkPrinterModel>(options);
    networkEnv.attach(*network);
    network->checkConnection();
    // On a timeout the macro returns from the function around it; the lambda keeps that return to
    // the wait. Being connected is not enough: the first row counts single notifications, so the
    // device information, the update subscription and the idle state must have arrived before it
    // starts.
    [&] {
      QTRY_VERIFY_WITH_TIMEOUT(network->connected() && network->deviceInformation() &&
                                   printer->peer().subscribed(k5::UPDATE) && network->opState() == k5::IDLE,
                               kWait);
    }();

    kv::PrinterMock::Options mockOptions;
    mockOptions.applicationSupportDirectory = [] { return QString(); };
    mockOptions.scheduler = mockClock;
    mockOptions.clock = std::make_shared<kv::ManualClock>();
    mockOptions.console = [](const QString&) {};
    mock = std::make_unique<kv::PrinterMock>(mockOptions);
    mockEnv.attach(*mock);
    mock->connect();
    // The simulated printer connects in virtual time, so it gets there only when its clock is
    // moved by the delay.
    mockClock->advance(kv::PrinterMock::kConnectDelay);

    // The spies are made last, so that the notifications of connecting are not counted.
    networkChanged = std::make_unique<QSignalSpy>(network.get(), &kv::PrinterModel::changed);
    mockChanged = std::make_unique<QSignalSpy>(mock.get(), &kv::PrinterModel::changed);
  }

  // The dialogs are deleted here, while the models and environments they were opened for still
  // exist; the fixture's members go only after TearDown.
  void TearDown() override {
    for (QDialog* dialog : networkEnv.dialogs()) delete dialog;
    for (QDialog* dialog : mockEnv.dialogs()) delete dialog;
  }

  static Outcome outcomeOf(const QSignalSpy& changed, const QStringList& lines,
                           const kv::test::PrinterEnvironment& env) {
    Outcome outcome;
    outcome.notifications = static_cast<int>(changed.count());
    outcome.logLines = lines;
    for (QDialog* dialog : env.dialogs()) {
      outcome.dialogTitles << kv::test::PrinterEnvironment::labelText(dialog, "title");
    }
    outcome.pages = env.pages;
    outcome.progressShown = env.appState.printProgressShown();
    return outcome;
  }

  // Sends the row's commands to both models, moves both clocks by the same virtual time, waits for
  // the network side and then compares each model with the row and the two with each other. The
  // simulated printer needs no waiting, since it does its work inside advance().
  void runRow(const Row& row) {
    networkChanged->clear();
    mockChanged->clear();
    log.clear();
    // The fake keeps the commands of earlier rows too, so arrivals are counted from here.
    const qsizetype commandsBefore = printer->commands().size();

    for (const auto& args : row.commands) {
      const auto command = makeDeviceMessage(args);
      ASSERT_TRUE(network->sendCommand(command));
      ASSERT_TRUE(mock->sendCommand(command));
    }
    // The simulated printer answers after a delay of its own. That delay comes first, so that
    // row.later counts from the answered commands, as it does for the fake.
    mockClock->advance(kv::PrinterMock::kAnswerDelay);
    mockClock->advance(row.later);
    const qsizetype sent = static_cast<qsizetype>(row.commands.size());
    // The commands must have reached the fake before its clock moves. Otherwise the 34000ms of the
    // firmware update would pass before the update had begun, and its steps would still lie ahead
    // when the row is checked.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(printer->commands().size() - commandsBefore, sent, kWait); }();
    fakeClock.advance(row.later);

    // Frames are still crossing loopback: wait until the network model has heard as much.
    const EventLog networkLog(QStringLiteral("PrinterModel"));
    const EventLog mockLog(QStringLiteral("PrinterMock"));
    [&] { QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(networkChanged->count()), row.notifications, kWait); }();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(networkLog.lines(log).size(), qsizetype(row.logLines), kWait); }();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(networkEnv.dialogs().size(), row.dialogTitles.size(), kWait); }();

    const Outcome fromNetwork = outcomeOf(*networkChanged, networkLog.lines(log), networkEnv);
    const Outcome fromMock = outcomeOf(*mockChanged, mockLog.lines(log), mockEnv);
    for (const Outcome* outcome : {&fromNetwork, &fromMock}) {
      SCOPED_TRACE(outcome == &fromNetwork ? "network model" : "simulated printer");
      EXPECT_EQ(outcome->notifications, row.notifications);
      EXPECT_EQ(outcome->logLines.size(), row.logLines);
      EXPECT_EQ(outcome->dialogTitles, row.dialogTitles);
      EXPECT_EQ(outcome->pages, row.pages);
    }
    // The row gives only the number of lines; their text is checked here, by one model against the
    // other.
    EXPECT_EQ(fromNetwork.logLines, fromMock.logLines);
    EXPECT_EQ(fromNetwork.progressShown, fromMock.progressShown);
    expectSameState();

    // Pages are expected per row, so they are emptied here; the dialogs are left open on purpose,
    // as the next rows count them.
    networkEnv.pages.clear();
    mockEnv.pages.clear();
  }

  // Reads both models through their common base class. Optional values are first compared for
  // presence with ASSERT, so that testing one side is enough before both are dereferenced.
  void expectSameState() const {
    const kv::PrinterModel& a = *network;
    const kv::PrinterModel& b = *mock;
    EXPECT_EQ(a.opState(), b.opState());
    EXPECT_TRUE(messagesEqual(a.deviceState(), b.deviceState()));
    EXPECT_TRUE(messagesEqual(a.driveParams(), b.driveParams()));
    EXPECT_TRUE(messagesEqual(a.printUpdate(), b.printUpdate()));
    EXPECT_TRUE(messagesEqual(a.settings(), b.settings()));
    ASSERT_TRUE(a.filesystem() && b.filesystem());
    EXPECT_TRUE(messagesEqual(*a.filesystem(), *b.filesystem()));
    EXPECT_TRUE(messagesEqual(*a.deviceInformation(), *b.deviceInformation()));
    ASSERT_EQ(a.pendingUpdate().has_value(), b.pendingUpdate().has_value());
    if (a.pendingUpdate()) {
      EXPECT_TRUE(messagesEqual(*a.pendingUpdate(), *b.pendingUpdate()));
    }
    ASSERT_EQ(a.updateProgress().has_value(), b.updateProgress().has_value());
    if (a.updateProgress()) {
      EXPECT_TRUE(messagesEqual(*a.updateProgress(), *b.updateProgress()));
    }
    EXPECT_EQ(a.verticalPosition(), b.verticalPosition());
    EXPECT_EQ(a.headDistance(), b.headDistance());
    EXPECT_EQ(a.carDistance(), b.carDistance());
  }

  kv::sim::ManualScheduler fakeClock;  // outlives the fake
  // Members are destroyed from the last to the first: the spies before the models they watch, the
  // models before their environments and the log, and the clocks at the end.
  std::shared_ptr<kv::sim::ManualScheduler> mockClock = std::make_shared<kv::sim::ManualScheduler>();
  kv::test::LogCapture log;
  kv::test::PrinterEnvironment networkEnv;
  kv::test::PrinterEnvironment mockEnv;
  std::unique_ptr<kvfake::FakePrinter> printer;
  std::unique_ptr<kv::NetworkPrinterModel> network;
  std::unique_ptr<kv::PrinterMock> mock;
  std::unique_ptr<QSignalSpy> networkChanged;
  std::unique_ptr<QSignalSpy> mockChanged;
};

TEST_F(EventPath, BothModelsReactAlikeToEveryScenario) {
  const QStringList none;
  const QStringList updateDone = {"Firmware update finished"};
  // Each row starts where the one before ended.
  const Row rows[] = {
      {"a vertical move reports the position", {{.controlVertical = makeSetVerticalControl(0.5)}}, 0ms, 1, 0, none, {}},
      {"a setting reports the settings", {{.settingsUvIntensity = makeSetUVIntensity(61)}}, 0ms, 1, 0, none, {}},
      {"a beep detects an update", {{.beep = beepMessage()}}, 0ms, 1, 1, none, {}},
      {"a created job does not move the page",
       {{.printjobCreate = makeCreatePrintjob({.fileId = "chameleon", .passCount = 2})}},
       0ms,
       1,
       0,
       none,
       {}},
      {"starting moves the page once",
       {{.printjobChange = makeChangePrintjob(k5::printjob::START)}},
       0ms,
       2,
       0,
       none,
       {kv::kPrintStepIndex}},
      {"ticks of the running job do not move it again", {}, 3000ms, 3, 0, none, {}},
      {"pause and resume do not move it again",
       {{.printjobChange = makeChangePrintjob(k5::printjob::PAUSE)},
        {.printjobChange = makeChangePrintjob(k5::printjob::RESUME)}},
       0ms,
       2,
       0,
       none,
       {}},
      {"stopping ends the print", {{.printjobChange = makeChangePrintjob(k5::printjob::STOP)}}, 0ms, 2, 0, none, {}},
      {"a second print moves the page again",
       {{.printjobCreate = makeCreatePrintjob({.fileId = "fox", .passCount = 1, .startImmediately = true})},
        {.printjobChange = makeChangePrintjob(k5::printjob::STOP)}},
       0ms,
       4,
       0,
       none,
       {kv::kPrintStepIndex}},
      // Start and state (2), 33 steps, then the state and the finish, which opens its dialog
      // instead of notifying; every progress and the finish are logged.
      {"a firmware update runs and finishes with its dialog",
       {{.installUpdate = k5::update::InstallUpdate()}},
       34000ms,
       2 + 33 + 1,
       34 + 1,
       updateDone,
       {}},
      {"an initialisation reports the state twice",
       {{.initializeDevice = makeInitializeDevice(true, 0)}},
       1000ms,
       2,
       0,
       updateDone,
       {}},
  };
  // An ASSERT in runRow() leaves only runRow(), so the loop has to ask for fatal failures itself.
  // It stops there because each later row builds on the state the failed one should have left.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    runRow(row);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(network->opState(), k5::IDLE);
  // The beep row makes an update pending and the install row uses it up, so none may remain.
  EXPECT_FALSE(network->pendingUpdate().has_value());
}

}  // namespace
}  // namespace kv::test
