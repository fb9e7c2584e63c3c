// The printer's log archive downloaded from the fake printer's HTTP side, and the printer's log
// stream kept on across a reconnect.
#include "fake_printer.h"
#include "settings/logs/log_fixture.h"

#include "foundation/widgets/busy_spinner.h"
#include "foundation/widgets/toggle_switch.h"
#include "foundation/service_locator.h"
#include "printer/network_printer_model.h"

#include "support/download_checks.h"
#include "support/printer_test_support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>

namespace kv::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWait = 30000;

// Adds a fake printer and a target folder to the log page's world. The page's HTTP base is set
// here, so makePage() comes after construction, and so do the body and faults a test wants served.
struct DownloadWorld : LogWorld {
  DownloadWorld() {
    // One address per world: the tests here build ten, 81 to 90, just short of the 91 that the
    // control page's test uses.
    static int next = 81;
    address = QStringLiteral("127.0.0.%1").arg(next++);
    fake = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    // Kept in a member because a fatal assertion cannot be used in a constructor; a test asserts
    // on it instead.
    started = fake->start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    printer.httpBase = QUrl(QStringLiteral("http://%1:%2").arg(address).arg(fake->httpPort()));
  }
  // Presses download, picks the folder and waits until the page is no longer busy.
  void download() {
    QTest::mouseClick(page->downloadButton(), Qt::LeftButton);
    // The page is busy from the click on, before a folder has been chosen.
    ASSERT_TRUE(page->busy());
    folders.answer(dir.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, kWait));
  }
  // Hidden and system files are listed too, so a leftover partial file would show up whatever its
  // name.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QString address;
  std::unique_ptr<kvfake::FakePrinter> fake;
  bool started = false;
  QTemporaryDir dir;
};

TEST(LogDownload, A200IsSavedByteExactUnderTheTimesName) {
  DownloadWorld world;
  ASSERT_TRUE(world.started);
  // The length is given because the data goes on with zero bytes. With 4 + 18 + 200000 the body is
  // 200022 bytes, and handling it as text that ends at a zero would cut it short.
  QByteArray zip("PK\x05\x06", 4);
  zip += QByteArray(18, '\0');
  zip += QByteArray(200000, '\x7f');  // more than one read
  world.fake->http().logsBody = zip;
  world.makePage();
  world.download();
  // Comparing the whole list also shows that no temporary file stays beside the archive. The
  // numbers in the name are not padded with zeros.
  EXPECT_EQ(world.files(), QStringList{"logs-2025.3.7-9.5.2.zip"});
  QFile file(world.dir.filePath("logs-2025.3.7-9.5.2.zip"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), zip);
  ASSERT_EQ(world.fake->http().requests().size(), 1);
  EXPECT_EQ(world.fake->http().requests()[0].method, "GET");
  EXPECT_EQ(world.fake->http().requests()[0].target, "/logs");
  EXPECT_TRUE(world.messageBarText().contains("logs-2025.3.7-9.5.2.zip"));
  EXPECT_TRUE(world.page->downloadButton()->isEnabled());
}

TEST(LogDownload, TheArchiveIsOnDiskWhileItArrivesAndNamedOnlyWhenWhole) {
  DownloadWorld world;
  ASSERT_TRUE(world.started);
  QByteArray zip(3 << 20, Qt::Uninitialized);
  // Fills 3145728 bytes as 786432 words of four bytes, with nothing left over. The fixed seed
  // gives the same content on every run.
  QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(zip.data()), zip.size() / 4);
  world.fake->http().logsBody = zip;
  // 1048576 + 77 = 1048653 bytes, deliberately no round size: data still waiting for a buffer to
  // fill would leave the count on disk short of it.
  const qint64 held = (1 << 20) + 77;
  world.fake->http().faults.holdAfter = held;
  world.transferTimeout = 60s;  // the held answer is no stall
  world.makePage();
  QTest::mouseClick(world.page->downloadButton(), Qt::LeftButton);
  world.folders.answer(world.dir.path());
  // The fake holds the answer there until it is released: the bytes so far must be written
  // already, so the fetch cannot be waiting for the whole answer. Until it is whole the archive
  // has no name in the folder.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return world.fake->http().heldCount() == 1 && bytesOpenUnder(world.dir.path()) == held; }, kWait))
      << bytesOpenUnder(world.dir.path());
  EXPECT_TRUE(world.page->busy());
  // Asks only about the final name, since the unfinished data may be in the folder under another
  // one.
  EXPECT_FALSE(world.files().contains("logs-2025.3.7-9.5.2.zip"));
  expectBoundedReplies(world.network);

  world.fake->http().releaseHeld();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !world.page->busy(); }, kWait));
  EXPECT_EQ(world.files(), QStringList{"logs-2025.3.7-9.5.2.zip"});
  QFile file(world.dir.filePath("logs-2025.3.7-9.5.2.zip"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two arrays of 3 MB.
  EXPECT_TRUE(file.readAll() == zip);
}

TEST(LogDownload, FailuresWriteNoFileAndEndTheDownload) {
  // error is the end of the message only; the check below puts the common beginning in front of
  // it.
  struct Case {
    const char* name;
    std::function<void(kvfake::FakeHttp&)> arrange;
    QString error;
  };
  // An answer with a status is reported by its code, and a redirect counts as a failure like the
  // others. A stall or a broken connection leaves no complete answer, so the message is the
  // general one.
  const std::vector<Case> cases = {
      {"404", [](kvfake::FakeHttp& h) { h.faults.status = 404; }, "Error code: 404"},
      {"500", [](kvfake::FakeHttp& h) { h.faults.status = 500; }, "Error code: 500"},
      {"301", [](kvfake::FakeHttp& h) { h.faults.status = 301; }, "Error code: 301"},
      {"stall past the timeout", [](kvfake::FakeHttp& h) { h.faults.stall = true; }, "Can not fetch url"},
      {"closed mid-body", [](kvfake::FakeHttp& h) { h.faults.closeMidResponse = true; }, "Can not fetch url"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so no fault, file or message carries over.
    DownloadWorld world;
    ASSERT_TRUE(world.started);
    world.fake->http().logsBody = QByteArray(100000, 'z');
    // The fault has to be in place before the download sends its request.
    c.arrange(world.fake->http());
    world.makePage();
    world.download();
    EXPECT_TRUE(world.files().isEmpty()) << world.files().join(",").toStdString();
    EXPECT_EQ(world.messageBarText(), "Log download failed: " + c.error);
    EXPECT_TRUE(world.page->downloadButton()->isEnabled());
    EXPECT_FALSE(world.page->downloadProgress()->isVisible());
  }
}

TEST(LogDownload, ACancelledFolderChoiceEndsQuietly) {
  DownloadWorld world;
  world.makePage();
  QTest::mouseClick(world.page->downloadButton(), Qt::LeftButton);
  EXPECT_TRUE(world.page->busy());
  EXPECT_FALSE(world.page->downloadButton()->isEnabled());
  EXPECT_TRUE(world.page->downloadProgress()->isVisible());
  // A second press while busy asks nothing.
  QTest::mouseClick(world.page->downloadButton(), Qt::LeftButton);
  EXPECT_EQ(world.folders.asked, 1);
  // An empty answer stands for the cancelled dialog: the page becomes idle at once, with no
  // request sent and no message shown.
  world.folders.answer(std::nullopt);
  EXPECT_FALSE(world.page->busy());
  EXPECT_TRUE(world.fake->http().requests().isEmpty());
  EXPECT_TRUE(world.messageBarText().isEmpty());
}

TEST(LogDownload, LeavingThePageAbortsAndLeavesNoFile) {
  DownloadWorld world;
  // Keeps the request open, so the page is deleted in the middle of a download.
  world.fake->http().faults.stall = true;
  world.makePage();
  QTest::mouseClick(world.page->downloadButton(), Qt::LeftButton);
  world.folders.answer(world.dir.path());
  // Waits until the request has arrived; deleting the page sooner might test a download that never
  // began.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !world.fake->http().requests().isEmpty(); }, kWait));
  delete world.page;
  // The page is gone, so the world must not keep pointing at it.
  world.page = nullptr;
  // Lets events left over from the aborted request run before the folder is checked.
  QApplication::processEvents();
  EXPECT_TRUE(world.files().isEmpty());
}

TEST(PrinterLogStream, IsSubscribedAgainAfterAReconnectWhileSwitchedOn) {
  DownloadWorld world;
  ASSERT_TRUE(world.started);
  PrinterEnvironment env;
  NetworkPrinterModel::Options o;
  // No timers: a link check of its own could replace a link that has not spoken yet, so the
  // test runs the checks itself.
  o.startTimers = false;
  o.limits.connectTimeout = 2000ms;
  o.limits.closeGrace = 50ms;
  o.webSocketPort = world.fake->webSocketPort();
  o.udpPort = world.fake->udpPort();
  o.services = env.services();
  o.startFirmwarePoll = false;
  // The page and the model read separate settings here, so both get the address.
  world.settings().setPrinterUrl(world.address);
  env.settings.setPrinterUrl(world.address);
  // The model finds the log store where the application registers it.
  auto& logs = serviceLocator().registerSingleton<LogStore>(
      std::make_unique<LogStore>([] { return QString(); }, [](const QString&) {}, [](const QString&) {}));
  // Clears the registry on every way out, a failed assertion included. It is declared before the
  // model and therefore runs after the model is destroyed, so the model does not outlive its log
  // store.
  struct Unregister {
    ~Unregister() { serviceLocator().resetForTesting(); }
  } unregister;
  NetworkPrinterModel model(o);
  model.checkConnection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.connected(); }, kWait));
  // Counts per connection, which the fake numbers from 1. A subscription on the second link thus
  // cannot be confused with the one from the first.
  auto logsSubscribes = [&](int connection) {
    int n = 0;
    for (const auto& c : world.fake->commands()) {
      if (c.connection == connection && c.message.has_subscribe() && c.message.subscribe() == k5::LOGS) ++n;
    }
    return n;
  };
  EXPECT_EQ(logsSubscribes(1), 0);  // off at the start
  world.settings().setServixMode(true);
  // The page is put together by hand because it needs the network model created above as its
  // printer.
  LogPageStores stores;
  stores.log = &logs;
  stores.settings = world.loaded.settings.get();
  stores.printer = &model;
  stores.folders = &world.folders;
  stores.network = &world.network;
  world.page = new LogPage(stores, &world.host);
  world.page->resize(800, 600);
  world.page->show();
  QTest::mouseClick(world.page->printerLogsSwitch(), Qt::LeftButton);
  ASSERT_TRUE(logs.printerLogsEnabled);
  ASSERT_TRUE(QTest::qWaitFor([&] { return logsSubscribes(1) == 1; }, kWait));

  // The printer's side drops the link. With the timers off, nothing reconnects until the check
  // below is called.
  world.fake->closeConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.connected(); }, kWait));
  model.checkConnection();
  // Nobody touches the switch again: the new link has to subscribe on its own, and exactly once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logsSubscribes(2) == 1; }, kWait));
  ASSERT_TRUE(model.connected());
  EXPECT_TRUE(world.page->printerLogsSwitch()->isChecked());

  // Switching off must reach the printer too, as an unsubscribe for the same topic.
  QTest::mouseClick(world.page->printerLogsSwitch(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& c : world.fake->commands()) {
          if (c.message.has_unsubscribe() && c.message.unsubscribe() == k5::LOGS) return true;
        }
        return false;
      },
      kWait));
}

}  // namespace
}  // namespace kv::test
