// The print-file info dialog and the card of a printer file, driven as a user does.
#include "prepare_fixtures.h"

#include "prepare/info/print_file_info.h"

#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/units.h"
#include "support/languages.h"
#include "support/widget_test_support.h"

#include <QBuffer>
#include <QSignalSpy>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace kv::test {
namespace {

// The values are picked so that the expected texts can be worked out by hand: round pixel sizes at
// 300 dpi, one small ink amount, three equal large ones and a fifth of zero. No profile is set,
// and the preview is a real PNG, written through a buffer straight into the file's own byte array.
KorVaneFile sampleFile() {
  KorVaneFile f;
  f.filename = "wall.korvane";
  f.width = 1000;
  f.height = 500;
  f.xDpi = 300;
  f.yDpi = 300;
  f.timestamp = 1700000000;
  f.engineVersion = "1.4.0";
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  QBuffer buffer(&f.previewPng);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  f.inkDropletsTotal = {1000000, 100000000, 100000000, 100000000, 0};
  return f;
}

// The ink amounts are derived from the same file, so the two cannot disagree. The screen size is
// passed as an option, which lets a test choose a layout without resizing a window. The parent
// owns the dialog.
PrintFileInfoDialog* dialogOf(QWidget* parent, KorVaneFile f, bool allowUpload, bool uploadEnabled,
                              QSize screen = {1280, 800}) {
  PrintFileInfoDialog::Options o;
  o.file = f;
  o.localeName = "en";
  o.ink = inkMapFromDroplets(f.inkDropletsTotal);
  o.allowUpload = allowUpload;
  o.uploadEnabled = uploadEnabled;
  o.path = "/files/wall.korvane";
  o.screen = screen;
  return new PrintFileInfoDialog(o, parent);
}

class PrintFileInfo : public ::testing::Test {
 protected:
  DialogHost host;
};

// A width in pixels reads in millimetres as every other length of the language does.
TEST(PixelLengthText, TheMillimetresTakeTheLanguagesGroups) {
  for (const QString& code : translatedLanguageCodes()) {
    // 15000 pixels at 300 dpi are 50 inches, which is 1270 mm. Four digits are needed for a group
    // separator to appear in the languages that use one.
    EXPECT_EQ(pixelLengthText(15000, 300, code), formatLength(Unit::mm, code, 1270) + QStringLiteral(" (15000 px)"))
        << code.toStdString();
  }
  // A resolution of zero gives no length to work out, so a dash stands in and nothing is divided
  // by it.
  EXPECT_EQ(pixelLengthText(15000, 0, QStringLiteral("de")), QStringLiteral("–"));
}

TEST_F(PrintFileInfo, ShowsSizesResolutionAndTheInkWithoutTheFifthChannel) {
  auto* dialog = dialogOf(host.screen.get(), sampleFile(), false, false);
  const QStringList rows = dialog->rowValues();
  ASSERT_EQ(rows.size(), 6);
  // 1000 / 300 x 25.4 is 84.67, shown as 85. The height of 500 pixels gives 42.33, shown as 42.
  EXPECT_EQ(rows[0], "85 mm (1000 px)");
  EXPECT_EQ(rows[1], "42 mm (500 px)");
  EXPECT_EQ(rows[2], "300x300");
  EXPECT_EQ(rows[3], "1.4.0");
  EXPECT_EQ(rows[4], "");
  EXPECT_NE(dialog->findChild<QLabel*>("profileLabelStruck"), nullptr);
  EXPECT_EQ(dialog->totalInkText(), "Ink consumption: ~3.7 ml");  // 0.0124 + 3 x 1.24, no fifth
  const auto inkRows = dialog->findChildren<InkAmountRow*>();
  ASSERT_EQ(inkRows.size(), 5);
  // The first channel's 0.0124 ml rounds down to 0.0 but keeps an amount text, whereas the fifth,
  // with no droplets at all, is an empty row. All five rows exist either way.
  EXPECT_EQ(inkRows[0]->amountText(), "0.0 ml");
  EXPECT_EQ(inkRows[1]->amountText(), "1.2 ml");
  EXPECT_TRUE(inkRows[4]->isEmptyRow());
  EXPECT_EQ(dialog->uploadButton(), nullptr) << "after an upload: OK only";
  // The spy has to be connected before the click, or the signal would be missed. Its first
  // argument is the result code that tells the caller which button closed the dialog.
  QSignalSpy finished(dialog, &QDialog::finished);
  dialog->show();
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.front().front().toInt(), PrintFileInfoDialog::kOk);
}

// The information panel stands whole, without scrolling, wherever the window has room for it:
// its ink rows (four channels and the empty fifth) are part of what the dialog needs.
TEST_F(PrintFileInfo, TheInformationPanelDoesNotScrollWhileTheWindowHasRoom) {
  host.screen->resize(1280, 800);
  host.screen->show();
  auto* dialog = dialogOf(host.screen.get(), sampleFile(), true, false);
  ASSERT_TRUE(host.navigator.openDialog(dialog));
  // The size settles only after the layouts have run; measured earlier, the scroll bar and the
  // height could be those of an unfinished layout.
  ASSERT_TRUE(waitForLayouts(dialog)) << "the dialog's fit settles";
  auto* panel = dialog->findChild<QScrollArea*>(QStringLiteral("infoPanel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->verticalScrollBar()->isVisible())
      << dialog->width() << " x " << dialog->height() << ", scrolls " << panel->verticalScrollBar()->maximum();
  // The panel could also avoid scrolling by making the dialog taller than the window. This bound
  // of 768 rules that out.
  EXPECT_LE(dialog->height(), 800 - 32);
  host.closeAll();
}

TEST_F(PrintFileInfo, UploadIsThereButDisabledWithoutAPrinterThatTakesIt) {
  auto* dialog = dialogOf(host.screen.get(), sampleFile(), true, false);
  // Two options work together here: allowUpload decides whether the button exists at all,
  // uploadEnabled whether it can be pressed. The dialog shown after an upload has the first one
  // off and so no button.
  ASSERT_NE(dialog->uploadButton(), nullptr);
  EXPECT_FALSE(dialog->uploadButton()->isEnabled());
  EXPECT_EQ(dialog->uploadButton()->text(), "UPLOAD");
}

TEST_F(PrintFileInfo, UploadIsTheDialogsActionAndOkAConfirmationInTheirOwnOrder) {
  auto* dialog = dialogOf(host.screen.get(), sampleFile(), true, true);
  QPushButton* upload = dialog->uploadButton();
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
  ASSERT_NE(upload, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(buttonRole(upload), ButtonRole::primary);
  EXPECT_EQ(buttonRole(ok), ButtonRole::confirm);
  dialog->show();
  // Before the layouts have run, the buttons have no meaningful positions and comparing their x
  // would prove nothing about the order.
  ASSERT_TRUE(waitForLayouts(dialog));
  EXPECT_LT(upload->x(), ok->x());
}

TEST_F(PrintFileInfo, ANarrowScreenStacksTheInformationAboveThePreviewAndADpiOfZeroShowsADash) {
  KorVaneFile f = sampleFile();
  f.xDpi = 0;
  // 640 wide stacks the parts and 650 does not, so the switch lies between these two widths.
  auto* narrow = dialogOf(host.screen.get(), f, false, false, {640, 900});
  EXPECT_TRUE(narrow->narrowLayout());
  // The width row depends on the horizontal resolution, which is the one set to zero.
  EXPECT_EQ(narrow->rowValues()[0], "–");
  EXPECT_FALSE(dialogOf(host.screen.get(), sampleFile(), false, false, {650, 900})->narrowLayout());
}

TEST_F(PrintFileInfo, TheCardShowsTheSizeInTheUnitOrTheTallFormAboveTenMillionMillimetres) {
  k5::filesystem::FileInfo info;
  info.set_filename("wall.korvane");
  info.set_printwidth(1200);
  // The limit itself still counts as normal. One more, 10000001, turns the card to the tall form,
  // and that holds although the second card shows centimetres.
  info.set_printheight(10000000);
  info.set_hdpi(600);
  info.set_vdpi(720);
  info.set_processingtime(1700000000);
  PrintFileInfoCard normal(info, Unit::mm, "en", host.screen.get());
  EXPECT_FALSE(normal.tallForm());
  ASSERT_EQ(normal.rows().size(), 4) << "no output profile row";
  EXPECT_TRUE(normal.rows()[0].second.endsWith(" mm"));
  EXPECT_EQ(normal.rows()[3].second, "600x720");
  info.set_printheight(10000001);
  // The profile row exists only when a profile is named. It comes last, so the rows before it keep
  // their indices.
  info.set_iccoutputprofile("K5.icc");
  PrintFileInfoCard tall(info, Unit::cm, "en", host.screen.get());
  EXPECT_TRUE(tall.tallForm());
  ASSERT_EQ(tall.rows().size(), 5);
  EXPECT_EQ(tall.rows()[0].second, "(too tall)");
  EXPECT_EQ(tall.rows()[4].second, "K5.icc");
  PrintFileInfoCard inches(info, Unit::deimalInch, "en", host.screen.get());
  info.set_printheight(100);
  PrintFileInfoCard inchesNormal(info, Unit::fractInch, "en", host.screen.get());
  EXPECT_TRUE(inchesNormal.rows()[0].second.endsWith("\""));
}

TEST_F(PrintFileInfo, ReadingAFileOpensItsDialogAndUploadReachesThePrinter) {
  QTemporaryDir dir(testTemp() + "/info-XXXXXX");
  FakeLink link(70);
  auto model = link.model(std::chrono::milliseconds(5000), true);
  const QString path = makePrintFile(dir.path(), "shown.korvane", 60, 40);
  // The state is given a callback that does nothing and never reports back; reading a print file
  // and uploading it must work without it.
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  PrintFileStores services;
  services.state = &state;
  services.printer = model.get();
  services.settings = &link.env.settings;
  services.navigator = &host.navigator;
  readKorvane(path, true, services);
  // Reading goes on after the call returns, so the dialog is waited for and not expected at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.lastDialog<PrintFileInfoDialog>() != nullptr; }, kEngineWait));
  auto* dialog = host.lastDialog<PrintFileInfoDialog>();
  EXPECT_EQ(dialog->windowTitle(), "shown.korvane");
  ASSERT_TRUE(dialog->uploadButton()->isEnabled());
  QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
  drainEvents();
  // The dialog must be gone before the upload is known to have arrived, which is only waited for
  // afterwards.
  EXPECT_TRUE(host.dialogs<PrintFileInfoDialog>().isEmpty()) << "the dialog closes at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.fake->simulation().findFile("shown.korvane") != nullptr; }, kWait));
  // The printer reports it over the WebSocket.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model->filesystem() && model->filesystem()->uploadfiles().contains("shown.korvane"); }, kWait));
  // The ink estimate has to survive the whole way: read from the file, stored by the printer and
  // sent back in its file list.
  EXPECT_GT(model->filesystem()->uploadfiles().at("shown.korvane").inkestimate().cyan(), 0);
}

TEST_F(PrintFileInfo, AFailedUploadSaysSoAndShowsTheFileAgainWithUpload) {
  QTemporaryDir dir(testTemp() + "/info-XXXXXX");
  FakeLink link(71);
  // The fault is set before the upload starts, so the printer answers it with a server error.
  link.fake->http().faults.status = 500;
  auto model = link.model(std::chrono::milliseconds(5000), true);
  const QString path = makePrintFile(dir.path(), "retry.korvane");
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  PrintFileStores services{&state, model.get(), &link.env.settings, &host.navigator, nullptr, {}};
  // An empty optional means that the callback has not run yet, which a plain bool could not tell
  // apart from a reported failure.
  std::optional<bool> ok;
  uploadPrintFile(path, services, [&](bool result) { ok = result; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, kWait));
  EXPECT_FALSE(*ok);
  // The result comes first and the dialog may follow later, since the file is read again to show
  // it. Its upload button lets the user retry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.lastDialog<PrintFileInfoDialog>() != nullptr; }, kEngineWait));
  EXPECT_NE(host.lastDialog<PrintFileInfoDialog>()->uploadButton(), nullptr);
  auto* bar = MessageBar::of(host.screen.get());
  ASSERT_NE(bar, nullptr);
  // Only the beginning is compared, because the rest depends on the error reported.
  EXPECT_TRUE(bar->message().startsWith("Upload failed: "));
}

TEST_F(PrintFileInfo, AnInvalidFileShowsTheKorvaneErrorAndClearsTheBusyPreview) {
  QTemporaryDir dir(testTemp() + "/info-XXXXXX");
  QFile junk(dir.path() + "/junk.korvane");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("definitely not a container");
  // Closing flushes the text to disk, so the reader finds the junk and not an empty file.
  junk.close();
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  // Busy state and preview are set as if a load were under way. Without them the two checks at the
  // end would pass even if the failure cleared nothing.
  state.setBusy(true);
  state.setPreview(PreviewPair{QByteArray("x"), std::nullopt});
  LogCapture log;
  PrintFileStores services;
  services.state = &state;
  services.navigator = &host.navigator;
  readKorvane(junk.fileName(), true, services);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host.dialogs().isEmpty(); }, kEngineWait));
  EXPECT_EQ(host.lastDialog()->findChild<QLabel*>("title")->text(), "Error loading korvane");
  EXPECT_FALSE(state.busy());
  EXPECT_FALSE(state.preview());
  EXPECT_GE(log.count(""), 1);
}

}  // namespace
}  // namespace kv::test
