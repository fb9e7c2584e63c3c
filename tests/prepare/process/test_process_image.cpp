// The processing run with the real engine and a test picker in place of the save dialog.
#include "prepare_fixtures.h"

#include "foundation/app_settings.h"
#include "foundation/widgets/message_bar.h"
#include "prepare/page/file_picker.h"
#include "prepare/loading/image_loading.h"
#include "prepare/info/print_file_info.h"
#include "prepare/process/process_image.h"

#include <QPushButton>

namespace kv::test {
namespace {

// Answers inside the call itself, with no window and no event loop, so a run goes on before
// saveFile returns. An empty `answer` stands for a cancelled dialog. What the run proposed is
// recorded for saveFile only.
class TestPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString& proposedName, const QString& extension, Picked picked) override {
    proposed << proposedName;
    extensions << extension;
    picked(answer);
  }
  void openFile(QWidget*, const QStringList&, Picked picked) override { picked(answer); }
  std::optional<QString> answer;
  QStringList proposed;
  QStringList extensions;
};

class ProcessRun : public ::testing::Test {
 protected:
  // Gives a run all it needs to start: processParameters refuses to work without intensities, and
  // the engine handle is stored directly, so the state never has to ask for one through its empty
  // request function.
  void SetUp() override {
    settings.setIntensities({{Channel::cyan, 100},
                             {Channel::magenta, 100},
                             {Channel::yellow, 100},
                             {Channel::key, 100},
                             {Channel::fifth, 100}});
    settings.setApplyIccProfiles(false);
    settings.setHorizontalDpi(300);
    settings.setVerticalDpi(300);
    state.setVintrel(newEngine());
  }

  void loadImage(const QString& name) {
    const QString image = writePng(dir.path(), name, 40, 30);
    ImageLoadStores s;
    s.state = &state;
    s.navigator = &host.navigator;
    // The namespace is needed because this method hides the free function of the same name. The
    // handle is dereferenced unchecked, so SetUp must have stored it.
    kv::loadImage(*state.vintrel(), image, s);
    // After a saved run the image name is still set while the preview is cleared, so on a later
    // load it is the preview that shows the new image has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.preview().has_value() && state.imageName(); }, kEngineWait));
  }

  // The run's services on this fixture's stores; `ended` is set when the run ends.
  ProcessStores services(PrinterModel* printer, bool& ended) {
    ProcessStores s;
    s.state = &state;
    s.settings = &settings;
    s.printer = printer;
    s.picker = &picker;
    s.navigator = &host.navigator;
    s.temporaryDirectory = [this] { return dir.path() + "/tmp"; };
    // Holds a reference to the caller's variable, so the caller must wait for the end of the run
    // before that variable goes out of scope.
    s.ended = [&ended] { ended = true; };
    return s;
  }

  // Runs and waits for the end of the run; records every progress value.
  void run(PrinterModel* printer = nullptr) {
    bool ended = false;
    // Connected before the run starts, so that its first change is recorded too.
    QObject::connect(&state, &PrepareState::changed, &state, [this] { progress.push_back(state.progress()); });
    const ProcessStores s = services(printer, ended);
    processImage(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kEngineWait));
    // Removes the recording connection, whose sender and context are both the state. Otherwise a
    // second run in the same test would record every value twice.
    state.disconnect(&state);
  }

  // Gives an empty list as well when the temporary folder was never created.
  QStringList processedFolders() const {
    return QDir(dir.path() + "/tmp").entryList({"processed*"}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  QString message() const {
    auto* bar = host.screen->findChild<MessageBar*>();
    // Without a bar the text is empty, so a test that expects a message fails on the comparison
    // instead of crashing.
    return bar ? bar->message() : QString();
  }

  // Declared first and so destroyed last: the folder is removed only after the dialogs and stores
  // that may use its files are gone.
  QTemporaryDir dir{testTemp() + "/process-XXXXXX"};
  DialogHost host;
  AppSettings settings;
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
  TestPicker picker;
  std::vector<std::optional<double>> progress;
  LogCapture log;
};

TEST_F(ProcessRun, SaveWritesTheFileClearsTheStoreAndShowsItWithUpload) {
  // Two dots in the name show that only the last suffix is replaced: a.b.png is proposed as
  // a.b.korvane.
  loadImage("a.b.png");
  state.setCustomWidth(20);
  picker.answer = dir.path() + "/saved.korvane";
  run();
  EXPECT_EQ(picker.proposed, QStringList{"a.b.korvane"});
  EXPECT_EQ(picker.extensions, QStringList{"korvane"});
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/saved.korvane"));
  EXPECT_FALSE(state.preview() || state.customWidth() || state.naturalWidth() || state.imageDpi());
  EXPECT_EQ(state.imageName(), QString("a.b.png"));
  EXPECT_FALSE(state.progress());
  EXPECT_TRUE(message().startsWith("Image processed in ")) << message().toStdString();
  // The last processing value was 1 (100 %), then none, before the file was read back.
  ASSERT_GE(progress.size(), 2u);
  // Finds the first 1.0 in the recorded values. Dereferencing the iterator after it gives an
  // optional, so the check below asks for an absent value; a progress of 0.0 would not pass.
  auto last = std::find(progress.begin(), progress.end(), std::optional<double>(1.0));
  ASSERT_NE(last, progress.end());
  EXPECT_FALSE(*(last + 1));
  // Only the width was set, so the height is passed on as null and not worked out from the aspect.
  EXPECT_TRUE(log.contains("custom size: 20, null"));
  // The dialog comes after the run has ended, once the file has been read back, so it needs a wait
  // of its own.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.lastDialog<PrintFileInfoDialog>() != nullptr; }, kEngineWait));
  EXPECT_NE(host.lastDialog<PrintFileInfoDialog>()->uploadButton(), nullptr);
}

TEST_F(ProcessRun, UploadWritesIntoAFreshProcessedFolderAndThePrinterListsTheFile) {
  FakeLink link(90);
  // Declared after the link, so the model is destroyed before the printer it talks to. It has to
  // be connected before the run starts, or the run would fall back to saving.
  auto model = link.model(std::chrono::milliseconds(5000), true);
  settings.setProcessAction(ProcessAction::upload);
  loadImage("up.png");
  run(model.get());
  EXPECT_TRUE(picker.proposed.isEmpty()) << "no dialog for upload";
  ASSERT_EQ(link.fake->http().requests().size(), 1);
  EXPECT_EQ(link.fake->http().requests().front().partFileName, "up.korvane");
  // The file list reaches the model separately from the upload's answer, so the end of the run
  // does not mean the name is in it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model->filesystem() && model->filesystem()->uploadfiles().contains("up.korvane"); }, kWait));
  EXPECT_FALSE(state.progress());
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.lastDialog<PrintFileInfoDialog>() != nullptr; }, kEngineWait));
  EXPECT_EQ(host.lastDialog<PrintFileInfoDialog>()->uploadButton(), nullptr) << "already uploaded: OK only";
  // The copy was the upload's alone: read back, it goes with its folder.
  EXPECT_TRUE(QTest::qWaitFor([&] { return processedFolders().isEmpty(); }, kWait))
      << processedFolders().join(", ").toStdString();
}

// The run's own copy in its "processed" folder stays only while something can still send it:
// after a refused or cancelled upload the dialog that offers UPLOAD again keeps it; it goes when
// that dialog's upload ends, when the dialog is closed, or when the application quits.
TEST_F(ProcessRun, TheTemporaryCopyGoesWhenItsLastUploadEndsWhateverTheEnd) {
  FakeLink link(96);
  auto model = link.model(std::chrono::milliseconds(5000), true);
  settings.setProcessAction(ProcessAction::upload);
  // Waits for a dialog that still has its UPLOAD button. The dialog shown after a successful
  // upload has none and does not satisfy the wait.
  const auto offered = [this]() -> PrintFileInfoDialog* {
    PrintFileInfoDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          dialog = host.lastDialog<PrintFileInfoDialog>();
          return dialog != nullptr && dialog->uploadButton() != nullptr;
        },
        kEngineWait));
    return dialog;
  };
  // `arrange` sets the printer's faults before the run, and `end` takes the offered dialog to the
  // point where nothing can use the copy any more.
  struct Case {
    const char* name;
    std::function<void(kvfake::FakeHttp::Faults&)> arrange;
    // From the end of the run to the end of the copy's last use.
    std::function<void(FakeLink&, PrintFileInfoDialog*)> end;
  };
  const std::vector<Case> cases{
      {"refused, then closed", [](auto& f) { f.status = 507; },
       [](FakeLink&, PrintFileInfoDialog* d) { QTest::mouseClick(d->okButton(), Qt::LeftButton); }},
      {"refused, then uploaded from its dialog", [](auto& f) { f.status = 507; },
       [this](FakeLink& l, PrintFileInfoDialog* d) {
         // With the fault lifted the second attempt is accepted. The printer has then seen two
         // requests: the refused one from the run and this one.
         l.fake->http().faults = {};
         QTest::mouseClick(d->uploadButton(), Qt::LeftButton);
         EXPECT_TRUE(QTest::qWaitFor([&] { return l.fake->http().requests().size() == 2; }, kWait));
         // The request is counted before the upload is over, so the state must also stop waiting
         // for an answer and drop its progress.
         EXPECT_TRUE(QTest::qWaitFor([&] { return !state.awaitingUploadAnswer() && !state.progress(); }, kWait));
       }},
      {"refused from its dialog too, then closed", [](auto& f) { f.status = 507; },
       [this, offered](FakeLink& l, PrintFileInfoDialog* d) {
         // Status 507 is still set here, so this attempt is refused as well and UPLOAD must be
         // offered once more.
         QTest::mouseClick(d->uploadButton(), Qt::LeftButton);
         EXPECT_TRUE(QTest::qWaitFor([&] { return l.fake->http().requests().size() == 2; }, kWait));
         PrintFileInfoDialog* again = offered();
         ASSERT_NE(again, nullptr);
         EXPECT_EQ(processedFolders().size(), 1) << "offered again: still there";
         QTest::mouseClick(again->okButton(), Qt::LeftButton);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one printer. Faults left over would change the next case, and the expected
    // count of 2 requests holds only when counting starts from zero.
    link.fake->http().faults = {};
    link.fake->http().clearRequests();
    c.arrange(link.fake->http().faults);
    loadImage("copy.png");
    // The run uploads only to a printer it finds connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->connected(); }, kWait));
    run(model.get());
    PrintFileInfoDialog* dialog = offered();
    ASSERT_NE(dialog, nullptr);
    // Exactly one folder also shows that the previous case left none behind.
    ASSERT_EQ(processedFolders().size(), 1) << "kept while its dialog offers UPLOAD";
    c.end(link, dialog);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processedFolders().isEmpty(); }, kWait))
        << processedFolders().join(", ").toStdString();
    // A dialog left open could be taken by offered() for the next case's dialog.
    host.closeAll();
  }

  // Cancelled while the printer stores it, then the dialog closed; and the application's end
  // in the middle of an upload.
  link.fake->http().faults = {};
  // The answer is held back for a minute, so the upload is still waiting for it when the test
  // cancels it or quits.
  link.fake->http().faults.answerDelayMs = 60000;
  loadImage("cancel.png");
  bool ended = false;
  const ProcessStores s = services(model.get(), ended);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->connected(); }, kWait));
  processImage(s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.awaitingUploadAnswer(); }, kEngineWait));
  state.cancelUpload();
  PrintFileInfoDialog* dialog = offered();
  ASSERT_NE(dialog, nullptr);
  // Checked without a wait: by the time UPLOAD is offered again, the run itself must be over.
  ASSERT_TRUE(ended);
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return processedFolders().isEmpty(); }, kWait));
  host.closeAll();

  // `s` still refers to this variable, so it is reset before the same services are used for a
  // second run.
  ended = false;
  loadImage("quit.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->connected(); }, kWait));
  processImage(s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.awaitingUploadAnswer(); }, kEngineWait));
  ASSERT_EQ(processedFolders().size(), 1);
  // What the application's end emits before the process goes.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
  // No wait here on purpose. After aboutToQuit the event loop no longer runs, so the folder must
  // be gone by the time the signal's handlers return.
  EXPECT_TRUE(processedFolders().isEmpty());
  // The run is still alive in this process. It is cancelled and awaited so that it does not set
  // `ended` or touch the stores after the test has returned.
  state.cancelUpload();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWait));
  host.closeAll();
}

// With no printer an upload run behaves as a save: it asks for a path, writes there and keeps the
// file. The stored action stays on upload, so the fallback holds for this run alone.
TEST_F(ProcessRun, AStoredUploadRunsSaveWhileNoUploadIsPossibleAndStays) {
  settings.setProcessAction(ProcessAction::upload);
  loadImage("offline.png");
  picker.answer = dir.path() + "/offline.korvane";
  run();  // no printer at all
  EXPECT_EQ(picker.proposed, QStringList{"offline.korvane"}) << "save asks where to";
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/offline.korvane"));
  EXPECT_EQ(settings.processAction(), ProcessAction::upload) << "the stored choice is the user's";
  EXPECT_FALSE(state.running());
}

TEST_F(ProcessRun, AnEngineErrorIsShownAndTheRunEndsWithoutAPathOrProgress) {
  loadImage("err.png");
  // The parent folders do not exist, so the engine cannot create its output and the run ends with
  // its error.
  picker.answer = dir.path() + "/no/such/folder/x.korvane";
  run();
  EXPECT_TRUE(message().startsWith("Error: ")) << message().toStdString();
  EXPECT_TRUE(log.contains("No output path"));
  EXPECT_FALSE(state.progress()) << "the side bar is usable again";
  EXPECT_TRUE(state.preview().has_value()) << "nothing was cleared";
  EXPECT_TRUE(host.dialogs<PrintFileInfoDialog>().isEmpty());
}

TEST_F(ProcessRun, ACancelledSaveDialogCallsNoEngine) {
  loadImage("cancel.png");
  picker.answer.reset();
  run();
  EXPECT_EQ(picker.proposed.size(), 1);
  // Changes are still notified, since the running mark goes on and off, but each recorded progress
  // is empty. A value of 0.0 would already fail here.
  EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](const auto& p) { return !p; }))
      << "no progress: only the run's mark came and went";
  EXPECT_FALSE(state.running());
  EXPECT_TRUE(state.preview().has_value()) << "nothing was cleared";
  // A run that gets as far as the engine logs its custom size, as the save test shows, so the
  // missing line means that this one stopped before it.
  EXPECT_FALSE(log.contains("custom size"));
}

TEST_F(ProcessRun, SizesOrResolutionsOutsideThirtyTwoBitsRefuseTheRun) {
  loadImage("huge.png");
  picker.answer = dir.path() + "/huge.korvane";
  // 2 to the power of 33 is 8589934592, twice what an unsigned 32-bit size can hold. The qint64 is
  // needed because shifting a plain int that far is undefined.
  state.setCustomHeight(qint64(1) << 33);
  run();
  EXPECT_TRUE(message().startsWith("Error: "));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/huge.korvane"));
  EXPECT_FALSE(state.progress());
}

// 99 999 999 mm wide at the default 600 x 720 dpi: sizes that fit the engine's parameters but
// not its output. The run says why instead of ending in silence.
TEST_F(ProcessRun, ASizeTheEngineRefusesShowsItsError) {
  loadImage("wide.png");
  settings.setHorizontalDpi(600);
  settings.setVerticalDpi(720);
  // Both sizes fit in 32 bits, so the parameters are accepted. At 25.4 mm to the inch they come to
  // about 2.36 billion by 2.13 billion pixels, which the engine itself has to refuse.
  state.setCustomWidth(99999999);
  state.setCustomHeight(75177304);
  picker.answer = dir.path() + "/wide.korvane";
  run();
  EXPECT_TRUE(message().startsWith("Error: ")) << message().toStdString();
  // The bar must say more than the bare prefix, so an empty error text fails here.
  EXPECT_GT(message().size(), QString("Error: ").size());
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/wide.korvane"));
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(state.progress());
  EXPECT_TRUE(state.preview().has_value()) << "nothing was cleared";
}

// An unfinished file beside the output, where the engine had to name it.
QStringList partialFiles(const QString& folder) {
  // Without QDir::Hidden, names that begin with a dot would be left out and an unfinished file
  // could go unnoticed.
  return QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden);
}

TEST_F(ProcessRun, QuittingDuringTheRunLeavesNoUnfinishedFile) {
  for (const ProcessAction action : {ProcessAction::save, ProcessAction::upload}) {
    SCOPED_TRACE(processActionText(action).toStdString());
    settings.setProcessAction(action);
    // Made anew for each action; the previous model and printer are destroyed at the end of their
    // pass, which frees the address for this one.
    FakeLink link(95);
    auto model = link.model(std::chrono::milliseconds(5000), true);
    loadImage("long.png");
    // Large enough that the run is still writing when the application quits.
    state.setCustomWidth(600);
    picker.answer = dir.path() + "/long.korvane";
    bool ended = false;
    const ProcessStores s = services(model.get(), ended);
    processImage(s);
    // A save writes beside the chosen path, so its folder is known at once. An upload's folder
    // appears only when the run creates it, and until then the result is empty, which keeps the
    // wait below going.
    const auto outputFolder = [&]() -> QString {
      if (action == ProcessAction::save) return dir.path();
      const QStringList folders = QDir(dir.path() + "/tmp").entryList({"processed*"}, QDir::Dirs);
      return folders.isEmpty() ? QString() : dir.path() + "/tmp/" + folders.front();
    };
    // Under way: the engine reports its progress.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !outputFolder().isEmpty() && state.progress().has_value(); }, kEngineWait));
    // Kept before quitting, because once an upload's folder is deleted the lookup could no longer
    // name it.
    const QString folder = outputFolder();
    ASSERT_FALSE(ended);
    // What the application's end emits before the process goes.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // Checked right after the signal, without letting the event loop run, as a real quit would
    // give it no more time.
    EXPECT_TRUE(partialFiles(folder).isEmpty());
    if (action == ProcessAction::upload) {
      EXPECT_FALSE(QFileInfo::exists(folder)) << "the run's own folder goes too";
    }
    // Here the process lives on and the run ends. A saved file is read back and shown; that
    // must happen before the next case takes the stores away. A run whose folder went fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kEngineWait));
    if (action == ProcessAction::save) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !host.screen->findChildren<QDialog*>().isEmpty(); }, kEngineWait));
    }
    // Checked again after the end, since the run went on after the signal and could have left a
    // new partial file.
    EXPECT_TRUE(partialFiles(dir.path()).isEmpty());
    // Deleted outright, hidden ones included, because the model and the printer go at the end of
    // this pass. The loop walks a list of its own, so deleting children does not disturb it.
    for (QDialog* d : host.screen->findChildren<QDialog*>()) delete d;
  }
}

TEST(ProcessParameters, IccOffGivesNoProfilesAndNoCustomSizeGivesNulls) {
  AppSettings settings;
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  QString error;
  // Missing intensities give no parameters at all, and the reason goes to `error`.
  EXPECT_FALSE(processParameters(settings, state, &error)) << "no intensities yet";
  EXPECT_TRUE(error.startsWith("No intensity"));
  settings.setIntensities(
      {{Channel::cyan, 10}, {Channel::magenta, 20}, {Channel::yellow, 30}, {Channel::key, 40}, {Channel::fifth, 50}});
  settings.setIccProfilePath(ICCProfileKind::rgb, "/p/rgb.icc");
  settings.setIccProfilePath(ICCProfileKind::output, "/p/out.icc");
  settings.setApplyIccProfiles(false);
  auto off = processParameters(settings, state, &error);
  ASSERT_TRUE(off);
  // The paths set above are stored, but while profiles are off none of them reaches the engine.
  EXPECT_FALSE(off->general.rgbInputProfile || off->general.cmykInputProfile || off->general.outputProfile);
  EXPECT_FALSE(off->general.iccTransformation);
  EXPECT_FALSE(off->general.customSize.first || off->general.customSize.second);
  // The `key` channel becomes `black` in the engine's intensities.
  EXPECT_EQ(off->intensities.black, 40);
  // No resolution was set in this test, so these are the defaults of the settings.
  EXPECT_EQ(off->general.dpi, 600u);
  EXPECT_EQ(off->general.vdpi, 720u);
  // Same stored paths, only the switch differs. The input profile that was never set stays empty
  // instead of refusing the run.
  settings.setApplyIccProfiles(true);
  state.setCustomWidth(100);
  auto on = processParameters(settings, state, &error);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->general.rgbInputProfile, QString("/p/rgb.icc"));
  EXPECT_FALSE(on->general.cmykInputProfile) << "no entry for that kind";
  EXPECT_TRUE(on->general.iccTransformation);
  EXPECT_EQ(on->general.customSize.first, 100u);
  EXPECT_FALSE(on->general.customSize.second);
  // The engine's resolution is unsigned, so a negative one must be refused here and not wrapped to
  // a huge number.
  settings.setHorizontalDpi(-1);
  EXPECT_FALSE(processParameters(settings, state, &error));
}

// An image name can carry path parts, so only its last part may reach the file name, with slashes
// and backslashes both counting as separators. "../../etc/passwd.png" becomes passwd.korvane, a
// line break is dropped, and a name with nothing usable left, such as "..", becomes image.korvane.
// No name at all stays none, which differs from an empty name.
TEST(ProcessParameters, DefaultNamesStaySafeInsideTheirFolder) {
  const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases{
      {QString("a.b.png"), QString("a.b.korvane")},
      {QString("wall.tiff"), QString("wall.korvane")},
      {QString("../../etc/passwd.png"), QString("passwd.korvane")},
      {QString("..png"), QString("image.korvane")},
      {QString(".."), QString("image.korvane")},
      {QString(""), QString("image.korvane")},
      {QString("line\nbreak.png"), QString("linebreak.korvane")},
      {QString("back\\slash.png"), QString("slash.korvane")},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(defaultPrintFileName(in), out) << in.value_or("none").toStdString();
  EXPECT_EQ(processActionText(ProcessAction::saveAndUpload), "ProcessAction.saveAndUpload");
}

}  // namespace
}  // namespace kv::test
