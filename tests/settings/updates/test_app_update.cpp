// The application's own update offer against the fake cloud: the chip of every route's
// wrapper, the update dialog, and the one download.
#include "cloud/cloud_fixture.h"

#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "support/widget_test_support.h"
#include "l10n/app_localizations_scope.h"
#include "settings/updates/app_update_wrapper.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

namespace kv::test {
namespace {

// Runs an update controller and the wrapper widgets built on it against a fake cloud. A test
// usually publishes an artifact with offer(), builds a wrapper, waits in the event loop until the
// controller reaches a phase, then clicks the chip and reads the chip or the dialog. The wrappers
// of a test share one controller, so a phase reached through one shows on the others. A controller
// checks once, so the offer has to be in the cloud before that check runs. Folders to open go to a
// list instead of the desktop.
class AppUpdate : public ::testing::Test, public CloudFixture {
 protected:
  AppUpdate() {
    screen = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), screen.get());
    screen->resize(900, 600);
    screen->show();
    navigator.setContext(screen.get());
    controller = std::make_unique<kv::AppUpdateController>(settings(), *service);
  }
  // The wrappers are children of the screen and hold a pointer to the controller, so the screen
  // goes first. Left to the members' own order, the controller would be destroyed before the
  // screen and its wrappers.
  ~AppUpdate() override {
    screen.reset();
    controller.reset();
  }
  kv::AppUpdateWrapper* wrapper() {
    // The opener only records the URL and answers true, as if the desktop had opened it. The
    // screen owns the wrapper; a test deletes one itself only when it must go earlier.
    auto* w = new kv::AppUpdateWrapper(screen.get(), {controller.get(), &navigator, [this](const QUrl& url) {
                                                        opened << url;
                                                        return true;
                                                      }});
    w->setPage(new QWidget);
    w->resize(900, 600);
    w->show();
    return w;
  }
  void offer(const QString& version, const QString& link = "https://x/ozu.dmg") {
    cloud.setArtifact(kv::kAppArtifactName, "Release", version, link, "- sharper");
  }
  // A closed dialog can remain a child of the screen until its deferred deletion runs, so finding
  // one by name is not enough: it must also be visible. Returns null when none is.
  QDialog* visible(const QString& name) const {
    for (QDialog* dialog : screen->findChildren<QDialog*>(name)) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  static QString text(QWidget* in, const char* name) { return in->findChild<QLabel*>(name)->text(); }

  std::unique_ptr<QWidget> screen;
  kv::RootNavigator navigator;
  std::unique_ptr<kv::AppUpdateController> controller;
  QList<QUrl> opened;  // what the chip handed to the URL opener
};

// The chip's hint and the installer's path are quieter than its title, never below the body text.
TEST_F(AppUpdate, TheChipsTextsAreNoSmallerThanTheBodyText) {
  auto* w = wrapper();
  // QFontInfo gives the pixel size of the font really in use, so sizes set in points and in pixels
  // can be compared.
  const int body = QFontInfo(kv::AppTheme::current().font(kv::TextRole::bodyMedium)).pixelSize();
  for (QLabel* label : {w->chipTitle(), w->chipHint(), w->chipPath()}) {
    SCOPED_TRACE(label->objectName().toStdString());
    // A label that has not been shown may not have its style applied yet. Without the polish,
    // font() could return the default font and the comparison would measure the wrong one.
    label->ensurePolished();
    EXPECT_GE(QFontInfo(label->font()).pixelSize(), body);
  }
}

// "Later" and "Update Now" were two lime buttons side by side: "Later" is the grey way out before
// the one action. The focus opens on "Later": Enter there downloads nothing.
TEST_F(AppUpdate, TheDialogHasOneLimeActionAfterAGreyLater) {
  offer("1.2.0");
  auto* w = wrapper();
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::available, kConditionDeadlineMs);
  w->clickChip();
  QDialog* dialog = visible("appUpdateDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(hasKitFrame(dialog, {"laterButton", "updateNowButton"}));
  auto* later = dialog->findChild<QPushButton*>("laterButton");
  auto* now = dialog->findChild<QPushButton*>("updateNowButton");
  EXPECT_EQ(buttonRole(later), ButtonRole::secondary);
  EXPECT_EQ(buttonRole(now), ButtonRole::primary);
  // A default button would take Enter pressed elsewhere in the dialog, which would start the
  // download the user did not choose.
  EXPECT_FALSE(now->isDefault());
  // The focus arrives through the event loop, some time after the click returns. A key sent before
  // that would not test what Enter does for the user.
  ASSERT_TRUE(QTest::qWaitFor([&] { return later->hasFocus(); }, 30000));
  QTest::keyClick(later, Qt::Key_Return);
  EXPECT_EQ(visible("appUpdateDialog"), nullptr);
  // "Later" only closes the dialog. The offer stays, so the chip can open it again.
  EXPECT_EQ(controller->phase(), kv::AppUpdateController::Phase::available);
}

// Follows the offer's version and change log from the cloud into the chip's hint and the dialog's
// labels, then closes the dialog without taking the offer.
TEST_F(AppUpdate, ANewerVersionShowsTheChipAndTheDialog) {
  offer("1.2.0");
  auto* w = wrapper();
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::available, 30000);
  EXPECT_TRUE(w->chip()->isVisible());
  EXPECT_EQ(w->chipTitle()->text(), "Update available");
  EXPECT_EQ(w->chipHint()->text(), "Update to version 1.2.0");
  const QRect chip = w->chip()->geometry();
  // QRect::right() is the last column inside the rectangle, hence the extra 1. In a 900 pixel wide
  // wrapper the chip ends at column 889, and 900 - 889 - 1 = 10 pixels stay free; the bottom edge
  // follows the same sum.
  EXPECT_EQ(w->width() - chip.right() - 1, 10);
  EXPECT_EQ(w->height() - chip.bottom() - 1, 10);
  w->clickChip();
  QDialog* dialog = visible("appUpdateDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(text(dialog, "title"), "Update available");
  EXPECT_EQ(text(dialog, "text"), "A new version of the app is available.");
  EXPECT_EQ(text(dialog, "version"), "New Version: 1.2.0");
  EXPECT_EQ(text(dialog, "changelogHeading"), "Changelog:");
  EXPECT_EQ(text(dialog, "changelog"), "- sharper");
  QTest::mouseClick(dialog->findChild<QPushButton*>("laterButton"), Qt::LeftButton);
  EXPECT_EQ(visible("appUpdateDialog"), nullptr);
  EXPECT_EQ(controller->phase(), kv::AppUpdateController::Phase::available);
}

// Covers an equal version, an older one, an equal one with a build suffix (1.0.0+5 is not newer
// than 1.0.0) and a text that is no version at all. None of them may leave the phase none.
TEST_F(AppUpdate, TheSameOrAnOlderVersionShowsNothing) {
  for (const char* version : {"1.0.0", "0.9.9", "1.0.0+5", "one"}) {
    offer(version);
    // A controller checks once per run: each version is a new start.
    controller = std::make_unique<kv::AppUpdateController>(settings(), *service);
    auto* w = wrapper();
    // Read after the wrapper is built and before the event loop runs, so that exactly one further
    // request is expected from this round's controller.
    const int asked = cloud.requests().size();
    QTRY_COMPARE_WITH_TIMEOUT(cloud.requests().size(), asked + 1, 30000);
    // The request reaching the cloud does not mean its answer was handled. Without waiting for the
    // finished check, the phase would be none simply because nothing had happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(controller->checks() > 0, 30000);
    drainEvents();
    EXPECT_EQ(controller->phase(), kv::AppUpdateController::Phase::none) << version;
    EXPECT_FALSE(w->chip()->isVisible()) << version;
    // The wrapper points to this round's controller, which the next round replaces, so it must go
    // before that.
    delete w;
  }
}

TEST_F(AppUpdate, UpdateNowDownloadsOnceForAllWrappersAndTheReadyChipOpensItsFolder) {
  // 32 KiB in chunks of 4 KiB makes 8 chunks, 10 ms apart. The download therefore lasts long
  // enough for the downloading phase to be seen and a third wrapper to be built within it.
  const QUrl link = cloud.addDownload("ozu.dmg", QByteArray(32 * 1024, 'd'), {.chunkBytes = 4096, .chunkDelayMs = 10});
  offer("2.0.0", link.toString());
  auto* first = wrapper();
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::available, 30000);
  auto* second = wrapper();
  first->clickChip();
  QTest::mouseClick(visible("appUpdateDialog")->findChild<QPushButton*>("updateNowButton"), Qt::LeftButton);
  // Checked without a wait: the click itself moves the controller to downloading, and the second
  // wrapper's chip has already followed.
  EXPECT_EQ(controller->phase(), kv::AppUpdateController::Phase::downloading);
  EXPECT_EQ(second->chipTitle()->text(), "Downloading...");
  EXPECT_EQ(second->chipHint()->text(), "Please Wait...");
  wrapper();  // a route built meanwhile starts nothing new
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::ready, 30000);
  EXPECT_EQ(cloud.countOf("/files/ozu.dmg"), 1);
  const QString file = cacheFolder() + "/ozu.dmg";
  EXPECT_EQ(controller->readyFile(), file);
  EXPECT_EQ(QFileInfo(file).size(), 32 * 1024);
  EXPECT_FALSE(QFileInfo::exists(file + ".part"));
  // The installer is stored as plain data, with no execute bit for owner, group or others.
  EXPECT_FALSE(QFileInfo(file).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
  EXPECT_EQ(first->chipTitle()->text(), "Ready to install");
  EXPECT_EQ(second->chipHint()->text(), "Click to open the folder with the installer");
  EXPECT_EQ(second->chipPath()->text(), file);
  EXPECT_TRUE(second->chipPath()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Reaching ready opens nothing by itself; the folder waits for a click on the chip.
  EXPECT_TRUE(opened.isEmpty());
  QTest::mouseClick(second->chip(), Qt::LeftButton, {}, QPoint(4, 4));
  // The folder, never the installer itself.
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(file).absolutePath())});
  EXPECT_EQ(controller->phase(), kv::AppUpdateController::Phase::ready);
  // Hidden dialogs count here too, so the offer's dialog must be deleted by now and the ready chip
  // must have opened none.
  EXPECT_EQ(screen->findChildren<QDialog*>().size(), 0);
}

// The link names a path that was not registered with addDownload, so the version check succeeds
// and only the download fails. The download is started on the controller directly, without the
// dialog.
TEST_F(AppUpdate, AFailedDownloadShowsTheFailedChip) {
  offer("2.0.0", cloud.baseUrl().toString() + "/files/missing.dmg");
  auto* w = wrapper();
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::available, 30000);
  controller->startDownload();
  QTRY_COMPARE_WITH_TIMEOUT(controller->phase(), kv::AppUpdateController::Phase::failed, 30000);
  EXPECT_EQ(w->chipTitle()->text(), "Error. Try Again.");
  EXPECT_EQ(w->chipHint()->text(), "There was an issue with the update. Please try again.");
  EXPECT_FALSE(QFileInfo::exists(cacheFolder() + "/ozu.dmg"));
  EXPECT_FALSE(QFileInfo::exists(cacheFolder() + "/ozu.dmg.part"));
}

}  // namespace
}  // namespace kv::test
