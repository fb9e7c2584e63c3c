// The first-start tutorial over the whole application, as a new user meets it: start-up with the
// simulated printer and the real engine, the welcome question, then the ten coach marks by clicks
// on their highlighted controls, each with its effect in the running app.
#include "simulated_app.h"
#include "support/deadline.h"
#include "support/fakes.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/version.h"
#include "foundation/widgets/dialog_actions.h"
#include "prepare/bridge/native.h"
#include "prepare/page/print_file_list.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"
#include "settings/tutorial/coach_mark_overlay.h"
#include "settings/tutorial/tutorial_view.h"
#include "shell/root_app.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

constexpr int kWait =
    kv::test::kConditionDeadlineMs;  // a bound for the engine and the event loop, never waited out when all is well

QList<QDialog*> openDialogs() {
  QList<QDialog*> open;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QDialog* d : top->findChildren<QDialog*>()) {
      if (d->isVisible()) open << d;
    }
    if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible()) open << d;
  }
  return open;
}

class TutorialInTheApp : public ::testing::Test {
 protected:
  void SetUp() override {
    serviceLocator().resetForTesting();
    // A user who agreed to the terms and saw the changelog, on the simulated printer, at the first start.
    prefs->values["agreedToTermsVersion"] = 1;
    prefs->values["shownChangelogVersion"] = QStringLiteral("999.0.0");
    prefs->values["usePrinterMock"] = true;
    view.resize(1280, 800);
    StartupOptions options = simulatedAppStartup(plugins, view, dir.path(), prefs, clock, printer);
    startup = std::make_unique<Startup>(std::move(options));
    startup->run();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup->finished() || startup->failed(); }, kWait));
    ASSERT_FALSE(startup->failed()) << startup->failure().toStdString();
    advance(static_cast<int>(PrinterMock::kConnectDelay.count()) + 100);
    ASSERT_TRUE(printer->connected());
  }
  void TearDown() override {
    for (QDialog* d : openDialogs()) d->reject();
    advance(0);
    startup.reset();
  }
  void advance(int ms) {
    clock->advance(sim::Milliseconds(ms));
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Waits until the overlay shows step `index` over a visible target, then clicks the hole.
  void clickStep(int index) {
    CoachMarkOverlay* overlay = TutorialViewState::runningOverlay();
    ASSERT_NE(overlay, nullptr) << "step " << index;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          advance(0);
          return overlay->currentStep() == index && overlay->target() && overlay->target()->isVisible();
        },
        kWait))
        << "step " << index << " is at " << overlay->currentStep();
    auto* tile = qobject_cast<PrintFileTile*>(overlay->target());
    lastTile = tile ? tile->fileId() : QString();
    lastInStartDialog = qobject_cast<PrintStartDialog*>(owningDialog(overlay->target())) != nullptr;
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->hole().center());
    advance(0);
  }

  QTemporaryDir dir;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  std::shared_ptr<sim::ManualScheduler> clock = std::make_shared<sim::ManualScheduler>();
  platform::PluginRegistry plugins;
  QWidget view;
  PrinterMock* printer = nullptr;
  std::unique_ptr<Startup> startup;
  // What the last clicked coach mark highlighted: a file tile's id, a control of the start dialog.
  QString lastTile;
  bool lastInStartDialog = false;
};

TEST_F(TutorialInTheApp, TheTenStepsByClicksOverTheRealScreens) {
  AppState& appState = serviceLocator().get<AppState>();
  PrintOptionsModel& options = serviceLocator().get<PrintOptionsModel>();
  // The welcome question comes 10 ms after the main page; "yes" starts the tutorial.
  QDialog* welcome = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        advance(0);
        for (QDialog* d : openDialogs()) {
          if (d->objectName() == "tutorialWelcomeDialog") welcome = d;
        }
        return welcome != nullptr;
      },
      kWait));
  auto* yes = welcome->findChild<QPushButton*>("yesButton");
  ASSERT_NE(yes, nullptr);
  QTest::mouseClick(yes, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        advance(0);
        return TutorialViewState::runningOverlay() != nullptr;
      },
      kWait));

  clickStep(0);  // the side bar's open button: the overlay moves on
  clickStep(1);  // the first file tile of the printer's list: the newest file, "rockeye"
  EXPECT_EQ(lastTile, "rockeye");
  EXPECT_EQ(options.selectedFile(), QString("rockeye"));
  clickStep(2);  // the menu button opens the menu
  const auto menuOpen = [] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == "mainMenu" && top->isVisible()) return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(menuOpen, kWait));
  clickStep(3);  // the menu's "about" entry closes it
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menuOpen(); }, kWait));
  clickStep(4);  // the machine step
  clickStep(5);  // "Rails" of the initialization prompt, on the machine-control page
  EXPECT_EQ(appState.currentIndex(), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        advance(100);
        return printer->opState() == k5::IDLE && printer->deviceState().onrails();
      },
      kWait))
      << "the simulated printer initializes on the rails";
  clickStep(6);  // the print step
  clickStep(7);  // the print button on the print step: the print start dialog
  EXPECT_EQ(appState.currentIndex(), kPrintStepIndex);
  clickStep(8);  // its start button: ends it as "ignore", then the real start
  EXPECT_TRUE(lastInStartDialog);
  // The real start asks about the wall-distance control and the inks as it would without the tutorial.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        advance(50);
        for (QDialog* d : openDialogs()) {
          if (auto* off = qobject_cast<DistanceControlOffDialog*>(d))
            QTest::mouseClick(off->ignoreButton(), Qt::LeftButton);
          if (auto* ink = qobject_cast<InkTemperatureWarningDialog*>(d)) {
            QTest::mouseClick(ink->ignoreButton(), Qt::LeftButton);
          }
        }
        return printer->printUpdate().has_startedas();
      },
      kWait));
  EXPECT_EQ(printer->printUpdate().startedas().fileid(), "rockeye");
  EXPECT_FALSE(printer->printUpdate().startedas().simulation()) << "not a simulation run";
  clickStep(9);  // the settings button
  RouteStack* routes = rootRouteStack();
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(routes->topRouteName(), QString("/settings"));
  EXPECT_EQ(TutorialViewState::runningOverlay(), nullptr) << "the tutorial finished";
  EXPECT_EQ(prefs->values.value("tutorialCompletedVersion").toString(),
            serviceLocator().get<AppSettings>().appVersion());
}

}  // namespace
}  // namespace kv::test
