// The printer's changelog fetched from the fake printer's HTTP side and decoded by its charset.
#include "fake_printer.h"
#include "settings/settings_fixture.h"

#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/markdown_view.h"
#include "settings/about/documents.h"
#include "support/printer_test_support.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

namespace kv::test {
namespace {

// Fetches the changelog over HTTP from a fake printer and checks the decoded text, the failures
// that must show no dialog, and the refusal of a second request. The world points the base's
// printer object at the fake's HTTP port, so no printer link is involved. A test sets the fake's
// text, charset or faults first, because open() sends the request and then waits for the finished
// signal. Every case builds a new world, which starts its request count at zero.
constexpr int kWait = 30000;

struct ChangelogWorld : SettingsWorld {
  ChangelogWorld() {
    static int next = 101;
    address = QStringLiteral("127.0.0.%1").arg(next++);
    fake = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    started = fake->start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    // Switched on without a restart: the printer in use stays the real one.
    settings().setUsePrinterMock(true);
    PrinterChangelog::Services s;
    s.printer = &printer;
    s.network = &network;
    s.navigator = &navigator;
    // Far below kWait, so a stalled answer runs into the changelog's own time-out long before the
    // test gives up.
    s.timeout = std::chrono::milliseconds(400);
    printer.httpBase = QUrl(QStringLiteral("http://%1:%2").arg(address).arg(fake->httpPort()));
    changelog = std::make_unique<PrinterChangelog>(s);
  }
  // Opens the changelog and waits for its end; the dialog, or null.
  DocumentDialog* open() {
    QSignalSpy finished(changelog.get(), &PrinterChangelog::finished);
    // EXPECT is used because ASSERT cannot return from a function with a result. If the signal
    // never comes, the check below returns null instead of reading an empty list.
    EXPECT_TRUE(changelog->open());
    EXPECT_TRUE(finished.wait(kWait));
    return finished.isEmpty() ? nullptr : finished.first().first().value<DocumentDialog*>();
  }

  QString address;
  std::unique_ptr<kvfake::FakePrinter> fake;
  bool started = false;
  QNetworkAccessManager network;
  std::unique_ptr<PrinterChangelog> changelog;
};

TEST(PrinterChangelog, IsDecodedByTheCharsetOfItsContentType) {
  // These letters exist in Latin-1 and in UTF-8 but with different bytes: ä is one byte in the
  // first and two in the second. Decoding with the wrong charset would change the text.
  const QString text = QStringLiteral("# Änderungen\n\n- Düse, Öl, ß\n");
  for (const QByteArray& charset : {QByteArray("ISO-8859-1"), QByteArray("utf-8"), QByteArray()}) {
    SCOPED_TRACE(charset.toStdString());
    ChangelogWorld world;
    ASSERT_TRUE(world.started);
    world.fake->http().changelogText = text;
    world.fake->http().changelogCharset = charset;
    DocumentDialog* dialog = world.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), "Printer Changelog");
    EXPECT_EQ(dialog->view()->markdownText(), text);
    ASSERT_EQ(world.fake->http().requests().size(), 1);
    EXPECT_EQ(world.fake->http().requests()[0].method, "GET");
    EXPECT_EQ(world.fake->http().requests()[0].target, "/changelog");
  }
}

TEST(PrinterChangelog, AnswersOtherThanAWhole200ShowNothing) {
  struct Case {
    const char* name;
    std::function<void(kvfake::FakeHttp&)> arrange;
    // Whether the failure must leave exactly one log line: the error statuses do not, the time-out
    // and the oversized body do.
    bool logged;
  };
  // The size case sends 1024 * 1024 + 1 = 1048577 single-byte characters, one byte over the limit.
  const std::vector<Case> cases = {
      {"404", [](kvfake::FakeHttp& h) { h.faults.status = 404; }, false},
      {"500", [](kvfake::FakeHttp& h) { h.faults.status = 500; }, false},
      {"a stall past the timeout", [](kvfake::FakeHttp& h) { h.faults.stall = true; }, true},
      {"above 1 MiB", [](kvfake::FakeHttp& h) { h.changelogText = QString(1024 * 1024 + 1, QLatin1Char('x')); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangelogWorld world;
    ASSERT_TRUE(world.started);
    c.arrange(world.fake->http());
    LogCapture logs;
    // A failed fetch still emits finished, only without a dialog; open() would otherwise report a
    // failed wait here.
    EXPECT_EQ(world.open(), nullptr);
    EXPECT_EQ(world.dialog("documentDialog"), nullptr);
    EXPECT_EQ(logs.count("Could not load the printer changelog") == 1, c.logged);
    EXPECT_FALSE(world.changelog->running());
  }
}

TEST(PrinterChangelog, OneRequestAtATime) {
  ChangelogWorld world;
  ASSERT_TRUE(world.started);
  // The stall keeps the first request unanswered, so the second open() meets one in progress and
  // returns false.
  world.fake->http().faults.stall = true;
  EXPECT_TRUE(world.changelog->open());
  EXPECT_FALSE(world.changelog->open());
  // The first request reaches the printer only once the event loop runs, so the count is taken
  // after it has arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !world.fake->http().requests().isEmpty(); }, kWait));
  EXPECT_EQ(world.fake->http().requests().size(), 1);
}

}  // namespace
}  // namespace kv::test
