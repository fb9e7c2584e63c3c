/*
 * Runs the complete start-up against fake plugins, a temporary folder and hooks for the engine,
 * the printer model and the owner icon. A test prepares preferences, hooks or a fault in the
 * fixture, calls start(), and then compares the registered stores, the finished steps, the log and
 * the page shown. Start-up continues on the event loop, so most tests drain the events before they
 * look at the outcome. Faults have to be in place before start(), because run() does the early
 * steps at once.
 */
#include "support/fakes.h"

#include "foundation/app_settings.h"
#include "printing/app_state.h"
#include "foundation/crash_handlers.h"
#include "foundation/file_dialog_folder.h"
#include "foundation/folder_chooser.h"
#include "foundation/licenses.h"
#include "foundation/log.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "shell/startup.h"
#include "prepare/page/file_picker.h"
#include "prepare/store/prepare_state.h"
#include "printer/printer_model.h"
#include "printing/print_options_model.h"
#include "settings/cloud/artifact_service.h"
#include "settings/editor/printer_settings_editor.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTextEdit>
#include <QThread>
#include <QWidget>

namespace kv::test {
namespace {

// Holds one start-up with a locator, navigator and licence registry of its own, so several
// fixtures can follow each other within one test without resetting the global locator.
struct StartupFixture {
  QStringList console;  // outlives the stores, which print while they go
  QTemporaryDir dir;
  // Initialised from `dir`, so it has to stay below it: members are set up in the order of their
  // declaration.
  QString assets = kv::test::makeAssets(dir.path());
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  std::shared_ptr<kv::test::FakeDirectoryLocator> directories =
      std::make_shared<kv::test::FakeDirectoryLocator>(dir.path());
  kv::platform::PluginRegistry plugins;
  kv::ServiceLocator locator;
  kv::RootNavigator navigator;
  kv::LicenseRegistry licenses;
  QWidget view;
  // Gets the `useMock` flag of each request for a printer model, which shows both the choice made
  // and how often it was made.
  std::vector<bool> printerChoices;
  // Both hooks are copied into the options by start(); assigning them afterwards has no effect on
  // the run.
  std::function<void(QObject*, kv::Native::InitDone)> initEngine;
  std::function<void(kv::AppSettings&)> fetchOwnerIcon;
  // Declared last and therefore destroyed first, while the view, locator, navigator and plugins
  // its options point to still exist.
  std::unique_ptr<kv::Startup> startup;

  StartupFixture() {
    // Each fake is registered under the class name of the plugin it replaces. `directories` and
    // `prefs` are kept as members as well, so tests can change them before the run and read them
    // after it.
    plugins.add(kv::platform::DeviceInfo::kClassName, std::make_shared<kv::test::FakeDeviceInfo>());
    plugins.add(kv::platform::DirectoryLocator::kClassName, directories);
    plugins.add(kv::platform::PreferenceStore::kClassName, prefs);
  }

  // The options carry pointers to the fixture's members, not copies of them. The returned
  // reference is valid as long as `startup` holds the object.
  kv::Startup& start() {
    kv::StartupOptions options;
    options.plugins = &plugins;
    options.view = &view;
    options.locator = &locator;
    options.navigator = &navigator;
    options.licenses = &licenses;
    options.assetRoot = assets;
    // Appears again in the settings' appVersion() and in the logged start line, "Started ozu
    // version: 3.0.1+7".
    options.appVersion = "3.0.1+7";
    options.console = [this](const QString& line) { console << line; };
    options.errorConsole = [this](const QString& line) { console << line; };
    // Neither first-start dialog is created, so none can cover the view. The return type is
    // spelled out because a bare nullptr would not be deduced as a dialog pointer.
    const auto noDialog = [](kv::AppSettings&, QWidget*) -> QDialog* { return nullptr; };
    options.firstStartDialogs = kv::FirstStartDialogs{noDialog, noDialog};
    options.createPrinterModel = [this](bool useMock) {
      printerChoices.push_back(useMock);
      return std::make_unique<kv::DisconnectedPrinterModel>();
    };
    options.initEngine = initEngine;
    options.fetchOwnerIcon = fetchOwnerIcon;
    // Stored before run(), so a test can still ask for failed(), failure() and steps() when the
    // run stops halfway.
    startup = std::make_unique<kv::Startup>(std::move(options));
    startup->run();
    return *startup;
  }

  // Gives an empty text when no error page exists, so a comparison fails with a readable message
  // instead of following a null pointer.
  QString shownError() const {
    auto* text = view.findChild<QTextEdit*>("startupError");
    return text ? text->toPlainText() : QString();
  }
};

}  // namespace

TEST(Startup, RegistersTheStoresInOrderAndShowsTheRootAppAfterTheEngine) {
  StartupFixture f;
  kv::Native::InitDone engineDone;
  // Keeps the engine's callback without calling it. Start-up stands still at this step until the
  // test lets it go on.
  f.initEngine = [&](QObject*, kv::Native::InitDone done) { engineDone = std::move(done); };
  kv::Startup& startup = f.start();

  // Start-up does not block: it waits for the engine on the event loop.
  EXPECT_FALSE(startup.finished());
  ASSERT_TRUE(engineDone);
  // The order is part of the contract: stores registered later may look up earlier ones. The full
  // list is already there while the engine is pending.
  EXPECT_EQ(f.locator.registrationOrder(),
            (QStringList{"LogStore", "AppSettings", "QNetworkAccessManager", "PrinterSettingsEditor",
                         "ImmediateAdjustmentControls", "ArtifactService", "FirmwareArtifactSource",
                         "AppUpdateController", "UpdateFileReader", "PrinterModel", "PrintOptionsModel", "AppState",
                         "PrintFileSelection", "PrintStepPages", "HomeActions", "PrepareState", "ICCProfiles"}));
  // The navigator gets its context from the root app, which does not exist before the engine is
  // ready.
  EXPECT_FALSE(f.navigator.hasContext());
  // An empty optional means that there was no error. The rest of start-up runs inside this call,
  // which is why no events are drained before the checks.
  engineDone(std::nullopt);

  EXPECT_TRUE(startup.finished());
  EXPECT_FALSE(startup.failed());
  // Steps and registrations are different lists: "toolkit" or "onCrash" register no store, and
  // "ICCProfiles" is registered without being a step of its own.
  EXPECT_EQ(startup.steps(),
            (QStringList{"toolkit", "LogStore", "rootLevel", "onLogRecord", "onCrash", "onAsyncCrash", "AppSettings",
                         "PrinterSettingsEditor", "PrinterModel", "PrintOptionsModel", "AppState", "PrepareState",
                         "registerFontLicense", "Native.init", "RootApp"}));
  ASSERT_NE(startup.rootWidget(), nullptr);
  EXPECT_EQ(f.navigator.context(), startup.rootWidget());
  // First start: the simulated printer.
  EXPECT_EQ(f.printerChoices, std::vector<bool>{true});
  EXPECT_EQ(f.locator.get<kv::AppSettings>().appVersion(), "3.0.1+7");
  EXPECT_FALSE(f.locator.get<kv::PrintOptionsModel>().hasSelectedFile());
  EXPECT_FALSE(f.locator.get<kv::AppState>().printProgressShown());
  EXPECT_TRUE(f.locator.get<kv::PrepareState>().lockAspect());
  EXPECT_FALSE(f.locator.get<kv::PrinterSettingsEditor>().hasUnsavedChanges());
  // Asking for a type that was not registered throws; the caller does not get a null reference to
  // find out about later.
  EXPECT_THROW(f.locator.get<QObject>(), std::logic_error);
}

TEST(Startup, TheRunsOneNetworkAccessIsTheServicesOwnOnTheStartUpThread) {
  StartupFixture f;
  f.start();
  auto& network = f.locator.get<QNetworkAccessManager>();
  // Compares addresses: the service must use the registered object itself, not a second one of the
  // same type.
  EXPECT_EQ(&f.locator.get<kv::ArtifactService>().network(), &network);
  EXPECT_EQ(network.thread(), QThread::currentThread());
}

TEST(Startup, EveryNamedLoggerReachesTheStoreAndTheConsole) {
  StartupFixture f;
  f.start();
  kv::test::drainEvents();
  ASSERT_TRUE(f.startup->finished());
  auto& log = f.locator.get<kv::LogStore>();
  // The finest level is used on purpose: if this message gets through, the root level holds back
  // nothing coarser either.
  kv::Logger("probe").finest("very fine detail");
  const QStringList messages = kv::test::messagesOf(log, "probe");
  EXPECT_EQ(messages, QStringList{"very fine detail"});
  EXPECT_EQ(kv::test::messagesOf(log, "loadSettings"), QStringList{"Started ozu version: 3.0.1+7"});
  bool printed = false;
  for (const QString& line : f.console) {
    // A console line starts with the logger's name and level and ends with the message. What
    // stands between them is left open, so the pattern does not depend on it.
    printed = printed || (line.startsWith("probe(FINEST): ") && line.endsWith(": very fine detail"));
  }
  EXPECT_TRUE(printed) << f.console.join('\n').toStdString();
  // Gives pending writes their turn before the log file is read.
  kv::test::drainEvents();
  const QString file = kv::test::readFile(f.directories->documentsDirectory() + "/ozu.log");
  EXPECT_TRUE(file.contains("loadSettings(INFO): ")) << file.toStdString();
  EXPECT_TRUE(file.contains(": very fine detail\n"));
}

TEST(Startup, TheStoredPrinterChoiceHoldsForTheRun) {
  StartupFixture f;
  // Without a stored value the simulated printer is chosen, so false is the value that proves the
  // preference was read.
  f.prefs->values["usePrinterMock"] = false;
  f.start();
  EXPECT_EQ(f.printerChoices, std::vector<bool>{false});
}

TEST(Startup, TheFontLicenceIsReadOnlyWhenAskedFor) {
  StartupFixture f;
  f.start();
  kv::test::drainEvents();
  // Start-up adds one source to the registry; the licence text itself comes from collect().
  ASSERT_EQ(f.licenses.sourceCount(), 1u);
  const auto entries = f.licenses.collect();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].packages, QStringList{"Barlow"});
  EXPECT_EQ(entries[0].text, "SIL OPEN FONT LICENSE\nVersion 1.1\n");
}

TEST(Startup, AFailingStepStopsStartUpLogsItAndShowsItsError) {
  // One way to make start-up fail: `breakIt` changes a fresh fixture before the run, `errorPart`
  // has to appear both on the page and in the log, and `registered` lists the stores that were
  // reached before the stop.
  struct Case {
    const char* name;
    std::function<void(StartupFixture&)> breakIt;
    const char* errorPart;
    QStringList registered;
  } cases[] = {
      {"missing profile asset",
       [](StartupFixture& f) { QDir(f.assets + "/iccs").removeRecursively(); },
       "assets/iccs/rgb/sRGB.icc",
       {"LogStore"}},
      {"unwritable documents",
       [](StartupFixture& f) {
         // A plain file stands where a parent folder is needed, so "/blocker/korVane" cannot be
         // created below it. The settings fail while loading, before they are registered, which
         // leaves LogStore alone in the list.
         kv::test::writeFile(f.dir.path() + "/blocker", "x");
         f.directories->documents = f.dir.path() + "/blocker/korVane";
       },
       "/blocker/korVane",
       {"LogStore"}},
      {"engine init",
       [](StartupFixture& f) {
         // The engine comes after the stores, so this failure leaves all of them registered and
         // only the root app missing.
         f.initEngine = [](QObject*, kv::Native::InitDone done) { done(QString("no engine library")); };
       },
       "no engine library",
       {"LogStore", "AppSettings", "QNetworkAccessManager", "PrinterSettingsEditor", "ImmediateAdjustmentControls",
        "ArtifactService", "FirmwareArtifactSource", "AppUpdateController", "UpdateFileReader", "PrinterModel",
        "PrintOptionsModel", "AppState", "PrintFileSelection", "PrintStepPages", "HomeActions", "PrepareState",
        "ICCProfiles"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartupFixture f;
    c.breakIt(f);
    kv::Startup& startup = f.start();
    kv::test::drainEvents();
    EXPECT_TRUE(startup.failed());
    EXPECT_FALSE(startup.steps().contains("RootApp"));
    EXPECT_FALSE(f.navigator.hasContext());
    EXPECT_EQ(f.locator.registrationOrder(), c.registered);
    EXPECT_TRUE(f.shownError().contains(c.errorPart)) << f.shownError().toStdString();
    // Exactly one entry: the failure is logged once, even though it is also shown on the page.
    const QStringList crashes = kv::test::messagesOf(f.locator.get<kv::LogStore>(), "asyncCrash");
    ASSERT_EQ(crashes.size(), 1);
    EXPECT_TRUE(crashes[0].contains(c.errorPart)) << crashes[0].toStdString();
  }
}

// The settings load logs the start line, schedules the first-start dialogs and starts the owner
// icon's request before it installs the profiles; a failing install stops start-up after them.
TEST(Startup, TheLoadLogsSchedulesAndFetchesBeforeItInstallsTheProfiles) {
  for (const bool assetsMissing : {false, true}) {
    SCOPED_TRACE(assetsMissing ? "assets missing" : "first start");
    StartupFixture f;
    f.initEngine = [](QObject*, kv::Native::InitDone done) { done(std::nullopt); };
    // The hook below reports this id, which shows that the stored settings were already loaded
    // when the request began.
    f.prefs->values["customerID"] = QString("owner-5");
    // The fixture's constructor has made the assets by now; they are removed before start() comes
    // to install them.
    if (assetsMissing) QDir(f.assets + "/iccs").removeRecursively();
    QStringList fetches;
    f.fetchOwnerIcon = [&](kv::AppSettings& s) {
      // Looks at the state at the moment of the request. Checked after the run, the profile would
      // exist in the good case and the order could no longer be told.
      const bool installed = QFileInfo::exists(f.directories->documentsDirectory() + "/rgb/sRGB.icc");
      fetches << s.customerID().value_or("none") + (installed ? ", installed" : ", not installed") +
                     (f.navigator.turnsPending() ? ", dialogs scheduled" : ", no dialogs");
    };
    kv::Startup& startup = f.start();
    kv::test::drainEvents();
    EXPECT_EQ(startup.failed(), assetsMissing) << startup.failure().toStdString();
    // The same single entry is expected in both runs: the request is made once, and a later
    // failure of the install does not change what came before it.
    EXPECT_EQ(fetches, QStringList{"owner-5, not installed, dialogs scheduled"});
    const kv::LogStore& log = f.locator.get<kv::LogStore>();
    EXPECT_EQ(kv::test::messagesOf(log, "loadSettings"), QStringList{"Started ozu version: 3.0.1+7"});
    if (assetsMissing) {
      ASSERT_EQ(kv::test::messagesOf(log, "asyncCrash").size(), 1);
      EXPECT_TRUE(f.navigator.turnsPending());  // scheduled before the install failed
    }
  }
}

TEST(Startup, AFailedStepShowsItsWholeMessageWithThePathAndLogsTheSameLine) {
  {
    // The folder cannot be made: the page names it.
    StartupFixture f;
    // Fixes the page's language to English, the language of the log, so that both texts can be
    // compared.
    f.prefs->values["locale"] = "en";
    kv::test::writeFile(f.dir.path() + "/blocker", "x");
    f.directories->documents = f.dir.path() + "/blocker/korVane";
    f.start();
    kv::test::drainEvents();
    EXPECT_TRUE(f.shownError().startsWith("Cannot create the folder " + f.dir.path() + "/blocker/korVane"))
        << f.shownError().toStdString();
  }
  // Where the log file can be written, it holds the line the page shows in English.
  StartupFixture f;
  f.prefs->values["locale"] = "en";
  QDir(f.assets + "/iccs").removeRecursively();
  f.start();
  kv::test::drainEvents();
  const QString shown = f.shownError();
  // Also protects the search below: every line ends with an empty text, so an empty page would
  // pass as logged.
  ASSERT_FALSE(shown.isEmpty());
  const QString file = kv::test::readFile(f.directories->documentsDirectory() + "/ozu.log");
  bool logged = false;
  for (const QString& line : file.split('\n')) {
    // The line must end with the complete text of the page; a shortened message in the log would
    // not match.
    logged = logged || (line.startsWith("asyncCrash(SEVERE): ") && line.endsWith(shown));
  }
  EXPECT_TRUE(logged) << shown.toStdString() << "\n" << file.toStdString();
}

// The page speaks the language the application would have spoken: the stored one, else the
// platform's; the log keeps the English line.
TEST(Startup, TheFailurePageSpeaksTheUsersLanguage) {
  // One preference, the title and the error text it should lead to. The last case stores the same
  // "fr" as bytes and must give the German page, as if nothing were stored.
  struct Case {
    const char* stored;  // empty: none, the platform's de_AT
    const char* title;
    const char* folderText;      // with %1 for the folder
    bool storedAsBytes = false;  // not a text: the settings read no language, nor does the page
  } cases[] = {
      {"", "korVane konnte nicht gestartet werden.", "Der Ordner %1 kann nicht erstellt werden"},
      {"fr", "korVane n'a pas pu démarrer.", "Impossible de créer le dossier %1"},
      {"en", "korVane could not start.", "Cannot create the folder %1"},
      {"fr", "korVane konnte nicht gestartet werden.", "Der Ordner %1 kann nicht erstellt werden", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.storedAsBytes ? " (bytes)" : ""));
    StartupFixture f;
    // An empty entry stores nothing at all, which is different from storing an empty language.
    if (*c.stored) {
      f.prefs->values["locale"] =
          c.storedAsBytes ? QVariant(QByteArray(c.stored)) : QVariant(QString::fromUtf8(c.stored));
    }
    kv::test::writeFile(f.dir.path() + "/blocker", "x");
    f.directories->documents = f.dir.path() + "/blocker/korVane";
    f.start();
    kv::test::drainEvents();
    ASSERT_TRUE(f.startup->failed());
    auto* page = f.view.findChild<QWidget*>("startupFailure");
    ASSERT_NE(page, nullptr);
    auto* title = page->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
    // The first profile's folder inside the documents folder.
    const QString folder = f.dir.path() + "/blocker/korVane/rgb";
    EXPECT_EQ(f.shownError(), QString::fromUtf8(c.folderText).arg(folder)) << f.shownError().toStdString();
    const QStringList crashes = kv::test::messagesOf(f.locator.get<kv::LogStore>(), "asyncCrash");
    ASSERT_EQ(crashes.size(), 1);
    // Compared with the English wording in all cases, also where the page is German or French.
    EXPECT_TRUE(crashes[0].startsWith("Cannot create the folder " + folder)) << crashes[0].toStdString();
  }
}

// The application's file dialogs open in the user's Documents folder, then in the folder last used.
TEST(Startup, FileDialogsOpenInTheDocumentsFolderThenInTheLastOne) {
  // The remembered folder is shared by the whole process. It is cleared here and again at the end,
  // so neither an earlier test nor this one influences another.
  kv::resetFileDialogFoldersForTesting();
  StartupFixture f;
  f.initEngine = [](QObject*, kv::Native::InitDone done) { done(std::nullopt); };
  f.start();
  kv::test::drainEvents();
  ASSERT_TRUE(f.startup->finished());
  ASSERT_FALSE(f.startup->failed()) << f.startup->failure().toStdString();
  const QString documents = f.dir.path() + "/Documents";
  QWidget context;
  kv::DialogFilePicker picker;
  // Runs the given call and then looks for a visible file dialog among the top-level windows. This
  // works because the pickers return while their dialog is still open and report through a
  // callback.
  const auto openDialog = [&](auto open) {
    open();
    QFileDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
    }
    return dialog;
  };
  // Declared outside the callback, which fills it in after openFile() has returned.
  std::optional<QString> picked;
  QFileDialog* dialog =
      openDialog([&] { picker.openFile(&context, {"png"}, [&](const std::optional<QString>& p) { picked = p; }); });
  ASSERT_NE(dialog, nullptr);
  // Canonical paths are compared because a temporary folder may be reached through a symbolic
  // link, and the same folder would then have two spellings.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
  // A file taken from another folder: the next dialog opens there.
  const QString elsewhere = f.dir.path() + "/pictures";
  // The file has to exist, since an open dialog picks from what is there.
  kv::test::writeFile(elsewhere + "/wall.png", "x");
  dialog->selectFile(elsewhere + "/wall.png");
  static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the file
  kv::test::drainEvents();
  ASSERT_TRUE(picked.has_value());
  // Another kind of dialog from the same picker: the folder of the opened file carries over to
  // saving.
  dialog = openDialog([&] { picker.saveFile(&context, "wall.korVane", "korVane", [](const auto&) {}); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(elsewhere).canonicalPath());
  // Closed before the next one opens; otherwise openDialog() could find this dialog again.
  dialog->reject();
  kv::test::drainEvents();
  // A folder that is gone: back to Documents.
  QDir(elsewhere).removeRecursively();
  // The folder chooser is a separate class but follows the same rule, with the user's documents
  // folder as the way out when the remembered one no longer exists.
  kv::DialogFolderChooser folders;
  dialog = openDialog([&] { folders.chooseFolder(&context, [](const auto&) {}); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
  dialog->reject();
  kv::test::drainEvents();
  kv::resetFileDialogFoldersForTesting();
}

TEST(Startup, ExceptionsEscapingEventsReachTheCrashLog) {
  StartupFixture f;
  f.start();
  kv::test::drainEvents();
  QObject receiver;
  // Queued, so the exception is thrown while the event is delivered in drainEvents() and not here
  // in the test's own call.
  QMetaObject::invokeMethod(
      &receiver, [] { throw std::runtime_error("gesture handler failed"); }, Qt::QueuedConnection);
  kv::test::drainEvents();
  // Exceptions from events are logged under "crash", whereas a failed start-up step is logged
  // under "asyncCrash".
  EXPECT_TRUE(kv::test::messagesOf(f.locator.get<kv::LogStore>(), "crash").contains("gesture handler failed"));
  // Destroying the start-up object takes its crash handlers away again, so nothing stays installed
  // that would report to this fixture's log store.
  f.startup.reset();
  EXPECT_EQ(kv::installedCrashHandlers(), nullptr);
}

}  // namespace kv::test
