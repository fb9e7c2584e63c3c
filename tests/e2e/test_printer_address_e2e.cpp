// The screens reach the printer where its model says it is: the logs page and the printer's
// changelog fetch from the model's HTTP address (here the fake printer on a port of its own), not
// from one they build out of the settings.
#include "fake_printer.h"
#include "settings/logs/log_fixture.h"

#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/markdown_view.h"
#include "printer/network_printer_model.h"
#include "settings/about/documents.h"
#include "support/printer_test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace kv::test {
namespace {

using namespace std::chrono_literals;

// Checks that a log download and a changelog fetch go to the HTTP address held by the printer
// model. The world starts a fake printer on free ports, stores only its host address in the
// settings and gives the ports to the model alone. A request built from the settings would
// therefore miss the printer. Each test prepares a body on the fake's HTTP side, triggers the
// fetch, and compares both the result and the one request the printer recorded.
constexpr int kWait = 30000;

struct AddressWorld : LogWorld {
  AddressWorld() {
    static int next = 121;
    address = QStringLiteral("127.0.0.%1").arg(next++);
    fake = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    started = fake->start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    fake->setFirmwareVersion(QStringLiteral("2.1.21"));
    EXPECT_TRUE(settings().setPrinterUrl(address));
    NetworkPrinterModel::Options o;
    o.timing.checkInterval = 100ms;
    o.timing.keepaliveInterval = 50ms;
    o.limits.connectTimeout = 500ms;
    o.webSocketPort = fake->webSocketPort();
    o.udpPort = fake->udpPort();
    // Not the printer's port 80: only the model knows it.
    o.httpPort = fake->httpPort();
    o.services.appSettings = [this] { return loaded.settings.get(); };
    o.services.network = [this] { return &network; };
    o.startFirmwarePoll = false;
    model = std::make_unique<NetworkPrinterModel>(o);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->connected() && model->deviceInformation().has_value(); }, kWait));
  }
  // The page belongs to the base, which is destroyed after the members here. Deleting it first
  // keeps it from outliving the model it uses.
  ~AddressWorld() { delete page.data(); }

  QString address;
  std::unique_ptr<kvfake::FakePrinter> fake;
  bool started = false;
  // Declared after the fake printer and so destroyed before it: the model closes its side while
  // the printer still exists.
  std::unique_ptr<NetworkPrinterModel> model;
  QTemporaryDir dir;
};

TEST(PrinterAddress, TheLogsPageFetchesFromTheModelsAddress) {
  AddressWorld world;
  ASSERT_TRUE(world.started);
  // The explicit length fixes the prefix at 4 bytes, so the body is 5004 bytes and is compared in
  // full with the saved file.
  const QByteArray zip = QByteArray("PK\x05\x06", 4) + QByteArray(5000, '\x11');
  world.fake->http().logsBody = zip;
  world.makePage(900, world.model.get());
  ASSERT_TRUE(world.page->downloadButton()->isVisible());
  QTest::mouseClick(world.page->downloadButton(), Qt::LeftButton);
  // The click asks for a target folder, so the answer has to come after it; the download can then
  // run until the page is no longer busy.
  world.folders.answer(world.dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !world.page->busy(); }, kWait));
  ASSERT_EQ(world.fake->http().requests().size(), 1);
  EXPECT_EQ(world.fake->http().requests()[0].target, "/logs");
  QFile file(world.dir.filePath("logs-2025.3.7-9.5.2.zip"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), zip);
}

TEST(PrinterAddress, ThePrintersChangelogComesFromTheModelsAddress) {
  AddressWorld world;
  ASSERT_TRUE(world.started);
  world.fake->http().changelogText = QStringLiteral("# 2.1.21\n\n- Faster uploads\n");
  world.fake->http().changelogCharset = "utf-8";
  PrinterChangelog::Services s;
  s.printer = world.model.get();
  s.network = &world.network;
  s.navigator = &world.navigator;
  PrinterChangelog changelog(s);
  // The spy is attached before open() so that the signal cannot be missed; its first argument
  // carries the dialog.
  QSignalSpy finished(&changelog, &PrinterChangelog::finished);
  ASSERT_TRUE(changelog.open());
  ASSERT_TRUE(finished.wait(kWait));
  auto* dialog = finished.first().first().value<DocumentDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->view()->markdownText(), "# 2.1.21\n\n- Faster uploads\n");
  ASSERT_EQ(world.fake->http().requests().size(), 1);
  EXPECT_EQ(world.fake->http().requests()[0].target, "/changelog");
}

}  // namespace
}  // namespace kv::test
