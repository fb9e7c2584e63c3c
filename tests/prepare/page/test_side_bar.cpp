// The preparation panel's side bar, driven by clicks: the handle wait, the preview area, the
// progress row, the blocked input, the process menu and the printer file's thumbnail.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"
#include "foundation/widgets/split_button.h"
#include "prepare/page/file_picker.h"
#include "prepare/page/prepare_page.h"
#include "foundation/widgets/image_views.h"
#include "prepare/info/preview_views.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "support/page_fixture.h"
#include "support/recording_printer_model.h"
#include "support/widget_test_support.h"

#include <QLabel>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>

namespace kv::test {
namespace {

// A double click as a platform delivers it: press, release, the double-click press, release.
// (QTest's mouseDClick sends the double-click press alone.)
inline void userDoubleClick(QWidget* widget, QPoint at = {}) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Stands in for the file dialogs and answers at once with std::nullopt, which is a cancel, so a
// test never waits for a dialog. What stays behind is the number of open requests and the
// extension list of the last one.
class CountingPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  void openFile(QWidget*, const QStringList& extensions, Picked picked) override {
    // Recorded before the callback runs, so code called from picked already sees the new count and
    // extension list.
    ++opens;
    offered = extensions;
    picked(std::nullopt);
  }
  int opens = 0;
  QStringList offered;
};

// The selection kept in memory. The id is changed before selectionChanged goes out, so a slot that
// reads selectedFileId() gets the new value. The signal is sent even when the same id is selected
// twice.
class Selection : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return id; }
  void clearSelection() override {
    id.reset();
    emit selectionChanged();
  }
  // For the tests' own use: it changes the selection without raising selects, which counts the
  // calls that come in through selectFile().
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

// Holds one screen and one set of stores per test. A test that needs another state, printer or
// picker copies stores() and replaces that pointer before it builds its page.
class SideBarTest : public ::testing::Test {
 protected:
  SideBarTest() {
    // With the engine already set, a page built on this state has its side bar at once. The tests
    // of the handle wait use a PrepareState of their own.
    state.setVintrel(newEngine());
    // Disconnected and without a firmware version, so a test starts with saving as the single
    // process entry until it reports a version itself.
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
  // The page is a child of the host's screen, which owns it. Both are shown because isVisible() on
  // a child is true only when its ancestors are visible too.
  PreparePage* page() {
    auto* p = new PreparePage(stores(), host.screen.get());
    p->resize(900, 600);
    host.screen->show();
    p->show();
    return p;
  }

  DialogHost host;
  AppSettings settings;
  // The request function does nothing and never calls back; the handle comes from setVintrel() in
  // the constructor instead.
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
  // The label exists for the empty preview, so it tells this case apart from a PreviewImage with a
  // picture in it.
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
  // No events are processed in between: setBusy() has to exchange the preview content before it
  // returns.
  EXPECT_EQ(bar->previewContent()->objectName(), "busyPreview");
  EXPECT_FALSE(bar->openButton()->isEnabled());
}

TEST_F(SideBarTest, ProgressShowsProcessingOrUploadAndBlocksInput) {
  SideBar* bar = page()->sideBar();
  EXPECT_FALSE(bar->progressLabel()->isVisible());
  // One number carries both phases: up to 1 it is processing, above 1 the part over 1 is the
  // upload. The bar counts in thousandths, so 0.5 gives 50% and 500, and 1.25 gives 25% and 250.
  state.setProgress(0.5);
  EXPECT_EQ(bar->progressLabel()->text(), "Processing .korVane file - 50% done");
  EXPECT_EQ(bar->progressBar()->value(), 500);
  EXPECT_TRUE(bar->inputBlocked());
  QTest::mouseClick(bar->openButton(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 0) << "input is blocked";
  state.setProgress(1.25);
  EXPECT_EQ(bar->progressLabel()->text(), "Uploading .korVane file - 25% done");
  EXPECT_EQ(bar->progressBar()->value(), 250);
  // No value, rather than 0 or 2, is what ends the progress: it hides the row and lifts the block.
  state.setProgress(std::nullopt);
  EXPECT_FALSE(bar->inputBlocked());
  EXPECT_FALSE(bar->progressLabel()->isVisible());
}

TEST_F(SideBarTest, WhileNoUploadIsPossibleSaveIsOfferedAndTheStoredChoiceStays) {
  // A start with a stored upload, before the printer has reported its firmware.
  LoadedSettings loaded({{"processAction", 1}});
  // Hides the fixture's settings of the same name. The page must be given this object through the
  // stores, or it would run on the fixture's settings without the stored upload.
  AppSettings& settings = *loaded.settings;
  const auto& preferences = loaded.prefs;
  ASSERT_EQ(settings.processAction(), ProcessAction::upload);
  PreparePageStores s = stores();
  s.settings = &settings;
  auto* p = new PreparePage(s, host.screen.get());
  p->resize(900, 600);
  host.screen->show();
  p->show();
  SideBar* bar = p->sideBar();
  // One entry is left while the firmware is unknown. The button falls back to showing Save, but
  // that fallback must stay out of the settings, or a slow connection would erase the user's
  // choice.
  EXPECT_EQ(bar->processButton()->entries().size(), 1u);
  EXPECT_EQ(bar->processButton()->shownLabel(), "Save");
  EXPECT_EQ(settings.processAction(), ProcessAction::upload) << "the firmware is unknown: the choice stays";
  printer.set(true, QString("2.1.3"));
  // Version 2.1.3 brings three entries: 0 saves, 1 uploads, 2 does both. The stored choice is
  // looked up again when the list grows, hence index 1.
  ASSERT_EQ(bar->processButton()->entries().size(), 3u);
  EXPECT_EQ(bar->processButton()->shownIndex(), 1) << "the stored upload comes back";
  // A reconnect: the printer is briefly unknown again.
  printer.set(false, std::nullopt);
  EXPECT_EQ(bar->processButton()->shownLabel(), "Save");
  printer.set(true, QString("2.1.3"));
  EXPECT_EQ(bar->processButton()->shownIndex(), 1);
  // Checked after two losses of the printer and two returns, so neither direction may write to the
  // preferences.
  EXPECT_TRUE(preferences->writes.isEmpty()) << "nothing was written: " << preferences->writes.join(",").toStdString();
  bar->processButton()->choose(2);
  EXPECT_EQ(settings.processAction(), ProcessAction::saveAndUpload) << "only a choice changes it";
  // One version lower, 2.1.2, the list is back to one entry even though the printer is connected.
  // The choice of index 2 is kept all the same.
  printer.set(true, QString("2.1.2"));
  EXPECT_EQ(settings.processAction(), ProcessAction::saveAndUpload);
  EXPECT_EQ(bar->processButton()->entries().size(), 1u);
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
  // The mock knows this id, so the thumbnail takes the place of the local preview.
  selection.select("chameleon");
  auto* thumbnail = qobject_cast<PrinterFileThumbnail*>(bar->previewContent());
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->fileId(), "chameleon");
  // An id the printer does not list falls back to the local preview instead of an empty thumbnail.
  selection.select("not on the printer");
  EXPECT_NE(qobject_cast<PreviewImage*>(bar->previewContent()), nullptr);
  // The unknown id had already brought the local preview back, so clearing is tried from a new
  // selection.
  selection.select("fox");
  selection.clearSelection();
  EXPECT_NE(qobject_cast<PreviewImage*>(bar->previewContent()), nullptr);
}

TEST_F(SideBarTest, AFailedHandleRequestShowsNoVintrel) {
  Native::Done<RwLockVintrel> pending;
  // The callback is stored rather than called, so the test decides when the request ends. pending
  // is declared before the state because the lambda writes to it by reference.
  PrepareState waiting([&](QObject*, Native::Done<RwLockVintrel> done) { pending = std::move(done); });
  PreparePageStores s = stores();
  s.state = &waiting;
  auto* p = new PreparePage(s, host.screen.get());
  EXPECT_EQ(p->sideBar(), nullptr) << "a spinner while the handle is requested";
  // A failure ends the wait as a success does: the side bar is built, with a text in place of the
  // missing handle.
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

// A 20 by 10 red picture as PNG bytes. Only the colour half of the pair is filled; the rest keeps
// its default.
PreviewPair redPreview() {
  QImage color(20, 10, QImage::Format_RGB32);
  color.fill(Qt::red);
  PreviewPair pair;
  // The buffer writes straight into pair.color, so the bytes are there once save() returns.
  QBuffer buffer(&pair.color);
  buffer.open(QIODevice::WriteOnly);
  color.save(&buffer, "PNG");
  return pair;
}

TEST_F(SideBarTest, KeysAndDropsAreBlockedWhileARunIsUnderWay) {
  int runs = 0;
  PreparePageStores s = stores();
  s.process.navigator = &host.navigator;
  // Counts runs by their end, cancelled ones included. The fixture's picker cancels the save
  // dialog at once, so a started run soon shows up here.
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
  // Fetched after the settings changes, since the rebuild replaces the buttons and an earlier
  // pointer could be stale.
  QPushButton* main = bar->processButton()->mainButton();
  main->setFocus();
  QTest::keyClick(main, Qt::Key_Space);
  QTest::keyClick(bar->openButton(), Qt::Key_Space);
  // Lets queued work run first, so that the zero counts below also cover a run or a dialog that
  // would start later.
  drainEvents();
  EXPECT_EQ(runs, 0) << "no second run while one is under way";
  EXPECT_EQ(picker.opens, 0);

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &enter);
  EXPECT_FALSE(enter.isAccepted()) << "drops are refused during the run";
  // Sent although the enter event was refused, which a window system would not do. This way the
  // drop handler has to refuse by itself.
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(bar->previewArea(), &drop);
  EXPECT_FALSE(state.busy()) << "the drop did not start a load";

  state.setProgress(std::nullopt);
  main = bar->processButton()->mainButton();
  main->setFocus();
  QTest::keyClick(main, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, kWait)) << "after the run Space starts one";
}

// A save dialog that stays open until the test answers it, as the platform's does.
class PendingSavePicker : public FilePicker {
 public:
  // Keeping the callback holds the run open: it ends when the test calls pending, which gives time
  // to look at the blocked bar.
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override {
    ++saves;
    pending = std::move(picked);
  }
  void openFile(QWidget*, const QStringList&, Picked picked) override { picked(std::nullopt); }
  int saves = 0;
  Picked pending;
};

TEST_F(SideBarTest, ADoubleClickOnProcessStartsOneRunWhichBlocksTheBarUntilItEnds) {
  ScopedTheme theme;
  PendingSavePicker dialogs;
  int runs = 0;
  PreparePageStores s = stores();
  s.picker = &dialogs;
  s.process.navigator = &host.navigator;
  s.process.ended = [&] { ++runs; };
  auto* p = new PreparePage(s, host.screen.get());
  p->resize(900, 600);
  host.screen->show();
  p->show();
  SideBar* bar = p->sideBar();
  state.setPreview(redPreview());
  SplitButton* process = bar->processButton();
  ASSERT_TRUE(process->isEnabledState());
  // The first release starts the run, and the rest of the double click must then meet a blocked
  // button. A block that came only with the first progress value would let a second save dialog
  // open.
  userDoubleClick(process->mainButton());
  drainEvents();
  EXPECT_EQ(dialogs.saves, 1) << "one save dialog for one run";
  EXPECT_TRUE(state.running());
  EXPECT_TRUE(bar->inputBlocked()) << "blocked from the press, before any progress";
  EXPECT_FALSE(bar->processButton()->isEnabled());
  EXPECT_FALSE(bar->openButton()->isEnabled());
  // It looks disabled too: the label is faded, as on a button without an image.
  EXPECT_EQ(shownTextColour(bar->processButton()->mainButton()), QColor::fromRgba(0x61000000));
  QTest::mouseClick(bar->processButton()->mainButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs.saves, 1);

  ASSERT_TRUE(dialogs.pending);
  dialogs.pending(std::nullopt);  // the user cancels
  // Checked without draining events: cancelling ends the run and unblocks the bar before the
  // callback returns.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(state.running());
  EXPECT_FALSE(bar->inputBlocked());
  EXPECT_TRUE(bar->processButton()->isEnabled());
  // Opaque black again. During the run the alpha was 0x61, which is 97 of 255 or about 38%.
  EXPECT_EQ(shownTextColour(bar->processButton()->mainButton()), QColor(Qt::black));
}

TEST_F(SideBarTest, TheProgressRowKeepsLabelNumberAndArrowWholeAtTheNarrowestSideBar) {
  // The side bar of a 640 wide window, and one a little wider than the buttons alone.
  for (const char* locale : {"en", "de", "ar", "ja", "fr", "pl"}) {
    // These are side bar widths; the page is made 44 wider, so 596 and 514.
    for (const int width : {552, 470}) {
      DialogHost here;
      // Set up before the page is built, so the page finds this locale's texts from the start. A
      // new host for each pass keeps language and direction from carrying over.
      new AppLocalizationsScope(QString::fromLatin1(locale), here.screen.get());
      here.screen->setLayoutDirection(l10n::layoutDirectionFor(QString::fromLatin1(locale)));
      printer.set(true, QString("2.1.3"));
      auto* p = new PreparePage(stores(), here.screen.get());
      here.screen->resize(width + 44, 600);
      p->resize(width + 44, 600);
      here.screen->show();
      p->show();
      SideBar* bar = p->sideBar();
      ASSERT_NE(bar, nullptr);
      // One value from each phase, as the labels differ in length: 34% processing and 87%
      // uploading.
      for (const double progress : {0.34, 1.87}) {
        state.setProgress(progress);
        drainEvents();
        const QRect inside = bar->rect();
        // Maps the widget's top left corner into the bar's coordinates and asks for its whole
        // rectangle to lie inside, so one pixel over the edge fails.
        const auto within = [&](QWidget* w) { return inside.contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size())); };
        const std::string at = std::string(locale) + " " + std::to_string(width) + " " + std::to_string(progress);
        QLabel* label = bar->progressLabel();
        EXPECT_TRUE(within(label)) << at;
        // A label that is too narrow still returns its full text(), so the cut shows only when its
        // width is compared with the width of the text.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << at << " cut label";
        EXPECT_TRUE(within(bar->progressBar())) << at;
        EXPECT_TRUE(within(bar->processButton())) << at << " the arrow is cut";
        EXPECT_TRUE(within(bar->openButton())) << at;
        EXPECT_GE(bar->openButton()->width(), bar->openButton()->sizeHint().width()) << at;
      }
      // The state is shared by all twelve passes; without this the next page would be built in the
      // middle of a run.
      state.setProgress(std::nullopt);
    }
  }
}

TEST_F(SideBarTest, ButtonFacesShowTheTablesTextsAsWrittenInEveryLocale) {
  printer.set(true, QString("2.1.3"));
  // What a button shows of its text: "&&" is one "&", a lone "&" marks a mnemonic and is dropped.
  const auto shown = [](const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      // "A && B" gives "A & B": the pair adds one "&" and the second is stepped over. "&Save"
      // gives "Save", as the letter after the mark is added here. A "&" at the very end is
      // dropped, and the bounds check keeps the index inside the text.
      if (text[i] == QLatin1Char('&')) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&');
        ++i;
        if (i < text.size() && text[i] != QLatin1Char('&')) out += text[i];
        continue;
      }
      out += text[i];
    }
    return out;
  };
  const QStringList codes = l10n::supportedLanguageCodes();
  // A fixed count, so a new language has to be entered here as well.
  ASSERT_EQ(codes.size(), 15);
  int withAmpersand = 0;
  for (const QString& code : codes) {
    DialogHost here;
    new AppLocalizationsScope(code, here.screen.get());
    auto* p = new PreparePage(stores(), here.screen.get());
    p->resize(900, 600);
    SideBar* bar = p->sideBar();
    ASSERT_NE(bar, nullptr);
    const AppLocalizations& texts = AppLocalizations::of(here.screen.get());
    bar->processButton()->choose(2);
    // Fetched again because the choice can rebuild what the page shows.
    bar = p->sideBar();
    const QString table = texts.prepare_image_process_and_save_and_upload();
    withAmpersand += table.contains(QLatin1Char('&')) ? 1 : 0;
    EXPECT_EQ(shown(bar->processButton()->mainButton()->text()), table) << code.toStdString();
    EXPECT_EQ(shown(bar->openButton()->text()), texts.prepare_image_load()) << code.toStdString();
    // The settings outlive the page. Going back to save makes choose(2) a real change for the next
    // language.
    settings.setProcessAction(ProcessAction::save);
  }
  // Without any "&" in the tables the comparison above would pass even if the buttons did not
  // escape it. The minimum keeps the test meaningful.
  EXPECT_GE(withAmpersand, 8) << "the tables this guards";
}

// Busy and progress differ here: an image being taken in turns the open button off but leaves
// drops possible, while a run refuses them.
TEST_F(SideBarTest, WhileBusyTheAreaStillTakesADrop) {
  SideBar* bar = page()->sideBar();
  state.setBusy(true);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
  // The source allows copy and move; the area must pick copy, so the source does not take the file
  // for moved.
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
  // A short tap switches the white view and must not reach the file dialog.
  QTest::mouseClick(preview->imageView(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 0) << "a tap on the preview belongs to the preview";
  EXPECT_TRUE(preview->whiteView());
  QTest::mousePress(preview->imageView(), Qt::LeftButton);
  ASSERT_TRUE(bar->longPressTimer()->isActive());
  // The press has started the timer with its normal delay. Set to 0 and started again, it fires on
  // the next turn of the event loop, so the test need not hold the button for real.
  bar->longPressTimer()->setInterval(0);
  bar->longPressTimer()->start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker.opens == 1; }, kWait));
  QTest::mouseRelease(preview->imageView(), Qt::LeftButton);
  EXPECT_EQ(picker.opens, 1) << "the release that ends a long press opens nothing more";
  state.setBusy(true);
  // Called directly, past the disabled button, so the guard has to be in openFile() itself.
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
  // These four changes come while the request is still unanswered. Each is a chance for a refresh
  // to ask again, which would replace pending and raise the count.
  waiting.setBusy(true);
  waiting.setProgress(0.2);
  settings.setUnit(Unit::cm);
  printer.set(true, QString("2.1.3"));
  EXPECT_EQ(requests, 1);
  pending(NativeResult<RwLockVintrel>(newEngine()));
  ASSERT_NE(p->sideBar(), nullptr);
  // The same after the answer: changes to the state now refresh a finished side bar and must use
  // the handle it has.
  waiting.setProgress(std::nullopt);
  waiting.setBusy(false);
  EXPECT_EQ(requests, 1) << "the side bar's refreshes never ask again";
}

}  // namespace
}  // namespace kv::test
