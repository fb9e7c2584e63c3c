// The main page's menu and pause button against the fake printer on loopback.
#include "fake_printer.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"
#include "support/widget_test_support.h"

#include "printing/home/home_actions.h"
#include "printing/home/main_top_bar.h"
#include "printing/main_page.h"
#include "printing/print_options_model.h"
#include "foundation/app_settings.h"
#include "foundation/install_context.h"
#include "foundation/route_table.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/button_text.h"
#include "l10n/app_localizations.h"
#include "settings/settings_install.h"
#include "settings/tutorial/coach_mark_overlay.h"
#include "settings/tutorial/tutorial_view.h"

#include <QMenu>
#include <QToolButton>

#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <algorithm>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

constexpr int kWait = 30000;  // upper bound for frames to cross loopback, never waited out when all is well

// Each test calls connect() itself, since the firmware version differs between tests; model,
// printer and bar are null until then. Members are destroyed in reverse order, so the model goes
// before the fake printer it is linked to, and both go before env, whose settings and services the
// model was built with.
class HomeAtPrinter : public ::testing::Test {
 protected:
  void connect(const QString& firmware) {
    // Each call takes a fresh loopback address, so a link left from an earlier printer cannot
    // reach the next one. The eight tests make nine calls, 71 to 79, which stays below the 81
    // where the log download tests begin.
    static int next = 71;
    const QString address = QStringLiteral("127.0.0.%1").arg(next++);
    printer = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    // Set before the model exists, so that no link can report another version first.
    printer->setFirmwareVersion(firmware);
    env.settings.setPrinterUrl(address);
    NetworkPrinterModel::Options o;
    // The first link check is what connects, so a short interval keeps each test from waiting for
    // it.
    o.timing.checkInterval = 100ms;
    o.timing.keepaliveInterval = 20ms;
    o.limits.connectTimeout = 200ms;
    // The ports are read back after start(), so no fixed port number is assumed.
    o.webSocketPort = printer->webSocketPort();
    o.udpPort = printer->udpPort();
    o.services = env.services();
    o.startFirmwarePoll = false;
    model = std::make_unique<NetworkPrinterModel>(o);
    env.attach(*model);
    // A link alone is not enough: the device information and the idle state arrive as later
    // messages, and the tests act on both.
    QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->deviceInformation() && model->opState() == k5::IDLE, kWait);
    bar = new MainTopBar({&env.appState, model.get(), options.get(), &env.settings, &actions, &env.navigator, nullptr},
                         env.screen.get());
    // Connecting sends messages of its own. Dropping them lets a test count only what it causes,
    // such as the exact 13 subscriptions after a refresh.
    printer->clearRecords();
  }
  QList<kvfake::FakePrinter::Command> homes() const { return printer->commandsOf(k5::DeviceMessage::kDriveHome); }

  PrinterEnvironment env;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  // Reads from prefs, which therefore has to be declared above it.
  std::unique_ptr<PrintOptionsModel> options = loadPrintOptions(prefs);
  // The bar keeps a pointer to this object, so a test may still fill in an action after connect()
  // has built the bar.
  HomeActions actions;
  std::unique_ptr<kvfake::FakePrinter> printer;
  std::unique_ptr<NetworkPrinterModel> model;
  // Owned by its parent, the screen; a test may delete it earlier.
  MainTopBar* bar = nullptr;
};

// Tries both sides of the version boundary: 2.1.20 gets one command, for X, and 2.1.21 gets two, X
// first and then Y.
TEST_F(HomeAtPrinter, DriveHomeSendsXAndAtTwoOneTwentyOneAlsoY) {
  for (const char* firmware : {"2.1.20", "2.1.21"}) {
    SCOPED_TRACE(firmware);
    connect(QString::fromLatin1(firmware));
    env.appState.setCurrentIndex(1);
    bar->onMenu(QStringLiteral("driveHome"));
    const bool both = QString::fromLatin1(firmware) == "2.1.21";
    QTRY_COMPARE_WITH_TIMEOUT(homes().size(), qsizetype(both ? 2 : 1), kWait);
    EXPECT_EQ(homes()[0].message.drivehome().axis(), k5::control::X);
    if (both) {
      EXPECT_EQ(homes()[1].message.drivehome().axis(), k5::control::Y);
    }
    // Torn down from the user to the used: the bar points at the model, and the model is linked to
    // the printer. The next round's connect() then builds all three anew.
    delete bar;
    model.reset();
    printer.reset();
  }
}

TEST_F(HomeAtPrinter, RefreshBeepsThenSubscribesToEveryTopic) {
  connect(QStringLiteral("2.1.21"));
  bar->onMenu(QStringLiteral("refresh"));
  QTRY_COMPARE_WITH_TIMEOUT(printer->commandsOf(k5::DeviceMessage::kSubscribe).size(), qsizetype(13), kWait);
  const auto commands = printer->commands();
  ASSERT_FALSE(commands.isEmpty());
  // Keep-alives go out every 20 ms and may be recorded ahead of the beep, so the first command
  // that is not one of them is examined.
  const auto first =
      std::find_if(commands.begin(), commands.end(), [](const auto& c) { return !c.message.has_keepalive(); });
  ASSERT_NE(first, commands.end());
  ASSERT_TRUE(first->message.has_beep());
  EXPECT_EQ(first->message.beep().times(), 1u);
  EXPECT_EQ(first->message.beep().length(), 100u);
  EXPECT_EQ(first->message.beep().gap(), 1u);
}

// Cancels once and confirms once without clearing the records in between, so the single shutdown
// counted at the end covers both clicks.
TEST_F(HomeAtPrinter, ShutdownIsSentOnlyOnConfirm) {
  connect(QStringLiteral("2.1.21"));
  bar->onMenu(QStringLiteral("shutdown"));
  auto dialogs = env.screen->findChildren<QDialog*>(QStringLiteral("shutdownDialog"));
  ASSERT_EQ(dialogs.size(), 1);
  QTest::mouseClick(dialogs[0]->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
  // Runs the deferred deletion of the cancelled dialog; otherwise the search below could find two
  // dialogs of that name.
  flushDeletes();
  bar->onMenu(QStringLiteral("shutdown"));
  dialogs = env.screen->findChildren<QDialog*>(QStringLiteral("shutdownDialog"));
  ASSERT_EQ(dialogs.size(), 1);
  // A keep-alive proves the link carried what was sent before it.
  QTest::mouseClick(dialogs[0]->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(printer->commandsOf(k5::DeviceMessage::kShutdown).size(), qsizetype(1), kWait);
  flushDeletes();
  EXPECT_TRUE(env.screen->findChildren<QDialog*>(QStringLiteral("shutdownDialog")).isEmpty());
}

TEST_F(HomeAtPrinter, AnUpdateEntryChosenAfterTheUpdateFinishedDoesNothing) {
  connect(QStringLiteral("2.1.21"));
  int installs = 0;
  // Replaces the real installation with a counter, so that choosing the entry would show as a
  // number above zero.
  actions.installUpdate = [&](QWidget*, const k5::update::UpdateDetected&) { ++installs; };
  k5::DeviceEvent detected;
  detected.mutable_updatedetected()->set_version("2.1.21");
  printer->sendEvent(detected);
  QTRY_VERIFY_WITH_TIMEOUT(model->pendingUpdate().has_value(), kWait);
  EXPECT_TRUE(bar->menuBadgeShown());
  k5::DeviceEvent finished;
  // Calling the mutable accessor is enough to mark the message as present; it has no field that
  // needs a value here.
  finished.mutable_updatefinished();
  printer->sendEvent(finished);
  QTRY_VERIFY_WITH_TIMEOUT(!model->pendingUpdate().has_value(), kWait);
  for (QDialog* dialog : env.dialogs()) delete dialog;  // the finished notice
  // The entry is passed by its id, as if the menu had been opened while the update was still
  // pending. With nothing pending any more, the install action must not run.
  bar->onMenu(QStringLiteral("update"));
  EXPECT_EQ(installs, 0);
  EXPECT_FALSE(bar->menuBadgeShown());
}

TEST_F(HomeAtPrinter, ThePauseButtonReachesThePrinterAsPause) {
  connect(QStringLiteral("2.1.21"));
  delete bar;
  auto* page = new MainPage(
      {&env.appState, model.get(), options.get(), &env.settings, &actions, &env.navigator, nullptr}, env.screen.get());
  page->resize(1000, 700);
  env.screen->show();
  env.appState.setCurrentIndex(0);
  printer->sendPrintUpdate(k5::printjob::PRINTING);
  // The button follows the state the printer reports, so the wait covers the event's way across
  // the link and into the page.
  QTRY_VERIFY_WITH_TIMEOUT(page->floatingButton() == FloatingButton::pause, kWait);
  QTest::mouseClick(page->floatingButtonWidget(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(printer->commandsOf(k5::DeviceMessage::kPrintjobChange).size(), qsizetype(1), kWait);
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kPrintjobChange)[0].message.printjobchange().command(),
            k5::printjob::PAUSE);
  // The fake runs no job of its own here, so it refuses the pause; once a printer reports the
  // pause, the button goes.
  printer->sendPrintUpdate(k5::printjob::PAUSED);
  QTRY_VERIFY_WITH_TIMEOUT(page->floatingButton() == FloatingButton::none, kWait);
}

TEST_F(HomeAtPrinter, UpdatingSwapsInTheUpdateViewAndBack) {
  connect(QStringLiteral("2.1.21"));
  auto* page = new MainPage(
      {&env.appState, model.get(), options.get(), &env.settings, &actions, &env.navigator, nullptr}, env.screen.get());
  // isVisible() is true only if all the parents are shown as well, so without this both waits
  // below would run out.
  env.screen->show();
  k5::DeviceEvent updating;
  updating.mutable_devicestate()->set_opstate(k5::UPDATING);
  printer->sendEvent(updating);
  QTRY_VERIFY_WITH_TIMEOUT(page->updateView()->isVisible(), kWait);
  EXPECT_FALSE(page->workflow()->isVisible());
  k5::DeviceEvent idle;
  idle.mutable_devicestate()->set_opstate(k5::IDLE);
  printer->sendEvent(idle);
  QTRY_VERIFY_WITH_TIMEOUT(page->workflow()->isVisible(), kWait);
}

// The update entries as the application fills them: chosen by clicks, each opens its dialog.
TEST_F(HomeAtPrinter, EachUpdateEntryOpensItsDialog) {
  connect(QStringLiteral("2.1.21"));
  // The registry of the process, as the menu's own pieces find the printer there.
  ServiceLocator& locator = serviceLocator();
  // Empties the registry of whatever earlier tests left, so that lookups find the instances
  // registered here.
  locator.resetForTesting();
  // Takes the place of the fixture's own actions in this test: the installation below works on the
  // registry, and the new bar is given this same instance.
  HomeActions& installed = locator.registerSingleton<HomeActions>(std::make_unique<HomeActions>());
  locator.registerSingleton<AppSettings>(std::make_unique<AppSettings>());
  RouteTable routes;
  InstallContext context{locator, routes, env.navigator, nullptr, {}};
  installSettingsIntoHome(context);
  // Taken before the model moves into the registry. From there on the fixture's model is null, and
  // the test reaches the printer model through this pointer.
  NetworkPrinterModel* network = model.get();
  locator.registerSingleton<PrinterModel>(std::move(model));
  delete bar;
  bar = new MainTopBar({&env.appState, network, options.get(), &env.settings, &installed, &env.navigator, nullptr},
                       env.screen.get());
  env.screen->show();
  env.appState.setCurrentIndex(1);  // the machine step: its menu holds no preparation tiles
  // A click on the row of the entry of this text.
  auto choose = [&](const QString& text) {
    QTest::mouseClick(bar->menuButton(), Qt::LeftButton);
    // A menu that did not open counts as an entry not found, which fails the caller's assertion.
    auto* menu = bar->findChild<QMenu*>(QStringLiteral("mainMenu"));
    if (menu == nullptr) return false;
    QWidget* entry = nullptr;
    for (QAction* action : menu->actions()) {
      // The row holds its text with the ampersands escaped, so the wanted text is escaped the same
      // way before comparing.
      if (auto* row = qobject_cast<QWidgetAction*>(action); row && row->text() == escapeMnemonics(text)) {
        entry = row->defaultWidget();
      }
    }
    // Worked out before the click and the deletion, after which the entry may be gone.
    const bool found = entry != nullptr;
    if (found) QTest::mouseClick(entry, Qt::LeftButton);
    // Without this the next call could find the old menu under the same name.
    delete menu;
    return found;
  };
  const AppLocalizations& texts = AppLocalizations::of(bar);
  // The entry's id labels the trace and picks the extra steps for the update case; text is what
  // the menu row shows, and dialog is the object name to look for.
  struct Case {
    const char* entry;
    QString text;
    const char* dialog;
  };
  const Case cases[] = {{"downloadUpdate", texts.update_title(), "printerUpdateDialog"},
                        {"update", texts.update_OTA_title(), "installUpdateDialog"}};
  // Handed over directly, because connect() switches the firmware poll off.
  network->setFirmwareUpdateArtifact(UpdateArtifact{QStringLiteral("- fixes"), QStringLiteral("2.1.19+3"),
                                                    QStringLiteral("http://127.0.0.1:1/update.kvupdate")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Only this entry depends on an update the printer itself has announced; the download entry
    // works from the artifact set above.
    if (QString::fromLatin1(c.entry) == "update") {
      k5::DeviceEvent detected;
      detected.mutable_updatedetected()->set_version("2.1.21");
      printer->sendEvent(detected);
      QTRY_VERIFY_WITH_TIMEOUT(network->pendingUpdate().has_value(), kWait);
    }
    ASSERT_TRUE(choose(c.text));
    const auto dialogs = env.screen->findChildren<QDialog*>(QString::fromLatin1(c.dialog));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]->isVisible());
    if (QString::fromLatin1(c.entry) == "update") {
      // Goes one step beyond opening the dialog: its button must send exactly one install command
      // to the printer.
      QTest::mouseClick(dialogs[0]->findChild<QPushButton*>(QStringLiteral("updateButton")), Qt::LeftButton);
      QTRY_COMPARE_WITH_TIMEOUT(printer->commandsOf(k5::DeviceMessage::kInstallUpdate).size(), qsizetype(1), kWait);
    }
    // Clears the screen for the next case, which expects to find one dialog of its own.
    for (QDialog* dialog : env.dialogs()) delete dialog;
    flushDeletes();
  }
  // The bar points at the actions and the model, both owned by the registry, so it goes first. The
  // reset then destroys the model while the fake printer and env still exist.
  delete bar;
  bar = nullptr;
  locator.resetForTesting();
}

// Simulation switched on in the settings, "Later" on the restart: the real printer stays in use,
// and the tutorial neither offers itself nor touches the printer or the chosen file.
TEST_F(HomeAtPrinter, TheTutorialOnTheRealPrinterAfterTheSettingWasFlippedSendsNothing) {
  connect(QStringLiteral("2.1.21"));
  // Gives the tutorial a selection it could disturb; the last line checks that it is still there.
  options->setSelectedFile(QStringLiteral("wall-1"));
  // Flipped after the model was built, so the setting says simulation while the model in use is
  // still the network one.
  env.settings.setUsePrinterMock(true);
  printer->clearRecords();
  auto* view = new TutorialView(env.screen.get(), {.settings = &env.settings,
                                                   .appState = &env.appState,
                                                   .printer = model.get(),
                                                   .printOptions = options.get(),
                                                   .navigator = &env.navigator,
                                                   .schedule = {},
                                                   .simulatedPrinter = {}});
  view->resize(900, 600);
  env.screen->show();
  QTest::qWait(50);  // five times the welcome's delay, in which the welcome may not open
  EXPECT_TRUE(env.screen->findChildren<QDialog*>(QStringLiteral("tutorialWelcomeDialog")).isEmpty());
  // Asks for the tutorial explicitly, which must end in the notice and not in a running overlay.
  scheduleTutorialStart(view->state());
  QTRY_VERIFY_WITH_TIMEOUT(
      !env.screen->findChildren<QDialog*>(QStringLiteral("tutorialSimulationOnlyDialog")).isEmpty(), kWait);
  QDialog* dialog = env.screen->findChildren<QDialog*>(QStringLiteral("tutorialSimulationOnlyDialog"))[0];
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("text"))->text(), "Tutorial is only available in Simulation.");
  EXPECT_EQ(TutorialViewState::runningOverlay(), nullptr);
  QTest::qWait(200);  // in which what the tutorial would have sent, had it sent any, crosses loopback
  // Keep-alives go on every 20 ms, about ten in the wait above, so they are the one kind of
  // command allowed here.
  for (const auto& command : printer->commands()) {
    EXPECT_TRUE(command.message.has_keepalive()) << command.message.ShortDebugString();
  }
  // A lost selection reads as an empty string and fails the comparison, with no access to an empty
  // optional.
  EXPECT_EQ(options->selectedFile().value_or(QString()), "wall-1");
}

}  // namespace
}  // namespace kv::test
