// The firmware update dialog driven by clicks: download from the fake cloud, upload to a
// loopback HTTP peer, install; and the install dialog.
#include "cloud/cloud_fixture.h"

#include "foundation/navigator.h"
#include "support/download_checks.h"
#include "support/printer_test_support.h"
#include "support/widget_test_support.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/message_bar.h"
#include "l10n/app_localizations_scope.h"
#include "settings/updates/file_download.h"
#include "settings/updates/printer_update_dialog.h"
#include "settings/updates/update_file.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace kv::test {
namespace {

// Clicks through the firmware update dialog from download to upload to install, and through the
// small dialogs around it. The fixture's one fake cloud serves the download and also stands for
// the printer's HTTP side, so its request list holds both kinds. A download grows in
// update.kvupdate.part and takes its final name only when complete, and the tests judge the
// outcome by these two files and the dialog's state. After an upload the install step stays locked
// until the printer reports an update, which detect() plays: it stores the update first and
// notifies second, so that listeners find it.
class UpdatePrinter : public RecordingPrinterModel {
 public:
  void detect(const QString& version) {
    k5::update::UpdateDetected update;
    update.set_version(version.toStdString());
    update.set_changelog("- new");
    setPendingUpdate(update);
    notifyListeners();
  }
};

class UpdateDialog : public ::testing::Test, public CloudFixture {
 protected:
  UpdateDialog() {
    screen = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), screen.get());
    screen->resize(800, 600);
    screen->show();
    navigator.setContext(screen.get());
    // Connected and on 2.1.18, which is new enough for an upload; the gate test changes these two
    // values to be turned away.
    printer.set(true, QString("2.1.18"));
    printer.httpBase = cloud.baseUrl();
  }
  // Open dialogs are children of the screen and point to the printer, the navigator and the
  // console list. Those members are declared after the screen and would be destroyed before it, so
  // the screen is taken down by hand first.
  ~UpdateDialog() override { screen.reset(); }

  // The clock is handed over as it is at this call, so a test that wants its own time sets clock
  // before it opens the dialog. The stall limit keeps its default here.
  kv::PrinterUpdateDialogStores services() {
    return {.printer = &printer,
            .settings = &settings(),
            .network = &service->network(),
            .navigator = &navigator,
            .cacheFolder = cacheFolder(),
            .console = [this](const QString& line) { console << line; },
            .nowMs = clock};
  }
  kv::PrinterUpdateDialog* open(const QString& link, const QString& version = "2.1.20") {
    // The false opens the dialog as not dismissible, the form in which Escape does not close it.
    return kv::PrinterUpdateDialog::open({"## Notes", version, link}, false, services());
  }
  QString path() const { return cacheFolder() + "/update.kvupdate"; }
  QDialog* visible(const QString& name) const {
    for (QDialog* dialog : screen->findChildren<QDialog*>(name)) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  // An ASSERT in a helper returns from the helper only. A missing or disabled button is recorded
  // as a failure, but the calling test goes on to its next line.
  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  static kv::UpdateState stateOf(kv::PrinterUpdateDialog* dialog) { return dialog->state().state(); }
  // Downloads a served file to the cache through the dialog.
  kv::PrinterUpdateDialog* downloaded(const QString& version = "2.1.20") {
    const QUrl link = cloud.addDownload("fw.kvupdate", kvfake::makeUpdateFile(version));
    auto* dialog = open(link.toString(), version);
    click(dialog->actionButton());
    // The QTRY macros contain a plain return, which does not compile in a function that returns a
    // pointer. The lambda gives them a void function to return from; a timeout is still recorded
    // as a failure.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::downloadComplete, 30000); }();
    return dialog;
  }

  std::unique_ptr<QWidget> screen;
  kv::RootNavigator navigator;
  UpdatePrinter printer;
  QStringList console;
  std::function<qint64()> clock;  // empty: the dialog's own
  LogCapture log;
};

TEST(UpdateDialogState, TextFormAndProgress) {
  EXPECT_EQ(kv::updateStateText(kv::UpdateState::downloadComplete), "UpdateState.downloadComplete");
  EXPECT_EQ(kv::updateStateText(kv::UpdateState::installing), "UpdateState.installing");
  kv::PrinterUpdateDialogState state;
  EXPECT_EQ(state.state(), kv::UpdateState::downloadAvailable);
  EXPECT_EQ(state.progress(), 0.0);
  // A total of 0 means the size is unknown, and progress stays at 0.0 instead of dividing by it.
  // With a total, 50 of 200 gives 0.25, and 300 of 200 is held at 1.0.
  state.setBytes(50, 0);
  EXPECT_EQ(state.progress(), 0.0);
  state.setBytes(50, 200);
  EXPECT_EQ(state.progress(), 0.25);
  state.setBytes(300, 200);
  EXPECT_EQ(state.progress(), 1.0);
  EXPECT_EQ(state.logger().name(), "PrinterUpdateDialog");
}

// The plain successful path: one click takes the file into the cache under its final name, with no
// part left, and turns the button into the upload.
TEST_F(UpdateDialog, DownloadsIntoTheCacheAndOffersTheUpload) {
  auto* dialog = downloaded();
  EXPECT_EQ(dialog->actionButton()->text(), "Upload");
  EXPECT_TRUE(QFileInfo::exists(path()));
  EXPECT_FALSE(QFileInfo::exists(path() + ".part"));
  EXPECT_EQ(kv::updateFileVersion(path()), "2.1.20");
  EXPECT_EQ(console, QStringList{"Downloaded update to " + path()});
  // The cache folder is private: neither the group nor others may read it.
  EXPECT_EQ(QFileInfo(cacheFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  EXPECT_EQ(log.count("start download"), 1);
}

TEST_F(UpdateDialog, TheDownloadIsOnDiskWhileItArrivesAndEndsByteExact) {
  QByteArray payload(2 << 20, Qt::Uninitialized);
  // The fixed seed gives the same bytes on each run, and random content shows a lost, repeated or
  // misplaced chunk that a file of one letter would hide. The generator fills 32-bit words, hence
  // the size divided by 4.
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
  const QByteArray sent = kvfake::makeUpdateFile("2.1.20", payload);
  // 1 MiB plus 123 bytes is no round block size, so a writer that flushes only full blocks would
  // leave the last 123 bytes out of the part.
  const qint64 held = (1 << 20) + 123;
  const QUrl link = cloud.addDownload("fw.kvupdate", sent, {.holdAfter = held});
  auto* dialog = open(link.toString());
  click(dialog->actionButton());
  // The fake holds the answer there until it is released: the bytes so far must be on disk
  // already, so the download cannot be waiting for the whole answer.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return cloud.heldCount() == 1 && QFileInfo(path() + ".part").size() == held; }, 30000))
      << QFileInfo(path() + ".part").size();
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloading);
  EXPECT_EQ(dialog->state().doneBytes(), held);
  EXPECT_EQ(dialog->state().totalBytes(), sent.size());
  expectBoundedReplies(service->network());
  QFile part(path() + ".part");
  ASSERT_TRUE(part.open(QIODevice::ReadOnly));
  // Compared inside EXPECT_TRUE, so that a mismatch does not print a megabyte of binary data.
  EXPECT_TRUE(part.readAll() == sent.left(held));
  part.close();

  cloud.releaseHeld();
  // The download must go on from the held position in the same part, with nothing written twice,
  // and the part then becomes the final file.
  [&] { QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::downloadComplete, 30000); }();
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() == sent);
  EXPECT_FALSE(QFileInfo::exists(path() + ".part"));
}

TEST_F(UpdateDialog, AMatchingCachedFileMakesNoRequest) {
  // The folder has to exist before the test can place a file in it, as the dialog has not run yet.
  kv::ensurePrivateFolder(cacheFolder());
  writeFile(path(), kvfake::makeUpdateFile("2.1.20"));
  // Nothing is served under this link, so a dialog that ignored the cached file would make a
  // request and fail.
  auto* dialog = open(cloud.baseUrl().toString() + "/files/none");
  click(dialog->actionButton());
  // No wait is needed: a usable cached file completes the step within the click.
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadComplete);
  EXPECT_TRUE(cloud.requests().isEmpty());
  EXPECT_EQ(log.count("found update version: 2.1.20"), 1);
  EXPECT_EQ(log.count("Update file already downloaded"), 1);
}

TEST_F(UpdateDialog, ACacheWithoutMetadataOrAnOlderVersionIsDownloadedAgain) {
  // The first file has no readable metadata. The second is 2.1.3, which is older than 2.1.20 by
  // number although it sorts after it as text.
  for (const QByteArray& cached : {QByteArray(2048, 'x'), kvfake::makeUpdateFile("2.1.3")}) {
    writeFile(path(), cached);
    auto* dialog = downloaded("2.1.20");
    EXPECT_EQ(kv::updateFileVersion(path()), "2.1.20");
    dialog->reject();
    // Only one update dialog exists at a time, and opening returns the one already there. This one
    // has to be deleted before the next round can get a fresh dialog.
    flushDeletes();
  }
  // The counts cover both rounds together: one round takes the unreadable path and the other the
  // outdated one.
  EXPECT_EQ(log.count("Error reading update file, downloading: "), 1);
  EXPECT_EQ(log.count("Update file is outdated, downloading new one"), 1);
}

// A piece of the right version left by an earlier run is neither reused nor kept; the fresh
// download is cut off too, so nothing is offered for upload.
TEST_F(UpdateDialog, ACachedTruncatedFileIsNeverReused) {
  const QByteArray file = kvfake::makeUpdateFile("2.1.20", QByteArray(400 * 1024, 'p'));
  kv::ensurePrivateFolder(cacheFolder());
  writeFile(path(), file.left(100000));
  // Confirms the premise: the first 100000 bytes still give the right version, so a check of the
  // version alone would accept this file.
  ASSERT_EQ(kv::updateFileVersion(path()), "2.1.20");
  // Without a length from the server, the early end looks like a normal one. Only the check of the
  // whole archive can tell that the download was cut.
  auto* dialog = open(cloud.addDownload("cut.kvupdate", file, {.withLength = false, .cutAfter = 100000}).toString());
  click(dialog->actionButton());
  EXPECT_EQ(log.count("Update file already downloaded"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(visible("downloadErrorDialog") != nullptr, 30000);
  EXPECT_EQ(cloud.requests().size(), 1);
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadAvailable);
  EXPECT_EQ(dialog->actionButton()->text(), "Download");
  EXPECT_FALSE(QFileInfo::exists(path()));
  EXPECT_FALSE(QFileInfo::exists(path() + ".part"));
  EXPECT_THROW(kv::checkWholeUpdateArchive(QString()), std::runtime_error);
}

TEST(UpdateFile, OnlyAWholeArchiveCounts) {
  QTemporaryDir dir;
  const QByteArray whole = kvfake::makeUpdateFile("2.1.20", QByteArray(3000, 'p'));
  // A tar file is made of 512-byte blocks and ends with two zero blocks, the 1024 bytes removed in
  // the second case. The first entry takes 1024 bytes, so 1024 + 100 ends inside the next header.
  // That header runs to 1536 and its 3000-byte payload follows, so 2000 ends inside the payload.
  // Further zeros after the end marker are allowed.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool whole;
  } cases[] = {
      {"whole", whole, true},
      {"without the end marker", whole.left(whole.size() - 1024), false},
      {"padded after the end marker", whole + QByteArray(8192, '\0'), true},
      {"cut inside the payload", whole.left(2000), false},
      {"cut inside a header", whole.left(1024 + 100), false},
      {"empty", QByteArray(), false},
      {"no tar", QByteArray(4096, 'x'), false},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    writeFile(path, c.bytes);
    if (c.whole) {
      EXPECT_NO_THROW(kv::checkWholeUpdateArchive(path)) << c.name;
    } else {
      EXPECT_THROW(kv::checkWholeUpdateArchive(path), std::runtime_error) << c.name;
    }
  }
}

TEST_F(UpdateDialog, WithoutALengthTheBarStaysAtZeroWhileThePartGrows) {
  const QByteArray file = kvfake::makeUpdateFile("2.1.20", QByteArray(64 * 1024, 'p'));
  // At least 8 chunks of 8 KiB, 15 ms apart, leave time to look at the dialog while the part is
  // still growing.
  const QUrl link =
      cloud.addDownload("slow.kvupdate", file, {.withLength = false, .chunkBytes = 8 * 1024, .chunkDelayMs = 15});
  auto* dialog = open(link.toString());
  click(dialog->actionButton());
  QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::downloading, 30000);
  EXPECT_EQ(dialog->transferLabel()->text(), "Downloading");
  EXPECT_FALSE(dialog->actionButton()->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path() + ".part").size() > 0, 30000);
  const qint64 early = QFileInfo(path() + ".part").size();
  // Shows that the look really came mid-download; the zero bar and the missing final file would
  // mean little otherwise.
  EXPECT_LT(early, file.size());
  // With no length there is no fraction to show, so the bar stays put although bytes have arrived.
  EXPECT_EQ(dialog->progressBar()->value(), 0);
  EXPECT_FALSE(QFileInfo::exists(path()));
  QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::downloadComplete, 30000);
  EXPECT_EQ(QFileInfo(path()).size(), file.size());
}

// The links fail in different places: at the status, before the promised length, by a reset
// connection, or only when the finished archive is checked. The outcome must be the same for all:
// an error dialog, no file and no part, and the download on offer again.
TEST_F(UpdateDialog, BadDownloadsLeaveNoUpdateFileAndShowTheError) {
  const QByteArray file = kvfake::makeUpdateFile("2.1.20", QByteArray(16 * 1024, 'p'));
  struct Case {
    const char* name;
    QString link;
  } cases[] = {
      {"404", cloud.baseUrl().toString() + "/files/missing"},
      {"truncated", cloud.addDownload("cut.kvupdate", file, {.cutAfter = 5000}).toString()},
      {"reset",
       cloud.addDownload("reset.kvupdate", file, {.chunkBytes = 4096, .cutAfter = 6000, .reset = true}).toString()},
      {"no update file", cloud.addDownload("junk.kvupdate", QByteArray(4096, 'j')).toString()},
      // The metadata is whole and the server named no length: only reading to the end tells.
      {"cut without a length",
       cloud.addDownload("nolength.kvupdate", file, {.withLength = false, .cutAfter = 5000}).toString()},
      {"cut at an entry without a length",
       cloud.addDownload("boundary.kvupdate", file, {.withLength = false, .cutAfter = 1024}).toString()},
      {"plain http", "http://cloud.example.com/fw.kvupdate"},
  };
  for (const auto& c : cases) {
    auto* dialog = open(c.link);
    click(dialog->actionButton());
    QTRY_VERIFY_WITH_TIMEOUT(visible("downloadErrorDialog") != nullptr, 30000);
    QDialog* error = visible("downloadErrorDialog");
    EXPECT_EQ(error->windowTitle(), "Error downloading update") << c.name;
    auto* details = error->findChild<QLabel*>("errorText");
    // The technical text is hidden at first and the toggle reveals it; it must not be empty,
    // whatever the cause was.
    EXPECT_FALSE(details->isVisible());
    click(error->findChild<QToolButton*>("errorToggle"));
    EXPECT_TRUE(details->isVisible());
    EXPECT_FALSE(details->text().isEmpty());
    click(error->findChild<QPushButton*>("okButton"));
    EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadAvailable) << c.name;
    EXPECT_FALSE(QFileInfo::exists(path())) << c.name;
    EXPECT_FALSE(QFileInfo::exists(path() + ".part")) << c.name;
    // Makes room for the next link, since an open dialog would be returned again with the old one.
    dialog->reject();
    flushDeletes();
  }
}

// A download that stops arriving ends as a lost network does, after its stall limit (scaled
// down here from 30 s): the error, and the download offered again; what arrived stays in the part
// until the dialog goes.
TEST_F(UpdateDialog, AStalledDownloadEndsWithTheErrorAndCanBeTriedAgain) {
  const QByteArray sent = kvfake::makeUpdateFile("2.1.20", QByteArray(64 * 1024, 'p'));
  // The server sends 20000 bytes of a file larger than 64 KiB and then goes silent without
  // closing, so only the stall limit can end the download.
  const QUrl link = cloud.addDownload("stalled.kvupdate", sent, {.holdAfter = 20000});
  kv::PrinterUpdateDialogStores s = services();
  // Set on a copy of the services before the dialog is opened with them. At 300 ms the test ends
  // quickly, yet the limit is long enough for the first 20000 bytes to arrive.
  s.downloadStallLimit = std::chrono::milliseconds(300);
  // A QPointer becomes null when its dialog is deleted, so it does not dangle after the cleanup at
  // the end.
  QPointer<kv::PrinterUpdateDialog> dialog =
      kv::PrinterUpdateDialog::open({"## Notes", "2.1.20", link.toString()}, false, s);
  click(dialog->actionButton());
  QTRY_VERIFY_WITH_TIMEOUT(visible("downloadErrorDialog") != nullptr, 30000);
  QDialog* error = visible("downloadErrorDialog");
  EXPECT_EQ(error->windowTitle(), "Error downloading update");
  EXPECT_NE(error->findChild<QLabel*>("errorText")->text().indexOf("stalled"), -1);
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadAvailable);
  EXPECT_TRUE(dialog->actionButton()->isEnabled());
  // The part still holds exactly what arrived before the silence.
  EXPECT_EQ(QFileInfo(path() + ".part").size(), 20000);
  EXPECT_FALSE(QFileInfo::exists(path()));
  click(error->findChild<QPushButton*>("okButton"));
  // Lets the fake finish the answer it is still holding before the dialog is closed.
  cloud.releaseHeld();
  dialog->reject();
  flushDeletes();
  EXPECT_FALSE(QFileInfo::exists(path() + ".part"));
}

// A part that a killed application left behind is removed at the next start.
TEST(UpdateDownloadPart, AnAbandonedPartIsRemovedAndNothingElse) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/update.kvupdate";
  // The finished file and a part of another name lie beside the abandoned one. Both must survive:
  // the cleanup removes the target's own part, not whatever ends in .part.
  for (const QString& name : {target + ".part", target, dir.path() + "/other.part"}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  kv::removeAbandonedDownload(target);
  EXPECT_FALSE(QFileInfo::exists(target + ".part"));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/other.part"));
}

TEST_F(UpdateDialog, CancelMidDownloadRemovesThePartAndAsksToSkip) {
  // At least 16 chunks, 20 ms apart, keep the download running for some 300 ms, so that the cancel
  // falls in the middle of it.
  const QUrl link = cloud.addDownload("slow.kvupdate", kvfake::makeUpdateFile("2.1.20", QByteArray(64 * 1024, 'p')),
                                      {.chunkBytes = 4096, .chunkDelayMs = 20});
  QPointer<kv::PrinterUpdateDialog> dialog = open(link.toString());
  click(dialog->actionButton());
  // Waits for the first bytes on disk; a cancel before them would have no part to remove.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path() + ".part").size() > 0, 30000);
  click(dialog->cancelButton());
  // Checked before the deferred deletes run: the click removes the part itself and does not leave
  // that to the dialog's deletion.
  EXPECT_FALSE(QFileInfo::exists(path() + ".part"));
  flushDeletes();
  EXPECT_TRUE(dialog.isNull());
  QDialog* skip = visible("skipUpdateDialog");
  ASSERT_NE(skip, nullptr);
  click(skip->findChild<QPushButton*>("noButton"));
  // "No" closes the question without storing a version, so this update can be offered again.
  EXPECT_FALSE(settings().ignorePrinterUpdateVersion().has_value());
  // Three chunk delays in which the rest of the body, should it still come, finds no dialog and
  // writes no file.
  QTest::qWait(60);
  EXPECT_FALSE(QFileInfo::exists(path()));
}

// The focus opens on Cancel, so that Enter downloads nothing; Escape is the cancel, which asks
// whether to skip the version, except in the dialog opened from the menu, which only its buttons
// close. Enter on the download button the user moved to downloads; the upload after it takes a
// move of its own.
TEST_F(UpdateDialog, TheFocusOpensOnCancelAndEscapeIsTheCancelWhereTheDialogIsDismissible) {
  for (const bool dismissible : {false, true}) {
    SCOPED_TRACE(dismissible ? "dismissible" : "from the menu");
    const QUrl link = cloud.addDownload("fw.kvupdate", kvfake::makeUpdateFile("2.1.20"));
    QPointer<kv::PrinterUpdateDialog> dialog =
        kv::PrinterUpdateDialog::open({"## Notes", "2.1.20", link.toString()}, dismissible, services());
    ASSERT_FALSE(dialog.isNull());
    // A widget gets the keyboard focus only in an active window, so the window comes first and the
    // focus after it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->cancelButton()->hasFocus(); }, 30000));
    EXPECT_FALSE(dialog->actionButton()->isDefault());
    // Other openings may already have made requests, so the count is compared with this moment and
    // not with zero.
    const auto asked = cloud.requests().size();
    QTest::keyClick(dialog->cancelButton(), Qt::Key_Return);
    flushDeletes();
    // Enter on Cancel cancels: no download, and the skip question.
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(cloud.requests().size(), asked);
    QDialog* skip = visible("skipUpdateDialog");
    ASSERT_NE(skip, nullptr);
    click(skip->findChild<QPushButton*>("noButton"));
    flushDeletes();

    // A second dialog, as the first was used up by Enter. This one tries Escape from the same
    // starting focus.
    dialog = kv::PrinterUpdateDialog::open({"## Notes", "2.1.20", link.toString()}, dismissible, services());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->cancelButton()->hasFocus(); }, 30000));
    QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
    flushDeletes();
    if (dismissible) {
      EXPECT_TRUE(dialog.isNull());
      skip = visible("skipUpdateDialog");
      ASSERT_NE(skip, nullptr);
      click(skip->findChild<QPushButton*>("noButton"));
      flushDeletes();
      continue;
    }
    // From the menu Escape changes nothing: the dialog stays visible, no skip question appears and
    // the download is still on offer.
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(visible("skipUpdateDialog"), nullptr);
    EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadAvailable);
    // The user moves to the download and presses Enter: it downloads, and the focus leaves the
    // button as it turns to the upload, so that Enter again uploads nothing.
    dialog->actionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->actionButton(), Qt::Key_Return);
    [&] { QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::downloadComplete, 30000); }();
    EXPECT_FALSE(dialog->actionButton()->hasFocus());
    dialog->done(QDialog::Rejected);
    flushDeletes();
  }
}

// "Skip" writes the offered version to the settings. The link is not fetched, so any address will
// do.
TEST_F(UpdateDialog, SkipStoresTheVersion) {
  auto* dialog = open("https://x/fw");
  click(dialog->cancelButton());
  click(visible("skipUpdateDialog")->findChild<QPushButton*>("skipButton"));
  EXPECT_EQ(settings().ignoredPrinterUpdateVersion(), "2.1.20");
}

// The update's small dialogs keep the dialogs' padding, and the skip question the kit's row: a grey
// "No" before "Skip".
TEST_F(UpdateDialog, SkipQuestionAndGatesKeepTheDialogsPaddingAndRow) {
  // These dialogs are made without a parent, so the test owns them through the unique pointers.
  std::unique_ptr<QDialog> gate(makeUpdateGateDialog(QStringLiteral("Firmware too old - Update via USB")));
  std::unique_ptr<QDialog> error(makeDownloadErrorDialog(QStringLiteral("Host not found")));
  std::unique_ptr<QDialog> skip(makeSkipUpdateDialog(settings(), QStringLiteral("2.1.20")));
  for (QDialog* d : {gate.get(), error.get(), skip.get()}) {
    EXPECT_TRUE(hasDialogPadding(d)) << d->objectName().toStdString();
  }
  // Only the skip question is shown, as its frame and button row are checked next; the padding
  // above is read from dialogs that are not on screen.
  skip->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(skip.get()));
  EXPECT_TRUE(hasKitFrame(skip.get(), {"noButton", "skipButton"}));
  EXPECT_EQ(buttonRole(skip->findChild<QPushButton*>("noButton")), ButtonRole::secondary);
  EXPECT_EQ(buttonRole(skip->findChild<QPushButton*>("skipButton")), ButtonRole::primary);
}

// A second offer while a dialog is open returns that same dialog, which keeps its first artifact:
// 2.1.20 stays and 2.1.21 is not taken over.
TEST_F(UpdateDialog, OneDialogAtATime) {
  auto* first = open("https://x/fw");
  auto* second = open("https://x/other", "2.1.21");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->artifact().version, "2.1.20");
}

TEST_F(UpdateDialog, OldOrMissingFirmwareGetsAnExplanationInsteadOfAnUpload) {
  struct Case {
    bool connected;
    const char* title;
  } cases[] = {{true, "Firmware too old - Update via USB"},
               {false, "Printer not connected - Connect the korVane and try again"}};
  // The download needs no suitable printer. It runs once, and both gates are then tried on the
  // same finished file.
  auto* dialog = downloaded();
  for (const auto& c : cases) {
    // Both rounds use 2.1.14, so the second shows the order of the checks: a missing connection is
    // reported even though the firmware is also too old.
    printer.set(c.connected, QString("2.1.14"));
    click(dialog->actionButton());
    QDialog* gate = visible("updateGateDialog");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->findChild<QLabel*>("gateTitle")->text(), c.title);
    click(gate->findChild<QPushButton*>("closeButton"));
    // The gate leaves the step as it was, so the upload can be tried again once the printer is
    // ready.
    EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadComplete);
  }
  EXPECT_TRUE(cloud.countOf("/update") == 0);
}

TEST_F(UpdateDialog, UploadSendsOnePartThenInstallWaitsForTheDetectedUpdate) {
  cloud.setResponse("/update", {.status = 200, .body = "ok", .contentType = "text/plain"});
  // The dialog deletes itself after the install command, which the QPointer makes visible at the
  // end.
  QPointer<kv::PrinterUpdateDialog> dialog = downloaded();
  click(dialog->actionButton());
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::uploading);
  QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::uploadComplete, 30000);
  ASSERT_EQ(cloud.countOf("/update"), 1);
  // The download was the earlier request, so the last one is the upload.
  const kvfake::CloudRequest put = cloud.requests().last();
  EXPECT_EQ(put.method, "PUT");
  // The length is announced in full before the body, so it has to cover the multipart framing as
  // well as the file.
  EXPECT_EQ(put.headers.value("content-length").toLongLong(), put.body.size());
  const QByteArray type = put.headers.value("content-type");
  ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.toStdString();
  // The boundary may be quoted in the header but stands unquoted in the body, so the quotes are
  // removed before counting.
  const QByteArray boundary = type.mid(type.indexOf('=') + 1).replace("\"", "");
  EXPECT_EQ(put.body.count("--" + boundary), 2);  // one part and the end
  EXPECT_TRUE(put.body.contains("form-data; name=\"update.kvupdate\"; filename=\"update.kvupdate\""));
  EXPECT_TRUE(put.body.contains("application/octet-stream"));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(put.body.contains(file.readAll()));
  EXPECT_EQ(log.count("Update uploaded in "), 1);

  EXPECT_EQ(dialog->actionButton()->text(), "Update");
  // An upload alone does not unlock the install. The button stays disabled until the printer
  // reports the update it detected.
  EXPECT_FALSE(dialog->actionButton()->isEnabled());
  printer.detect("2.1.20");
  click(dialog->actionButton());
  ASSERT_EQ(printer.commands.size(), 1u);
  EXPECT_TRUE(printer.commands[0].has_installupdate());
  flushDeletes();
  EXPECT_TRUE(dialog.isNull());
}

// A status of 500 is an answer, so the dialog stays and goes back one step: the file is still in
// the cache and the upload can be repeated without a new download.
TEST_F(UpdateDialog, ARefusedUploadReturnsToTheUploadStep) {
  cloud.setResponse("/update", {.status = 500, .body = "no"});
  auto* dialog = downloaded();
  click(dialog->actionButton());
  QTRY_COMPARE_WITH_TIMEOUT(log.count("Error uploading file, Status code: 500"), 1, 30000);
  EXPECT_EQ(stateOf(dialog), kv::UpdateState::downloadComplete);
  auto* bar = kv::MessageBar::of(screen.get());
  EXPECT_EQ(bar->message(), "Error uploading file.");
  EXPECT_EQ(bar->durationMs(), 4000);
}

TEST_F(UpdateDialog, ADroppedUploadClosesTheDialog) {
  // The connection is dropped without an answer. Unlike a refusal by status, this closes the
  // dialog, so the message has to appear on the screen behind it.
  cloud.setResponse("/update", {.dropRequest = true});
  QPointer<kv::PrinterUpdateDialog> dialog = downloaded();
  click(dialog->actionButton());
  // The dialog may be only hidden or already deleted when the condition is tried, and both count
  // as closed.
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 30000);
  EXPECT_EQ(kv::MessageBar::of(screen.get())->message(), "Error uploading file.");
  EXPECT_EQ(log.count("Error uploading file: "), 1);
  QTest::qWait(300);  // a second sending would have begun by now
  EXPECT_EQ(cloud.countOf("/update"), 1) << "the file is sent once";
}

// The time is the body's, from the start to its last byte, not the printer's answer: a body sent
// within 2.8 s and answered 14 s later is "2 s", and the speed is the bytes in those whole
// seconds in floating point.
TEST_F(UpdateDialog, TheUploadLogLineTimesTheBodyAndKeepsTheSpeedsFraction) {
  bool answered = false;
  int reads = 0;
  // The first read is the start at 5000 ms. Reads before the answer give 7800, so the body took
  // 2800 ms, cut to 2 whole seconds. A time taken after the answer would be 21800 - 5000 = 16800
  // ms and would be logged as 16 s.
  clock = [&] {
    ++reads;
    if (reads == 1) return qint64(5000);
    return answered ? qint64(21800) : qint64(7800);
  };
  // Holding after 0 bytes keeps back the whole answer while the request is taken in full.
  cloud.setResponse("/update", {.status = 200, .body = "ok", .contentType = "text/plain", .holdAfter = 0});
  QPointer<kv::PrinterUpdateDialog> dialog = downloaded();
  click(dialog->actionButton());
  // The held answer marks the point where the body has arrived. Moving the clock earlier could
  // give the body's end the later time.
  QTRY_COMPARE_WITH_TIMEOUT(cloud.heldCount(), 1, 30000);
  answered = true;
  cloud.releaseHeld();
  QTRY_COMPARE_WITH_TIMEOUT(stateOf(dialog), kv::UpdateState::uploadComplete, 30000);
  ASSERT_EQ(cloud.countOf("/update"), 1);
  // The speed counts the whole body, multipart framing included, and not just the file.
  const qint64 bytes = cloud.requests().last().body.size();
  // 17 significant digits are enough to tell any two doubles apart, so the text matches only if
  // the division was done in floating point. A body of 3 MiB in 2 s would give 1.5, where whole
  // numbers would give 1.
  const QString speed = QString::number(double(bytes) / 2.0 / 1024.0 / 1024.0, 'g', 17);
  EXPECT_EQ(log.count("Update uploaded in 2 s. Average speed: " + speed + " MB/s"), 1)
      << log.lines().join('\n').toStdString();
}

TEST_F(UpdateDialog, InstallDialogSendsTheCommandOrOnlyCloses) {
  // With no update reported by the printer there is nothing to install, and open() answers false.
  EXPECT_FALSE(kv::InstallUpdateDialog::open(printer, &navigator));
  printer.detect("2.1.22");
  ASSERT_TRUE(kv::InstallUpdateDialog::open(printer, &navigator));
  QDialog* install = visible("installUpdateDialog");
  ASSERT_NE(install, nullptr);
  EXPECT_EQ(install->windowTitle(), "Update available");
  EXPECT_EQ(install->findChild<QLabel*>("updateBody")->text(), "New version 2.1.22 available - Update now?");
  click(install->findChild<QPushButton*>("cancelButton"));
  EXPECT_TRUE(printer.commands.empty());
  // Cancelling leaves the printer's pending update in place, so the dialog can be opened again
  // without a new report.
  ASSERT_TRUE(kv::InstallUpdateDialog::open(printer, &navigator));
  click(visible("installUpdateDialog")->findChild<QPushButton*>("updateButton"));
  ASSERT_EQ(printer.commands.size(), 1u);
  EXPECT_TRUE(printer.commands[0].has_installupdate());
}

// Both update dialogs read their action first and cancel after it.
TEST_F(UpdateDialog, TheInstallActionStandsBeforeCancel) {
  // Both positions are converted to window coordinates, so the comparison holds even if the
  // buttons sit in different containers.
  const auto before = [](QWidget* first, QWidget* second) {
    EXPECT_LT(first->mapTo(first->window(), QPoint()).x(), second->mapTo(second->window(), QPoint()).x());
  };
  kv::PrinterUpdateDialog* download =
      open(cloud.addDownload("fw.kvupdate", kvfake::makeUpdateFile("2.1.20")).toString());
  ASSERT_NE(download, nullptr);
  before(download->actionButton(), download->cancelButton());
  download->reject();
  printer.detect("2.1.22");
  ASSERT_TRUE(kv::InstallUpdateDialog::open(printer, &navigator));
  QDialog* install = visible("installUpdateDialog");
  ASSERT_NE(install, nullptr);
  before(install->findChild<QPushButton*>("updateButton"), install->findChild<QPushButton*>("cancelButton"));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The question and the release notes stand in one row, side by side, in a narrow and a wide
// window: the question whole in a column of its own width, the notes with no sideways scrolling.
TEST_F(UpdateDialog, TheInstallQuestionStandsBesideTheReleaseNotesWhole) {
  QString notes;
  for (int i = 0; i < 6; ++i) notes += QStringLiteral("- A change to the printer's firmware\n");
  for (const QSize window : {QSize(640, 900), QSize(1280, 800)}) {
    SCOPED_TRACE(window.width());
    screen->resize(window);
    ASSERT_TRUE(navigator.openDialog(new kv::InstallUpdateDialog(printer, "2.1.22", notes, screen.get())));
    QDialog* install = visible("installUpdateDialog");
    ASSERT_NE(install, nullptr);
    auto* body = install->findChild<QLabel*>("updateBody");
    auto* view = install->findChild<kv::MarkdownView*>();
    ASSERT_NE(view, nullptr);
    // Whole-number division gives the number of text lines that fit in the label: with a line
    // spacing of 18, a height of 40 counts as 2.
    const auto lines = [body] { return body->height() / body->fontMetrics().lineSpacing(); };
    // Side by side means that the question ends left of the notes and that their vertical ranges
    // overlap. The second part rules out a stacked layout that is merely shifted sideways.
    const auto sideBySide = [body, view] {
      const QRect question = body->geometry(), changelog = view->geometry();
      return question.right() < changelog.left() && question.top() < changelog.bottom() &&
             changelog.top() < question.bottom();
    };
    // The dialog is fitted to the window once it shows and again as its layout settles.
    QTRY_VERIFY_WITH_TIMEOUT(sideBySide() && lines() <= 2, 30000);
    // Repeats what was waited for, so that a timeout also tells which half failed and how wide the
    // column was.
    EXPECT_TRUE(sideBySide());
    EXPECT_LE(lines(), 2) << "the question in a narrow column: " << body->width() << " px";
    const QRect changelog = view->geometry();
    // heightForWidth() is the height the wrapped text needs at this width; a lower label would
    // hide its last line.
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the question is cut";
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << "the notes scroll sideways";
    EXPECT_TRUE(install->rect().contains(changelog));
    EXPECT_LE(install->width(), window.width());
    // Closes this round's dialog, so that the lookup by name in the next window size finds the new
    // one.
    install->reject();
  }
}

}  // namespace
}  // namespace kv::test
