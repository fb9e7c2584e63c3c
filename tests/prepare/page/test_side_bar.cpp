// The preparation panel's side bar, driven by clicks: the handle wait, the preview area, the
// progress row, the blocked input, the process menu and the printer file's thumbnail.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "foundation/widgets/split_button.h"
#include "prepare/file_picker.h"
#include "prepare/prepare_page.h"
#include "prepare/preview_views.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "support/recording_printer_model.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace kv::test {
namespace {

class CountingPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  void openFile(QWidget*, const QStringList& extensions, Picked picked) override {
    ++opens;
    offered = extensions;
    picked(std::nullopt);
  }
  int opens = 0;
  QStringList offered;
};

class Selection : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return id; }
  void clearSelection() override {
    id.reset();
    emit selectionChanged();
  }
  void select(const QString& file) {
    id = file;
    emit selectionChanged();
  }
  void selectFile(const QString& file) override {
    ++selects;
    select(file);
  }
  int selects = 0;
  std::optional<QString> id;
};

class SideBarTest : public ::testing::Test {
 protected:
  SideBarTest() {
    state.setVintrel(newEngine());
    printer.set(false, std::nullopt);
  }
  PreparePageStores stores() {
    PreparePageStores s;
    s.state = &state;
    s.settings = &settings;
    s.printer = &printer;
    s.picker = &picker;
    s.selection = &selection;
    return s;
  }
  PreparePage* page() {
    auto* p = new PreparePage(stores(), host.screen.get());
    p->resize(900, 600);
    host.screen->show();
    p->show();
    return p;
  }

  DialogHost host;
  AppSettings settings;
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  RecordingPrinterModel printer;
  CountingPicker picker;
  Selection selection;
};

TEST_F(SideBarTest, WithoutAPreviewProcessingIsOffAndATapOnTheTextOpensTheDialog) {
  SideBar* bar = page()->sideBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->processButton()->isEnabledState());
  auto* empty = qobject_cast<PreviewImage*>(bar->previewContent());
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(empty->noImageLabel(), nullptr);
  QTest::mouseClick(empty, Qt::LeftButton);
  EXPECT_EQ(picker.opens, 1);
  EXPECT_TRUE(picker.offered.isEmpty()) << "a file of any type: images, print files, update files";
  EXPECT_FALSE(state.busy()) << "a cancelled dialog ends the busy state";
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 2);
}

TEST_F(SideBarTest, WhileAnImageIsTakenInTheSpinnerShowsAndOpenIsOff) {
  SideBar* bar = page()->sideBar();
  state.setBusy(true);
  EXPECT_EQ(bar->previewContent()->objectName(), "busyPreview");
  EXPECT_FALSE(bar->openButton()->isEnabled());
}

TEST_F(SideBarTest, ProgressShowsProcessingOrUploadAndBlocksInput) {
  SideBar* bar = page()->sideBar();
  EXPECT_FALSE(bar->progressLabel()->isVisible());
  state.setProgress(0.5);
  EXPECT_EQ(bar->progressLabel()->text(), "Processing .korVane file - 50% done");
  EXPECT_EQ(bar->progressBar()->value(), 500);
  EXPECT_TRUE(bar->inputBlocked());
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 0) << "input is blocked";
  state.setProgress(1.25);
  EXPECT_EQ(bar->progressLabel()->text(), "Uploading .korVane file - 25% done");
  EXPECT_EQ(bar->progressBar()->value(), 250);
  state.setProgress(std::nullopt);
  EXPECT_FALSE(bar->inputBlocked());
  EXPECT_FALSE(bar->progressLabel()->isVisible());
}

TEST_F(SideBarTest, UploadItemsNeedAPrinterThatTakesUploads) {
  settings.setProcessAction(ProcessAction::upload);
  SideBar* bar = page()->sideBar();
  EXPECT_EQ(settings.processAction(), ProcessAction::save) << "no printer: the stored action becomes save";
  EXPECT_EQ(bar->processButton()->entries().size(), 1u);
  printer.set(true, QString("2.1.3"));
  ASSERT_EQ(bar->processButton()->entries().size(), 3u);
  bar->processButton()->choose(2);
  EXPECT_EQ(settings.processAction(), ProcessAction::saveAndUpload);
  EXPECT_EQ(bar->processButton()->shownIndex(), 2);
  printer.set(true, QString("2.1.2"));
  EXPECT_EQ(settings.processAction(), ProcessAction::save);
}

TEST_F(SideBarTest, ASelectedPrinterFileReplacesTheLocalPreview) {
  PrinterMock::Options options;
  options.scheduler = std::make_shared<sim::ManualScheduler>();
  options.applicationSupportDirectory = [] { return QString(); };
  PrinterMock mock(options);
  PreparePageStores s = stores();
  s.printer = &mock;
  auto* p = new PreparePage(s, host.screen.get());
  p->show();
  SideBar* bar = p->sideBar();
  selection.select("chameleon");
  auto* thumbnail = qobject_cast<PrinterFileThumbnail*>(bar->previewContent());
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->fileId(), "chameleon");
  selection.select("not on the printer");
  EXPECT_NE(qobject_cast<PreviewImage*>(bar->previewContent()), nullptr);
  selection.select("fox");
  selection.clearSelection();
  EXPECT_NE(qobject_cast<PreviewImage*>(bar->previewContent()), nullptr);
}

TEST_F(SideBarTest, AFailedHandleRequestShowsNoVintrel) {
  Native::Done<RwLockVintrel> pending;
  PrepareState waiting([&](QObject*, Native::Done<RwLockVintrel> done) { pending = std::move(done); });
  PreparePageStores s = stores();
  s.state = &waiting;
  auto* p = new PreparePage(s, host.screen.get());
  EXPECT_EQ(p->sideBar(), nullptr) << "a spinner while the handle is requested";
  pending(NativeResult<RwLockVintrel>(NativeError{NativeError::Kind::Panic, "no", "get_vintrel"}));
  ASSERT_NE(p->sideBar(), nullptr);
  auto* text = p->sideBar()->findChild<QLabel*>("noVintrel");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "No vintrel");
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(SideBarTest, ThePrinterFilesBesideTheSideBarSelectOnAClick) {
  PreparePage* p = page();
  ASSERT_NE(p->fileList(), nullptr);
  EXPECT_EQ(p->fileList()->count(), 0) << "no file system report yet";
  k5::filesystem::Filesystem fs;
  (*fs.mutable_uploadfiles())["u1"].set_filename("zebra.korvane");
  (*fs.mutable_files())["usb1"].set_filename("ant <b>bold</b>.korvane");
  (*fs.mutable_files())["u1"].set_filename("zebra on usb.korvane");
  printer.reportFilesystem(fs);
  ASSERT_EQ(p->fileList()->count(), 2) << "an id in both lists shows once";
  EXPECT_EQ(p->fileList()->item(0)->text(), "ant <b>bold</b>.korvane");
  EXPECT_EQ(p->fileList()->item(1)->text(), "zebra.korvane") << "the upload's entry wins";
  QListWidgetItem* zebra = p->fileItem("u1");
  ASSERT_NE(zebra, nullptr);
  const QRect rect = p->fileList()->visualItemRect(zebra);
  QTest::mouseClick(p->fileList()->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(selection.selects, 1);
  EXPECT_EQ(selection.id, QString("u1"));
}

}  // namespace
}  // namespace kv::test
