// The preparation panel's side bar, driven by clicks: the handle wait, the preview area, the
// progress row, the blocked input, the process menu and the printer file's thumbnail.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "foundation/widgets/split_button.h"
#include "prepare/page/file_picker.h"
#include "prepare/page/prepare_page.h"
#include "foundation/widgets/image_views.h"
#include "prepare/info/preview_views.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "support/recording_printer_model.h"

#include <QLabel>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QMimeData>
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

PreviewPair redPreview() {
  QImage color(20, 10, QImage::Format_RGB32);
  color.fill(Qt::red);
  PreviewPair pair;
  QBuffer buffer(&pair.color);
  buffer.open(QIODevice::WriteOnly);
  color.save(&buffer, "PNG");
  return pair;
}

TEST_F(SideBarTest, KeysAndDropsAreBlockedWhileARunIsUnderWay) {
  int runs = 0;
  PreparePageStores s = stores();
  s.process.navigator = &host.navigator;
  s.process.ended = [&] { ++runs; };
  auto* p = new PreparePage(s, host.screen.get());
  p->resize(900, 600);
  host.screen->show();
  p->show();
  SideBar* bar = p->sideBar();
  state.setPreview(redPreview());
  state.setProgress(0.5);
  // A settings change rebuilds the row; the new buttons are blocked as the old ones were.
  settings.setProcessAction(ProcessAction::save);
  settings.setUnit(Unit::cm);
  QPushButton* main = bar->processButton()->mainButton();
  main->setFocus();
  QTest::keyClick(main, Qt::Key_Space);
  QTest::keyClick(bar->openButton(), Qt::Key_Space);
  drainEvents();
  EXPECT_EQ(runs, 0) << "no second run while one is under way";
  EXPECT_EQ(picker.opens, 0);

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &enter);
  EXPECT_FALSE(enter.isAccepted()) << "drops are refused during the run";
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &drop);
  EXPECT_FALSE(state.busy()) << "the drop did not start a load";

  state.setProgress(std::nullopt);
  main = bar->processButton()->mainButton();
  main->setFocus();
  QTest::keyClick(main, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, kWait)) << "after the run Space starts one";
}

TEST_F(SideBarTest, WhileBusyTheAreaStillTakesADrop) {
  SideBar* bar = page()->sideBar();
  state.setBusy(true);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDragEnterEvent moveOnly(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &moveOnly);
  EXPECT_EQ(moveOnly.dropAction(), Qt::IgnoreAction) << "no copy allowed: no operation offered";
}

TEST_F(SideBarTest, ALongPressOnAShownPreviewOpensTheFileDialog) {
  SideBar* bar = page()->sideBar();
  state.setPreview(redPreview());
  auto* preview = qobject_cast<PreviewImage*>(bar->previewContent());
  ASSERT_NE(preview, nullptr);
  QTest::mouseClick(preview->imageView(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 0) << "a tap on the preview belongs to the preview";
  EXPECT_TRUE(preview->whiteView());
  QTest::mousePress(preview->imageView(), Qt::LeftButton);
  ASSERT_TRUE(bar->longPressTimer()->isActive());
  bar->longPressTimer()->setInterval(0);
  bar->longPressTimer()->start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker.opens == 1; }, kWait));
  QTest::mouseRelease(preview->imageView(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 1) << "the release that ends a long press opens nothing more";
  state.setBusy(true);
  bar->openFile();
  EXPECT_EQ(picker.opens, 1) << "not while busy";
}

TEST_F(SideBarTest, TheEngineHandleIsAskedForOncePerPage) {
  int requests = 0;
  Native::Done<RwLockVintrel> pending;
  PrepareState waiting([&](QObject*, Native::Done<RwLockVintrel> done) {
    ++requests;
    pending = std::move(done);
  });
  PreparePageStores s = stores();
  s.state = &waiting;
  auto* p = new PreparePage(s, host.screen.get());
  waiting.setBusy(true);
  waiting.setProgress(0.2);
  settings.setUnit(Unit::cm);
  printer.set(true, QString("2.1.3"));
  EXPECT_EQ(requests, 1);
  pending(NativeResult<RwLockVintrel>(newEngine()));
  ASSERT_NE(p->sideBar(), nullptr);
  waiting.setProgress(std::nullopt);
  waiting.setBusy(false);
  EXPECT_EQ(requests, 1) << "the side bar's refreshes never ask again";
}

}  // namespace
}  // namespace kv::test
