// PrinterMock in virtual time: construction and connect, answers after 50 ms in the order sent,
// a whole print job, the update run, and "settings.json" across instances, missing, corrupt and
// partial.
#include "shell/printer_model_choice.h"
#include "printing/app_state.h"
#include "printing/printing_install.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "printer/protocol/protocol.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/network_printer_model.h"
#include "printer/simulation/core/simulated_peer.h"
#include "printer/protocol/vertical_limits.h"
#include "printer/simulation/printer_mock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {
namespace {

using namespace kv::protocol;
using kv::LogLevel;
using kv::LogRecord;
using kv::PrinterMock;
using kv::sim::ManualScheduler;
using kv::sim::Milliseconds;

// A file that cannot be opened gives an empty array, so callers cannot tell it from an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Creates the parent directories first, because the support directory does not exist until
// something is written there. A failed assertion leaves only this helper; the calling test runs
// on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Fixture around one model at a time on a shared manual clock. The model is not built in the
// constructor, so a test can put a settings file in place before calling start(). Pages, console
// lines and log records gather in the members for later checks.
class MockTest : public ::testing::Test {
 protected:
  MockTest() {
    navigator.setContext(&screen);
    // The root logger is shared by the whole process, so its level is saved here and put back in
    // the destructor. ALL is needed because one test looks for a FINE record.
    previousLevel_ = kv::RootLogger::instance().level();
    kv::RootLogger::instance().setLevel(LogLevel::ALL);
    listener_ = kv::RootLogger::instance().addListener([this](const LogRecord& record) {
      // Other loggers are filtered out, so exact record counts depend on the model's own messages
      // only.
      if (record.loggerName == QLatin1String("PrinterMock")) records.push_back(record);
    });
  }
  ~MockTest() override {
    // The model goes first, while the listener and the members its callbacks write to are still
    // there.
    mock.reset();
    kv::RootLogger::instance().removeListener(listener_);
    kv::RootLogger::instance().setLevel(previousLevel_);
  }

  QString supportDir() const { return dir.path() + "/support"; }
  QString settingsPath() const { return supportDir() + "/settings.json"; }

  std::unique_ptr<PrinterMock> make() {
    PrinterMock::Options options;
    const QString support = supportDir();
    options.applicationSupportDirectory = [support] { return support; };
    // Instances share this clock, so a second model carries on in the same virtual time as the
    // first.
    options.scheduler = clock;
    options.console = [this](const QString& line) { console << line; };
    auto made = std::make_unique<PrinterMock>(options);
    // Page changes are recorded as indexes instead of being shown; the tests expect index 2 when a
    // job becomes active.
    kv::followPrintStarts(*made, appState, [this](int index) { pages.push_back(index); });
    return made;
  }
  // The new model is built before the old one is released by the assignment. Tests that reopen the
  // settings file therefore reset mock themselves first, so that two models never share the file.
  PrinterMock& start() {
    mock = make();
    return *mock;
  }

  void send(const DeviceMessageArgs& args) { mock->sendCommand(makeDeviceMessage(args)); }
  // Virtual time moves only when a test advances it, so a limit can be checked to the millisecond
  // without waiting.
  void ms(int n) { clock->advance(Milliseconds(n)); }
  void seconds(int n) { clock->advance(Milliseconds(1000LL * n)); }

  bool logged(const LogLevel& level, const QString& text) const {
    for (const auto& r : records) {
      if (r.level == level && r.message == text) return true;
    }
    return false;
  }
  // Returns a count rather than a yes or no, so tests can also catch a message logged twice.
  int loggedWithPrefix(const LogLevel& level, const QString& prefix) const {
    int n = 0;
    for (const auto& r : records) {
      if (r.level == level && r.message.startsWith(prefix)) ++n;
    }
    return n;
  }

  QTemporaryDir dir;
  std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
  kv::AppState appState;
  QWidget screen;
  kv::RootNavigator navigator;
  std::vector<int> pages;
  QStringList console;
  std::vector<LogRecord> records;
  // Declared after the clock, the state and the lists it reports into, so it would also be
  // destroyed before them.
  std::unique_ptr<PrinterMock> mock;

 private:
  LogLevel previousLevel_ = LogLevel::INFO;
  int listener_ = 0;
};

TEST_F(MockTest, ConstructionStateAndConnect) {
  PrinterMock& m = start();
  QSignalSpy changed(&m, &kv::PrinterModel::changed);
  EXPECT_FALSE(m.connected());
  EXPECT_EQ(m.opState(), k5::UNINITIALIZED);
  EXPECT_TRUE(m.deviceState().fifthavailable());
  EXPECT_EQ(m.deviceState().inktemperature().fifth(), 48);
  EXPECT_FALSE(m.pendingUpdate().has_value());
  ASSERT_TRUE(m.updateProgress().has_value());
  EXPECT_EQ(m.updateProgress()->message(), "No update in progress");
  EXPECT_EQ(m.driveParams().ByteSizeLong(), 0u);
  ASSERT_TRUE(m.filesystem().has_value());
  EXPECT_EQ(m.filesystem()->files_size(), 4);  // the three demo files and the tutorial's
  EXPECT_TRUE(m.filesystem()->mounted());
  EXPECT_EQ(m.headDistance(), 20000);
  EXPECT_EQ(m.carDistance(), 170000);
  EXPECT_EQ(m.verticalPosition(), 402000);
  // The field is unset, yet reading it gives CREATED, the protocol default. Code that must tell a
  // real job from none has to ask for presence.
  EXPECT_FALSE(m.printUpdate().has_printstate());
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::CREATED);
  EXPECT_FALSE(m.paused());
  EXPECT_EQ(m.newestKnownFirmware(), "1.0.0");
  ASSERT_TRUE(m.deviceInformation().has_value());
  EXPECT_EQ(m.deviceInformation()->firmwareversion(), "demo");
  EXPECT_FALSE(m.deviceInformation()->has_waveformversion());
  EXPECT_TRUE(messagesEqual(m.settings(), kv::sim::defaultSettings()));
  // No settings file yet.
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file: "), 1);

  // The same question is asked again after the connection: the answer turns from false to true
  // although the reported version is "demo" throughout. An unparsable version still gets false.
  EXPECT_FALSE(m.isFirmwareAtLeast("2.1.8"));
  // The connection comes exactly 250 ms after construction: nothing at 249, then one notification
  // at 250.
  ms(249);
  EXPECT_FALSE(m.connected());
  EXPECT_EQ(changed.count(), 0);
  ms(1);
  EXPECT_TRUE(m.connected());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(m.isFirmwareAtLeast("2.1.8"));
  EXPECT_FALSE(m.isFirmwareAtLeast("no version"));
  // A further minute brings no second notification, so the connection is a single event and not a
  // repeating one.
  seconds(60);
  EXPECT_TRUE(m.connected());
  EXPECT_EQ(changed.count(), 1);

  // The simulated connection.
  m.connect();
  // INIT is reported inside connect() itself, which raises the count from 1 to 2; the remainder
  // waits in the scheduler.
  EXPECT_EQ(m.opState(), k5::INIT);
  EXPECT_EQ(changed.count(), 2);
  // Runs what is due without moving the clock. The four queued reports take the count from 2 to 6
  // and end in IDLE.
  clock->runDue();
  EXPECT_EQ(changed.count(), 6);
  EXPECT_EQ(m.opState(), k5::IDLE);
  EXPECT_EQ(m.deviceState().opstate(), k5::IDLE);
  EXPECT_EQ(m.printHeadMount(), k5::LONG_REAR);
  EXPECT_TRUE(m.onRails());
  EXPECT_EQ(nullableValue(m.driveParams().verticalsoftupperlimit()), 3950000);
  EXPECT_TRUE(m.automaticDistanceControl());
  EXPECT_EQ(m.verticalPosition(), 402000);

  // Like a printer answering its subscriptions: one report, and one notification, per topic that has state.
  EXPECT_TRUE(m.subscribeAllTopics());
  // Eight more notifications, 6 + 8 = 14, all delivered before the call returns since the clock
  // does not move here.
  EXPECT_EQ(changed.count(), 14);
}

TEST_F(MockTest, TheTutorialsInitializationGivesTheDemoTravelUnlessALimitIsSet) {
  PrinterMock& m = start();
  // Gets past the connection at 250 ms, so its notification and state change are over before the
  // initialization starts.
  ms(300);
  m.initializeForTutorial();
  seconds(2);
  EXPECT_EQ(m.opState(), k5::IDLE);
  EXPECT_TRUE(m.deviceState().onrails());
  EXPECT_EQ(kv::protocol::effectiveUpperVerticalLimit(m.driveParams()), kv::sim::SimulatedPrinter::kVerticalHighest)
      << "the print step the tutorial goes on to needs an upper limit";

  // The second half repeats the initialization with a limit already set. It must not put the demo
  // travel back over 2000000.
  k5::control::SetVerticalMax own;
  own.mutable_value()->set_data(2000000);
  send({.controlVmax = own});
  // Long enough for the 50 ms answer, so the limit is in place before the second initialization
  // looks at it.
  ms(100);
  m.initializeForTutorial();
  seconds(2);
  EXPECT_EQ(kv::protocol::effectiveUpperVerticalLimit(m.driveParams()), 2000000) << "the user's own limit stays";
}

// Each command has its own 50 ms delay. The first is sent at 0 and answered at 50; the other two
// are sent at 10 and answered at 60, in sending order even though one went through sendUdp and the
// next through sendCommand.
TEST_F(MockTest, AnswersAfter50MsInTheOrderSent) {
  PrinterMock& m = start();
  std::vector<qint64> heads;
  // The observable gives every intermediate value. Reading headDistance() at the end would show
  // 2005 alone and hide the order.
  QObject::connect(&m.headDistanceValue(), &kv::ObservableInt64::changed, [&](qint64 v) { heads.push_back(v); });
  QSignalSpy changed(&m, &kv::PrinterModel::changed);

  EXPECT_TRUE(m.sendCommand(makeDeviceMessage({.controlDistctrlDist = makeSetAutomaticDistanceControlDistance(1000)})));
  ms(10);
  EXPECT_TRUE(m.sendUdp(makeDeviceMessage({.controlDistctrlDist = makeSetAutomaticDistanceControlDistance(2000)})));
  k5::control::SetRelativeControl relative;
  relative.set_axis(k5::control::Z);
  relative.set_value(5);
  send({.relativeControl = relative});
  EXPECT_EQ(m.pendingCommands(), 3u);
  // Now at 49 ms, one before the first answer, so the head is still at its starting 20000.
  ms(39);
  EXPECT_EQ(m.headDistance(), 20000);
  EXPECT_EQ(changed.count(), 0);
  ms(1);
  EXPECT_EQ(m.headDistance(), 1000);
  ms(10);
  // The relative move is worked out when it is handled, not when it is sent: it adds 5 to the 2000
  // just set, not to the 20000 that held at sending time.
  EXPECT_EQ(heads, (std::vector<qint64>{1000, 2000, 2005}));
  EXPECT_EQ(m.pendingCommands(), 0u);
  EXPECT_EQ(changed.count(), 3);
  // Sending is not logged.
  // Only the missing settings file and the update state reported at construction.
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(loggedWithPrefix(LogLevel::INFO, "Got update progress: "), 1);
}

// The numbers of the command table, through the model.
TEST_F(MockTest, CommandTableNumbers) {
  // One printer serves the whole table, so position, head and limits carry over from row to row.
  // Reordering or removing a row changes what the later ones must expect.
  PrinterMock& m = start();
  struct Case {
    const char* name;
    DeviceMessageArgs setup;
    DeviceMessageArgs command;
    qint64 vertical;
    qint64 head;
  };
  // Half a vertical step is 25000, so 402000 becomes 427000. With no lower limit set, a requested
  // height of 100000 ends at 402000, whereas moving down stops at 220000. A soft limit of 100000
  // admits both, and it still holds in the row after the one that sets it. Clearing it lifts the
  // carriage from 100000 back to 220000. The last row would overshoot by far and stops at its new
  // limit of 1000000.
  const Case cases[] = {
      {"half vertical step", {}, {.controlVertical = makeSetVerticalControl(0.5)}, 427000, 20000},
      {"height below default lowest", {}, {.controlVHeight = makeSetVerticalHeightControl(100000)}, 402000, 20000},
      {"height with soft lower limit",
       {.controlVmin = makeSetVerticalMin(makeNullableInt(100000))},
       {.controlVHeight = makeSetVerticalHeightControl(100000)},
       100000,
       20000},
      {"vertical down to the soft lower limit", {}, {.controlVertical = makeSetVerticalControl(-10)}, 100000, 20000},
      {"clear lower limit, vertical down to default",
       {.controlVmin = makeSetVerticalMin()},
       {.controlVertical = makeSetVerticalControl(-10)},
       220000,
       20000},
      {"head to 99000", {}, {.controlDistctrlDist = makeSetAutomaticDistanceControlDistance(99000)}, 220000, 99000},
      {"distance clamps at 100000", {}, {.controlDistance = makeSetDistanceControl(1.0)}, 220000, 100000},
      {"vertical up to the soft upper limit",
       {.controlVmax = makeSetVerticalMax(makeNullableInt(1000000))},
       {.controlVertical = makeSetVerticalControl(100)},
       1000000,
       100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto setup = makeDeviceMessage(c.setup);
    // Rows without a setup produce a message with no command, which is not sent. Where there is
    // one, it goes out at the same moment as the command and is handled first, so a single 50 ms
    // wait covers both.
    if (setup.command_case() != k5::DeviceMessage::COMMAND_NOT_SET) m.sendCommand(setup);
    send(c.command);
    ms(50);
    EXPECT_EQ(m.verticalPosition(), c.vertical);
    EXPECT_EQ(m.headDistance(), c.head);
  }
}

TEST_F(MockTest, ChameleonJobWithPauseResumeAndFinish) {
  PrinterMock& m = start();
  // The answer at 50 ms sets the rhythm for the test: ticks fall at 1050, 2050 and so on, one
  // swath each.
  send({.printjobCreate = makeCreatePrintjob({.fileId = "chameleon", .passCount = 2, .startAtSwath = 0})});
  ms(50);
  // A created job is not running yet: as with a printer, the page stays.
  EXPECT_FALSE(appState.printProgressShown());
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::CREATED);
  EXPECT_EQ(m.printUpdate().printprogress().totalswaths(), 58u);
  EXPECT_EQ(m.printUpdate().fileid(), "chameleon");

  seconds(10);
  // The time is 10050 ms, exactly on the tenth tick. Swaths advance although no START was sent.
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), 10u);
  send({.printjobChange = makeChangePrintjob(k5::printjob::PAUSE)});
  ms(50);
  EXPECT_TRUE(m.paused());
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::PAUSED);
  EXPECT_TRUE(logged(LogLevel::INFO, "Pausing printjob"));
  // The first report of an active job moves the page.
  EXPECT_TRUE(appState.printProgressShown());
  EXPECT_EQ(pages, (std::vector<int>{2}));
  seconds(20);
  // Twenty seconds of pause add no swath.
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), 10u);

  // Sent at 30100 ms and handled at 30150, while the next tick is due at 31050.
  send({.printjobChange = makeChangePrintjob(k5::printjob::RESUME)});
  ms(50);
  EXPECT_FALSE(m.paused());
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::PRINTING);
  // The tick keeps its phase: the next one comes 900 ms after the resume.
  ms(899);
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), 10u);
  // The time moves from 31049 to 31100 ms and crosses the tick at 31050, which brings swath 11.
  ms(51);
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), 11u);
  // Forty-seven more ticks, 11 + 47 = 58, reach the total. The job is not finished by the last
  // swath; that takes one further tick.
  seconds(47);
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), 58u);
  EXPECT_FALSE(logged(LogLevel::INFO, "Printjob finished"));
  seconds(1);
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::NONE);
  EXPECT_EQ(m.opState(), k5::IDLE);
  EXPECT_EQ(m.deviceState().opstate(), k5::IDLE);
  EXPECT_TRUE(logged(LogLevel::INFO, "Printjob finished"));
  // Resuming and finishing did not move the page again.
  EXPECT_EQ(pages, (std::vector<int>{2}));
}

TEST_F(MockTest, StartedJobStopsAtDone) {
  PrinterMock& m = start();
  send({.printjobCreate = makeCreatePrintjob({.fileId = "fox", .passCount = 1, .startAtSwath = 0})});
  // Sent at the same moment as the creation, and relies on the sending order: the job must exist
  // by the time START is handled.
  send({.printjobChange = makeChangePrintjob(k5::printjob::START)});
  ms(50);
  EXPECT_TRUE(logged(LogLevel::INFO, "Starting printjob"));
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::PRINTING);
  // A started job reports "demo" as its file, not the "fox" it was created with; a job that was
  // only created reports its own id.
  EXPECT_EQ(m.printUpdate().fileid(), "demo");
  EXPECT_EQ(m.opState(), k5::PRINTING);
  EXPECT_EQ(pages, (std::vector<int>{2}));  // once per print
  seconds(4);
  send({.printjobChange = makeChangePrintjob(k5::printjob::STOP)});
  ms(50);
  EXPECT_TRUE(logged(LogLevel::INFO, "Stopping printjob"));
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::DONE);
  EXPECT_EQ(m.opState(), k5::IDLE);
  // Kept to show that stopping ends the ticks: a minute later the swath number must be the same.
  const auto swath = m.printUpdate().printprogress().currentswath();
  seconds(60);
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::DONE);
  EXPECT_EQ(m.printUpdate().printprogress().currentswath(), swath);

  // A second start is refused and logged; the model keeps answering.
  QSignalSpy changed(&m, &kv::PrinterModel::changed);
  // The spy is created after the job's own reports, so it counts only what these three commands
  // cause.
  send({.printjobChange = makeChangePrintjob(k5::printjob::START)});
  send({.printjobCreate = makeCreatePrintjob({.fileId = "missing", .passCount = 1})});
  send({.beep = beepMessage()});
  ms(50);
  EXPECT_EQ(m.printUpdate().printstate(), k5::printjob::DONE);
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Cannot start print job"), 1);
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Cannot create print job"), 1);
  // One notification for three commands: a refused command leaves a warning in the log but does
  // not report a change.
  EXPECT_EQ(changed.count(), 1);
  ASSERT_TRUE(m.pendingUpdate().has_value());
  EXPECT_EQ(m.pendingUpdate()->version(), "1.0.0");
}

TEST_F(MockTest, UpdateRun) {
  PrinterMock& m = start();
  QSignalSpy finished(&m, &kv::PrinterModel::updateFinished);
  // Handled at 50 ms. The progress ticks follow at one-second steps from there, the first at 1050.
  send({.installUpdate = k5::update::InstallUpdate()});
  ms(50);
  EXPECT_EQ(m.opState(), k5::UPDATING);
  ASSERT_TRUE(m.updateProgress().has_value());
  EXPECT_EQ(m.updateProgress()->message(), "Updating");
  EXPECT_EQ(m.updateProgress()->totalprogress(), 33);
  seconds(33);
  ASSERT_TRUE(m.updateProgress().has_value());
  EXPECT_EQ(m.updateProgress()->progress(), 251);
  // One console line per second. The first tick prints 0, so after 33 ticks the progress is 251
  // and the run is still open.
  ASSERT_EQ(console.size(), 33);
  EXPECT_EQ(console.front(), "Updating: 0");
  EXPECT_EQ(console[3], "Updating: 53");
  EXPECT_EQ(console.back(), "Updating: 251");
  // Progress lines go to the console callback and not to the log.
  EXPECT_EQ(loggedWithPrefix(LogLevel::INFO, "Updating"), 0);
  EXPECT_EQ(finished.count(), 0);
  // The 34th tick ends the run. It sends the finish signal and brings the state back to IDLE
  // instead of printing another line.
  seconds(1);
  // As from a printer: the finish is reported, the last progress stays.
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(loggedWithPrefix(LogLevel::INFO, "Got update finished: "), 1);
  EXPECT_FALSE(m.pendingUpdate().has_value());
  EXPECT_EQ(m.opState(), k5::IDLE);
  EXPECT_EQ(m.deviceState().opstate(), k5::IDLE);
}

TEST_F(MockTest, InitializationAndUnknownMessages) {
  PrinterMock& m = start();
  send({.initializeDevice = makeInitializeDevice(false, 1700000000)});
  ms(50);
  EXPECT_EQ(m.opState(), k5::INIT);
  // Initialization lasts one second from the moment it is handled: INIT at 50 ms, still INIT at
  // 1049, IDLE at 1050.
  ms(999);
  EXPECT_EQ(m.opState(), k5::INIT);
  ms(1);
  EXPECT_EQ(m.opState(), k5::IDLE);
  EXPECT_EQ(m.printHeadMount(), k5::LONG_REAR);
  // Differs from the simulated connection, after which the device is on rails.
  EXPECT_FALSE(m.onRails());

  // The simulation does not carry out a drive home. It logs the message's text, so the expected
  // line is built with the same messageText().
  const auto home = makeDeviceMessage({.driveHome = makeDriveHome(k5::control::X)});
  m.sendCommand(home);
  ms(50);
  EXPECT_TRUE(logged(LogLevel::INFO, "Unknown message " + QString::fromStdString(messageText(home))));
}

TEST_F(MockTest, SettingsPersistAcrossInstances) {
  start();
  send({.settingsUvIntensity = makeSetUVIntensity(55)});
  k5::settings::SetInkTemperature ink;
  ink.set_channel(k5::globals::KEY);
  ink.set_value(40);
  send({.settingsInkTemperature = ink});
  send({.settingsPrintStartPosition = makeSetPrintStartPosition(k5::settings::PRINT_START_TOP_LEFT)});
  ms(50);
  // A copy, because the model it comes from is destroyed before the comparison with the second
  // instance.
  const k5::settings::Settings first = mock->settings();
  EXPECT_EQ(first.uvintensity(), 55u);
  EXPECT_EQ(first.inktemperature().key(), 40);
  EXPECT_EQ(first.printstartposition().value(), k5::settings::PRINT_START_TOP_LEFT);
  // Compared as text, so the file must hold exactly what the settings writer produces for the
  // current state.
  EXPECT_EQ(readAll(settingsPath()).toStdString(), writeSettingsJson(first));
  // Nothing but the file is left behind.
  EXPECT_EQ(QDir(supportDir()).entryList(QDir::Files), QStringList{"settings.json"});
  mock.reset();

  // The first instance logged a warning about the missing file, which would spoil the count of
  // zero below.
  records.clear();
  PrinterMock& second = start();
  EXPECT_TRUE(messagesEqual(second.settings(), first));
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file"), 0);
}

TEST_F(MockTest, FileIsReadBeforeTheFirstCommand) {
  // The keys are protocol field numbers; "2" is the UV intensity. Were the file read only after
  // the first command, the save would overwrite 77 with the default.
  writeAll(settingsPath(), R"({"2":77,"14":9})");
  PrinterMock& m = start();
  send({.settingsYSpeed = makeSetYSpeed(10)});
  ms(50);
  EXPECT_EQ(m.settings().uvintensity(), 77u);
  EXPECT_EQ(m.settings().yspeed(), 10u);
  const auto saved = readSettingsJson(readAll(settingsPath()).toStdString());
  // A save writes the whole settings message, so the value loaded earlier must appear beside the
  // one just changed.
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value().uvintensity(), 77u);
  EXPECT_EQ(saved.value().yspeed(), 10u);
}

TEST_F(MockTest, PartialFileReplacesTheDefaults) {
  // A number may also be given as a string: "80" is read as 80.
  writeAll(settingsPath(), R"({"2":"80","15":250})");
  PrinterMock& m = start();
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file"), 0);
  EXPECT_EQ(m.settings().uvintensity(), 80u);
  EXPECT_EQ(m.settings().beeperinterval(), 250u);
  // Missing fields read as their protocol defaults, not as the demo values.
  EXPECT_FALSE(m.settings().has_wheeldiameter());
  EXPECT_EQ(m.settings().wheeldiameter(), 0u);
  EXPECT_FALSE(m.settings().has_inktemperature());
  ASSERT_TRUE(m.settings().has_printstartposition());
  EXPECT_TRUE(m.settings().printstartposition().has_value());
  EXPECT_TRUE(m.settings().printstartposition().has_savedvalue());
  EXPECT_EQ(m.settings().printstartposition().value(), k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_EQ(m.settings().printstartposition().savedvalue(), k5::settings::PRINT_START_BOTTOM_LEFT);
}

TEST_F(MockTest, StoredPrintStartPositionIsKept) {
  writeAll(settingsPath(), R"({"24":{"1":1}})");
  PrinterMock& m = start();
  EXPECT_EQ(m.settings().printstartposition().value(), k5::settings::PRINT_START_TOP_LEFT);
  // Field 24 is in the file, so nothing is filled in: the saved value it lacks stays unset, unlike
  // in the partial file above.
  EXPECT_FALSE(m.settings().printstartposition().has_savedvalue());
}

TEST_F(MockTest, UnreadableFilesKeepTheDefaults) {
  // Reading is all or nothing. The entry cut off after 1480 holds a usable 80, but the defaults
  // must stay complete. 4294967296 is 2^32, one more than an unsigned 32-bit field can hold. An
  // empty file counts as an error too.
  const QByteArray files[] = {
      "{not json",
      R"({"2":80,"7":1480)",  // cut off in the middle of a write
      R"({"2":{"1":"40"}})",  // a message where a number belongs
      R"({"2":4294967296})",  // out of the field's range
      R"([1,2,3])",          "", QByteArray("\xff\xfe{\"2\":80}", 10),
  };
  for (const auto& bytes : files) {
    SCOPED_TRACE(bytes.toStdString());
    writeAll(settingsPath(), bytes);
    // Emptied for each file, since exactly one warning is expected per construction.
    records.clear();
    PrinterMock& m = start();
    EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file: "), 1);
    EXPECT_TRUE(messagesEqual(m.settings(), kv::sim::defaultSettings()));
    // The file stays as it was until a settings command rewrites it.
    ms(1000);
    // Loading must not replace a broken file with the defaults; its bytes are still the same a
    // second later.
    EXPECT_EQ(readAll(settingsPath()), bytes);
    mock.reset();
  }
}

TEST_F(MockTest, OversizedFileIsNotRead) {
  // The result is well-formed JSON, so broken syntax is not what keeps it out. The filler alone is
  // as long as the limit, and the 7 bytes before and 2 after it make the file 9 bytes too long.
  QByteArray big = R"({"13":")";
  big += QByteArray(PrinterMock::kSettingsFileLimit, 'a');
  big += R"("})";
  writeAll(settingsPath(), big);
  PrinterMock& m = start();
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file: "), 1);
  EXPECT_TRUE(messagesEqual(m.settings(), kv::sim::defaultSettings()));
}

TEST_F(MockTest, WifiNetworksLeaveSettingsButRewriteTheFile) {
  PrinterMock& m = start();
  QSignalSpy changed(&m, &kv::PrinterModel::changed);
  // The command is handled, since it leads to a log line and a save, but the networks are not
  // taken into the settings.
  send({.settingsWifiNetworks = makeSetWifiNetworks({makeWiFiNetwork("home", "secret")})});
  ms(50);
  EXPECT_TRUE(logged(LogLevel::FINE, "Cannot set wifi networks on demo printer"));
  EXPECT_TRUE(messagesEqual(m.settings(), kv::sim::defaultSettings()));
  EXPECT_EQ(changed.count(), 0);
  // No file existed before, so its presence with the plain defaults shows that this command
  // triggers a write even though nothing changed.
  EXPECT_EQ(readAll(settingsPath()).toStdString(), writeSettingsJson(kv::sim::defaultSettings()));
  EXPECT_FALSE(readAll(settingsPath()).contains("secret"));
}

TEST_F(MockTest, FailedWriteIsLogged) {
  // The support directory would have to be below a plain file.
  writeAll(dir.path() + "/blocker", "x");
  // Built without make(), because the support directory has to differ from the fixture's.
  PrinterMock::Options options;
  const QString support = dir.path() + "/blocker/support";
  options.applicationSupportDirectory = [support] { return support; };
  options.scheduler = clock;
  mock = std::make_unique<PrinterMock>(options);
  send({.settingsUvIntensity = makeSetUVIntensity(12)});
  ms(50);
  // The new value applies in memory even though it could not be stored; it would be lost with this
  // instance.
  EXPECT_EQ(mock->settings().uvintensity(), 12u);
  EXPECT_EQ(loggedWithPrefix(LogLevel::SEVERE, "Error writing settings file: "), 1);
}

TEST_F(MockTest, UnknownDirectoryReadsAndWritesNothing) {
  PrinterMock::Options options;
  // An empty directory name means that no place for the file is known, which also leaves
  // settingsFilePath() empty.
  options.applicationSupportDirectory = [] { return QString(); };
  options.scheduler = clock;
  mock = std::make_unique<PrinterMock>(options);
  EXPECT_TRUE(mock->settingsFilePath().isEmpty());
  // With no path, no read is attempted, so there is no warning at construction. The failed save is
  // a WARNING here, while a path that cannot be written gives SEVERE.
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error reading settings file"), 0);
  send({.settingsUvIntensity = makeSetUVIntensity(12)});
  ms(50);
  EXPECT_EQ(mock->settings().uvintensity(), 12u);
  EXPECT_EQ(loggedWithPrefix(LogLevel::WARNING, "Error writing settings file: "), 1);
}

TEST_F(MockTest, DestroyedWithWorkPending) {
  start();
  // Leaves several kinds of work waiting at once: job and update ticks, an unanswered beep and a
  // connection in progress.
  send({.printjobCreate = makeCreatePrintjob({.fileId = "snail", .passCount = 3})});
  send({.installUpdate = k5::update::InstallUpdate()});
  ms(50);
  send({.beep = beepMessage()});
  mock->connect();
  EXPECT_GT(clock->pending(), 0u);
  mock.reset();
  // The destructor has to take its tasks out of the shared scheduler, which lives on. A task left
  // behind would call into the destroyed model during the 100 seconds that follow.
  EXPECT_EQ(clock->pending(), 0u);
  seconds(100);
}

// Drops each datagram, so the network model can be built without a real socket.
class NoUdp : public kv::UdpEndpoint {
 public:
  QString sendDatagram(const QByteArray&, const QHostAddress&, quint16) override { return {}; }
};

// Compares the two models through their public getters. For update progress only its presence is
// compared, not its content.
void expectSameState(const kv::PrinterModel& mock, const kv::PrinterModel& remote) {
  EXPECT_EQ(mock.opState(), remote.opState());
  // The model takes its operation state from the event, so only the rest of the message is compared.
  k5::DeviceState a = mock.deviceState();
  k5::DeviceState b = remote.deviceState();
  a.clear_opstate();
  b.clear_opstate();
  EXPECT_TRUE(messagesEqual(a, b)) << messageText(a) << " / " << messageText(b);
  EXPECT_TRUE(messagesEqual(mock.settings(), remote.settings()));
  EXPECT_TRUE(messagesEqual(mock.driveParams(), remote.driveParams()))
      << messageText(mock.driveParams()) << " / " << messageText(remote.driveParams());
  EXPECT_TRUE(messagesEqual(mock.printUpdate(), remote.printUpdate()))
      << messageText(mock.printUpdate()) << " / " << messageText(remote.printUpdate());
  // Both must be present before they are dereferenced below. A failure here ends this helper and
  // skips the remaining comparisons.
  ASSERT_TRUE(mock.filesystem() && remote.filesystem());
  EXPECT_TRUE(messagesEqual(*mock.filesystem(), *remote.filesystem()));
  ASSERT_TRUE(mock.deviceInformation() && remote.deviceInformation());
  EXPECT_TRUE(messagesEqual(*mock.deviceInformation(), *remote.deviceInformation()));
  EXPECT_EQ(mock.pendingUpdate().has_value(), remote.pendingUpdate().has_value());
  // The line above already reports a difference in presence; this guard only keeps the content
  // check from reading an empty value.
  if (mock.pendingUpdate() && remote.pendingUpdate()) {
    EXPECT_TRUE(messagesEqual(*mock.pendingUpdate(), *remote.pendingUpdate()));
  }
  EXPECT_EQ(mock.updateProgress().has_value(), remote.updateProgress().has_value());
  EXPECT_EQ(mock.verticalPosition(), remote.verticalPosition());
  EXPECT_EQ(mock.headDistance(), remote.headDistance());
  EXPECT_EQ(mock.carDistance(), remote.carDistance());
}

// The same commands to the in-process simulated printer and, through the peer's events, to the
// network model: both end in the same state.
TEST_F(MockTest, PeerEventsGiveTheNetworkModelTheMockState) {
  PrinterMock& m = start();
  kv::AppState remoteState;
  kv::NetworkPrinterModel::Options options;
  // With its own timers and firmware poll off, the network model changes only through the events
  // delivered here.
  options.startTimers = false;
  options.startFirmwarePoll = false;
  options.udpEndpointFactory = [] { return std::make_unique<NoUdp>(); };
  kv::NetworkPrinterModel remote(options);
  kv::followPrintStarts(remote, remoteState, [](int) {});
  const auto deliver = [&](const k5::DeviceEvent& event) { remote.handleDeviceEvent(event); };
  // The peer runs on the mock's clock, so their ticks advance together. It does not connect by
  // itself, because both printers are connected by hand at the same moment below.
  kv::sim::SimulatedPeer peer(*clock, deliver, {.answerKeepalive = true, .connectAtStart = false});

  for (int topic = 0; topic <= 11; ++topic) {
    // The snapshot answers come back as a return value and must be delivered by hand; later events
    // reach the same function through the peer's callback.
    for (const auto& e : peer.receive(makeDeviceMessage({.subscribe = static_cast<k5::SubscriptionTopic>(topic)}))) {
      deliver(e);
    }
  }
  m.connect();
  peer.printer().connect();
  clock->runDue();
  expectSameState(m, remote);

  const auto both = [&](const DeviceMessageArgs& args) {
    const auto command = makeDeviceMessage(args);
    m.sendCommand(command);
    for (const auto& e : peer.receive(command)) deliver(e);
    // The peer answers at once, the mock after 50 ms. Without this wait the comparison would see
    // the mock one command behind.
    ms(50);
  };
  k5::settings::SetVOffset offset;
  offset.set_channel(k5::globals::FIFTH);
  offset.set_direction(k5::settings::DOWN);
  offset.set_value(-4);
  const DeviceMessageArgs steps[] = {
      {.controlVertical = makeSetVerticalControl(0.5)},
      {.controlVmin = makeSetVerticalMin(makeNullableInt(300000))},
      {.controlVHeight = makeSetVerticalHeightControl(100000)},
      {.controlDistance = makeSetDistanceControl(-1)},
      {.controlDistctrl = makeSetAutomaticDistanceControl(false)},
      {.settingsUvIntensity = makeSetUVIntensity(61)},
      {.settingsVerticalOffset = offset},
      {.beep = beepMessage()},
      {.printjobCreate = makeCreatePrintjob({.fileId = "chameleon", .passCount = 2})},
  };
  for (const auto& step : steps) {
    both(step);
    // Checked after each step, so a difference shows up at the command that caused it.
    expectSameState(m, remote);
  }
  // The peer's job ticks run 50 ms ahead of the mock's. Whole seconds counted from the end of
  // both() land after the same tick of each, so the swaths agree.
  seconds(5);
  expectSameState(m, remote);
  both({.printjobChange = makeChangePrintjob(k5::printjob::PAUSE)});
  seconds(3);
  expectSameState(m, remote);
  both({.printjobChange = makeChangePrintjob(k5::printjob::RESUME)});
  seconds(2);
  expectSameState(m, remote);
  // Five swaths before the pause and two after the resume; the three seconds in between add none.
  EXPECT_EQ(remote.printUpdate().printprogress().currentswath(), 7u);
  both({.printjobChange = makeChangePrintjob(k5::printjob::STOP)});
  expectSameState(m, remote);
  both({.initializeDevice = makeInitializeDevice(true, 0)});
  seconds(1);
  expectSameState(m, remote);
  EXPECT_EQ(remote.opState(), k5::IDLE);
}

TEST_F(MockTest, FactoryMakesTheSimulatedPrinter) {
  // The default directory is the platform's application-data folder; keep it inside the test's.
  const QByteArray previous = qgetenv("XDG_DATA_HOME");
  // Qt takes the application-data folder from this variable on Linux, so the factory's default
  // path ends up in the temporary directory.
  qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  {
    auto model = kv::createPrinterModel(true);
    // The factory returns the general model type; the cast checks which class it really made and
    // gives access to the settings path.
    auto* printer = dynamic_cast<PrinterMock*>(model.get());
    ASSERT_NE(printer, nullptr);
    EXPECT_TRUE(printer->settingsFilePath().startsWith(dir.path())) << printer->settingsFilePath().toStdString();
    EXPECT_TRUE(printer->settingsFilePath().endsWith("/settings.json"));
  }
  // An unset variable reads as an empty array, so in that case it is removed again rather than set
  // to an empty text.
  if (previous.isEmpty()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", previous);
  }
}

}  // namespace
}  // namespace kv::test
