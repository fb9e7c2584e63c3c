// The application started as a new user starts it: the host's own platform plug-ins (preference
// file, folders) over a temporary home folder, offscreen, with the simulated printer.
#include "main_window.h"
#include "plugins.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/message_bar.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/network_printer_model.h"
#include "printer/simulation/printer_mock.h"
#include "settings/pages/app_settings_page.h"
#include "support/printer_test_support.h"
#include "support/widget_test_support.h"
#include "shell/root_app.h"
#include "shell/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

constexpr int kWait = 30000;  // a bound for the event loop, never waited out when all is well

// A dialog with a parent is a window of its own and also a child of that parent, so it can turn up
// as a top-level widget and again among the children of another. The contains() checks list it
// once, which the exact comparisons of names depend on.
QList<QDialog*> openDialogs() {
  QList<QDialog*> open;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && !open.contains(d)) open << d;
    for (QDialog* d : top->findChildren<QDialog*>()) {
      if (d->isVisible() && !open.contains(d)) open << d;
    }
  }
  return open;
}

QStringList openDialogNames() {
  QStringList names;
  for (QDialog* d : openDialogs()) names << d->objectName();
  return names;
}

// A file that cannot be opened reads as empty, so a poll may call this before the file exists.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content. The file is closed when the function
// returns, so a start-up that follows reads all the bytes.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

class FirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    serviceLocator().resetForTesting();
    // A long home folder name, so that a path in a message must wrap.
    home = dir.path() + "/home-of-a-user-whose-folder-name-is-long-enough-to-need-more-than-one-line-" +
           QString(60, QLatin1Char('x'));
    ASSERT_TRUE(QDir().mkpath(home));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) saved[name] = qgetenv(name);
    // The standard paths are worked out from these variables at each call, so they must be set
    // before anything asks for a folder. The new configuration folder holds no user folder
    // settings, which makes the documents folder plain "Documents" under the home.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
  }
  void TearDown() override {
    // Whatever is still open or waiting its turn is closed, so that nothing reaches the next test.
    // Without a window (a start-up that failed) the turns that wait cannot run.
    [[maybe_unused]] const bool closed = QTest::qWaitFor(
        [&] {
          for (QDialog* d : openDialogs()) d->reject();
          return openDialogs().isEmpty() && (!navigatorKey().turnsPending() || !navigatorKey().hasContext());
        },
        kWait);
    // The start-up goes before the window, because it was given the window's registry and view
    // controller. Objects marked for later deletion are then deleted at once, while this test's
    // environment variables are still in place.
    startup.reset();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& [name, value] : saved) qputenv(name.c_str(), value);
  }

  QString preferencesPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/preferences.json";
  }
  QString documentsPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/korVane";
  }

  // Builds the window, runs the start-up and returns once it has finished. Without an argument the
  // simulated printer is used. A start-up that failed counts as finished too, so callers must
  // check failed() themselves.
  void start(std::function<std::unique_ptr<PrinterModel>(bool)> printerModel = {}) {
    // The callback looks up window when it runs, not when it is made: until make_unique has
    // returned, window does not hold the new object yet.
    window = std::make_unique<host::MainWindow>(
        [this](host::ViewController* controller) { host::registerGeneratedPlugins(controller, window.get()); });
    window->awakeFromNib();
    StartupOptions options;
    options.plugins = window->viewController()->registry();
    options.view = window->viewController();
    options.console = [](const QString&) {};
    options.errorConsole = [](const QString&) {};
    if (printerModel) {
      options.createPrinterModel = printerModel;
    } else {
      options.createPrinterModel = [this](bool) -> std::unique_ptr<PrinterModel> {
        PrinterMock::Options mock;
        const QString root = home;
        mock.applicationSupportDirectory = [root] { return root + "/support"; };
        // No test here advances this clock, so nothing the simulated printer schedules with a
        // delay comes due and its state cannot disturb a start-up test.
        mock.scheduler = clock;
        mock.console = [](const QString&) {};
        return std::make_unique<PrinterMock>(std::move(mock));
      };
    }
    // Reports completion at once, so the start-up goes on without a real engine.
    options.initEngine = [](QObject*, Native::InitDone done) { done(std::nullopt); };
    options.buildRootApp = [](QWidget* view, RootNavigator& navigator, const RouteTable& routes) -> QWidget* {
      return new RootApp(view, navigator, serviceLocator().get<AppSettings>(), routes);
    };
    startup = std::make_unique<Startup>(std::move(options));
    startup->run();
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup->finished(); }, kWait));
  }

  // Waits until the open dialogs are `expected`, then a little longer: nothing else may join them.
  void expectOpenDialogs(const QStringList& expected) {
    // The result of the wait is not needed: if it times out, the comparison below fails and prints
    // the names that were open instead.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return openDialogNames() == expected; }, kWait);
    QTest::qWait(250);  // well past the 60 ms polls of the start-up steps and the welcome's 10 ms
    EXPECT_EQ(openDialogNames(), expected);
  }

  QDialog* openDialog(const QString& name) {
    for (QDialog* d : openDialogs()) {
      if (d->objectName() == name) return d;
    }
    return nullptr;
  }

  // Deletes the temporary home with everything the application wrote there when the fixture goes.
  QTemporaryDir dir;
  QString home;
  std::map<std::string, QByteArray> saved;
  std::shared_ptr<sim::ManualScheduler> clock = std::make_shared<sim::ManualScheduler>();
  std::unique_ptr<host::MainWindow> window;
  std::unique_ptr<Startup> startup;
};

TEST_F(FirstStart, TheTermsComeAloneThenTheChangelogThenTheWelcome) {
  start();
  ASSERT_FALSE(startup->failed()) << startup->failure().toStdString();
  expectOpenDialogs({"termsAgreementDialog"});
  QDialog* terms = openDialog("termsAgreementDialog");
  ASSERT_NE(terms, nullptr);

  // A click on the main page goes nowhere while the terms are open: the settings button stays shut.
  auto* settingsButton = window->findChild<QAbstractButton*>("settingsButton");
  ASSERT_NE(settingsButton, nullptr);
  ASSERT_TRUE(settingsButton->isVisible());
  RouteStack* routes = rootRouteStack();
  ASSERT_NE(routes, nullptr);
  ASSERT_EQ(routes->topRouteName(), QStringLiteral("/"));
  const QPoint onButton = settingsButton->mapTo(window.get(), settingsButton->rect().center());
  // The click goes to the window and not to the button, so that it is routed like a real one and
  // an open modal dialog can block it. Sent straight to the button, it would arrive in spite of
  // the dialog.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onButton);
  QTest::qWait(50);  // in which the click may open no page
  EXPECT_EQ(routes->topRouteName(), QStringLiteral("/"));
  EXPECT_EQ(openDialogNames(), QStringList{"termsAgreementDialog"});

  auto* accept = terms->findChild<QAbstractButton*>("acceptButton");
  ASSERT_NE(accept, nullptr);
  QTest::mouseClick(accept, Qt::LeftButton);
  // Checked without waiting: the agreement must be stored by the time the click has been handled,
  // before the changelog takes its turn.
  EXPECT_EQ(serviceLocator().get<AppSettings>().agreedToTermsVersion(), 1);
  expectOpenDialogs({"documentDialog"});
  QDialog* changelog = openDialog("documentDialog");
  ASSERT_NE(changelog, nullptr);
  EXPECT_EQ(changelog->windowTitle(), "App Changelog");

  auto* close = changelog->findChild<QAbstractButton*>("closeButton");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  expectOpenDialogs({"tutorialWelcomeDialog"});
}

TEST_F(FirstStart, ACutOffPreferencesFileIsKeptAsideAndTheDefaultsAreUsed) {
  // Settings of an earlier run, then cut off in the middle as a full disk leaves them.
  {
    // The store lives in a block of its own, so it is flushed and gone before the file is read and
    // cut.
    host::JsonPreferenceStore earlier(preferencesPath());
    earlier.setValue("unit", 1);
    earlier.setValue("printerUrl", QStringLiteral("127.0.7.20"));
    earlier.setValue("agreedToTermsVersion", 1);
    earlier.setValue("shownChangelogVersion", QStringLiteral("999.0.0"));
    earlier.setValue("tutorialCompletedVersion", QStringLiteral("1.0.0"));
    ASSERT_TRUE(earlier.flush());
  }
  const QByteArray whole = readBytes(preferencesPath());
  ASSERT_GT(whole.size(), 40);
  // Half of a JSON object lacks its closing brace, so the file cannot be parsed as a whole,
  // although complete entries may still stand in its first half.
  const QByteArray cut = whole.left(whole.size() / 2);
  writeBytes(preferencesPath(), cut);

  start();
  ASSERT_FALSE(startup->failed()) << startup->failure().toStdString();
  const AppSettings& settings = serviceLocator().get<AppSettings>();
  // The values must be the defaults and not remains of the old file: the agreed terms version,
  // stored as 1 above, has to be empty again.
  EXPECT_EQ(settings.unit(), Unit::mm);
  EXPECT_EQ(settings.printerUrl(), "10.23.42.1");
  EXPECT_FALSE(settings.agreedToTermsVersion().has_value());

  // The old file lies beside the new one under a dated name, byte for byte.
  const QStringList kept =
      QDir(QFileInfo(preferencesPath()).absolutePath()).entryList({"preferences.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
  const QString keptPath = QFileInfo(preferencesPath()).absolutePath() + "/" + kept.first();
  EXPECT_EQ(readBytes(keptPath), cut);

  // The terms and the changelog come first (their answers were lost too), then the message bar.
  expectOpenDialogs({"termsAgreementDialog"});
  QTest::mouseClick(openDialog("termsAgreementDialog")->findChild<QAbstractButton*>("acceptButton"), Qt::LeftButton);
  expectOpenDialogs({"documentDialog"});
  // The bar may not have been created yet, so either no bar or a hidden one is right while the
  // changelog is open. The wait below looks it up anew each time for the same reason.
  MessageBar* bar = window->findChild<MessageBar*>();
  EXPECT_TRUE(bar == nullptr || !bar->isShowing());
  openDialog("documentDialog")->reject();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        bar = window->findChild<MessageBar*>();
        return bar != nullptr && bar->isShowing();
      },
      kWait));
  EXPECT_TRUE(bar->message().contains(keptPath)) << bar->message().toStdString();
  EXPECT_TRUE(bar->message().contains("could not be read")) << bar->message().toStdString();

  // The settings of this run are written anew; the kept file is left alone.
  ASSERT_TRUE(window->viewController()->registry()->get<platform::PreferenceStore>()->flush());
  EXPECT_EQ(readBytes(keptPath), cut);
  // A second store on the same path reads what was really written. The terms version is there
  // because it was accepted in this run; the unit is missing because defaults in use are not
  // written out.
  host::JsonPreferenceStore again(preferencesPath());
  EXPECT_FALSE(again.unreadable().has_value());
  EXPECT_EQ(again.value("agreedToTermsVersion")->toInt(), 1);
  EXPECT_FALSE(again.value("unit").has_value());

  // The app log names both files.
  QString log;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        log = QString::fromUtf8(readBytes(documentsPath() + "/ozu.log"));
        return log.contains("loadSettings(WARNING): ");
      },
      kWait))
      << log.toStdString();
  QString warning;
  for (const QString& line : log.split('\n')) {
    if (line.contains("loadSettings(WARNING): ")) warning = line;
  }
  // The space after the path matters. The kept file's name begins with the whole name of the
  // preferences file, so without the space the kept path alone would satisfy this check.
  EXPECT_TRUE(warning.contains(preferencesPath() + " ")) << warning.toStdString();
  EXPECT_TRUE(warning.contains(keptPath)) << warning.toStdString();
}

TEST_F(FirstStart, ARefusedStoredPrinterAddressIsShownRefusedAndNeverReplaced) {
  // Three kinds of invalid address: a numeric one with a dot too many at the end, a name with a
  // space in it, and a name of 300 characters, longer than the 253 a host name may have.
  for (const QString& stored : {QStringLiteral("127.0.0.51."), QStringLiteral("printer one"), QString(300, 'p')}) {
    SCOPED_TRACE(stored.toStdString());
    // Each address needs a start from nothing, so the fixture is taken down and set up by hand
    // within the one test. The home is emptied in between, when the window and the start-up no
    // longer use it. The framework's own TearDown then closes the last round.
    TearDown();
    QDir(home).removeRecursively();
    SetUp();
    // A user's settings as an earlier run left them, with the real printer chosen.
    {
      host::JsonPreferenceStore earlier(preferencesPath());
      earlier.setValue("printerUrl", stored);
      earlier.setValue("usePrinterMock", false);
      earlier.setValue("agreedToTermsVersion", 1);
      // With the terms, changelog and tutorial settled and the profile paths already stored, no
      // dialog opens and the start-up has nothing to add to the file. The byte comparison at the
      // end depends on that.
      earlier.setValue("shownChangelogVersion", QStringLiteral("999.0.0"));
      earlier.setValue("tutorialCompletedVersion", QStringLiteral("999.0.0"));
      earlier.setValue("iccProfilePath.0", documentsPath() + "/rgb/sRGB.icc");
      earlier.setValue("iccProfilePath.1", documentsPath() + "/cmyk/coated_FOGRA39.icc");
      earlier.setValue("iccProfilePath.2", documentsPath() + "/output/K5_600x720_Bi_V1.icc");
      ASSERT_TRUE(earlier.flush());
    }
    const QByteArray before = readBytes(preferencesPath());

    int attempts = 0;
    start([&](bool) -> std::unique_ptr<PrinterModel> {
      NetworkPrinterModel::Options o;
      o.timing.checkInterval = std::chrono::milliseconds(20);
      o.startFirmwarePoll = false;
      o.hostLookup = answeringHostLookup();
      // Counts each attempt to open a link and hands out no channel, so the count shows whether a
      // refused address was ever tried.
      o.channelFactory = [&]() -> std::unique_ptr<PrinterChannel> {
        ++attempts;
        return nullptr;
      };
      return std::make_unique<NetworkPrinterModel>(std::move(o));
    });
    ASSERT_FALSE(startup->failed()) << startup->failure().toStdString();
    ASSERT_EQ(serviceLocator().get<AppSettings>().printerUrl(), stored);

    auto* settingsButton = window->findChild<QAbstractButton*>("settingsButton");
    ASSERT_NE(settingsButton, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs().isEmpty() && settingsButton->isVisible(); }, kWait));
    QTest::mouseClick(settingsButton, Qt::LeftButton);
    AppSettingsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          page = window->findChild<AppSettingsPage*>();
          return page != nullptr && page->isVisible();
        },
        kWait));
    EXPECT_EQ(page->printerAddressField()->text(), stored);
    EXPECT_TRUE(page->printerAddressError()->isVisible());
    EXPECT_EQ(page->printerAddressError()->text(), invalidPrinterAddressMessage(AppLocalizations::of(page)));

    auto* network = dynamic_cast<NetworkPrinterModel*>(&serviceLocator().get<PrinterModel>());
    ASSERT_NE(network, nullptr);
    // Ten link checks, run by hand rather than waited for: none makes an attempt.
    for (int check = 0; check < 10; ++check) {
      network->checkConnection();
      // Lets events queued by a check be handled before the next one, so that an attempt made with
      // a delay of one event loop pass is counted too.
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(network->generation(), 0u);

    ASSERT_TRUE(window->viewController()->registry()->get<platform::PreferenceStore>()->flush());
    // Start-up and window are closed before the comparison, so that anything they write on the way
    // out would show as a change to the file as well.
    startup.reset();
    window.reset();
    EXPECT_EQ(readBytes(preferencesPath()), before);
  }
}

TEST_F(FirstStart, DocumentsBeingAFileShowsTheWholeErrorWithItsPath) {
  // A plain file takes the place of the documents folder, so the application's own folder below it
  // cannot be created.
  writeBytes(home + "/Documents", "not a folder");
  start();
  ASSERT_TRUE(startup->failed());
  auto* error = window->findChild<QWidget*>("startupError");
  ASSERT_NE(error, nullptr);
  const QString shown = error->property("plainText").toString();
  EXPECT_TRUE(shown.contains("Cannot create the folder " + documentsPath())) << shown.toStdString();
  // Wrapped inside the window, every line in view, and selectable.
  ASSERT_TRUE(waitForLayouts(window.get()));
  EXPECT_TRUE(error->isVisible());
  // The widget's rectangle in the coordinates of the view, so that contains() tells whether any
  // part of it is cut off.
  const QRect inView(error->mapTo(window->viewController(), QPoint(0, 0)), error->size());
  EXPECT_TRUE(window->viewController()->rect().contains(inView));
  auto* text = qobject_cast<QTextEdit*>(error);
  ASSERT_NE(text, nullptr);
  // A maximum of 0 means there is nothing to scroll to: the whole text fits in both directions.
  EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(QFontMetrics(text->font()).horizontalAdvance(shown), text->viewport()->width());  // so it wrapped
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  text->selectAll();
  // A selection returns paragraph breaks as a special separator but leaves out the breaks made by
  // wrapping, so the wrapped text must come back exactly as the message was given.
  EXPECT_EQ(text->textCursor().selectedText(), shown);
}

}  // namespace
}  // namespace kv::test
