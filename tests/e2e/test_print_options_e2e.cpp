// The print step against the fake printer on loopback, tried as a new user would: select a stored
// file, swipe onto the print step, set the options on its page, drag the page to start, confirm
// the start dialogs, and see the job arrive at the printer with those options.
#include "fake_printer.h"
#include "support/fakes.h"
#include "support/printer_test_support.h"

#include "foundation/widgets/divided_slider.h"
#include "printing/app_state.h"
#include "printing/home/home_actions.h"
#include "printing/home/print_step_checks.h"
#include "printing/home/print_step_switcher.h"
#include "printing/main_page.h"
#include "printing/options/print_options_page.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

constexpr int kWait = 30000;

TEST(PrintOptionsE2e, OptionsThenTheStartDialogThenTheJobRunsAtThePrinter) {
  PrinterEnvironment env;
  kvfake::FakePrinter printer(kvfake::FakePrinter::Options{QHostAddress(QStringLiteral("127.0.0.124")), 0, 0});
  QString error;
  ASSERT_TRUE(printer.start(&error)) << error.toStdString();
  env.settings.setPrinterUrl(QStringLiteral("127.0.0.124"));
  NetworkPrinterModel::Options o;
  o.webSocketPort = printer.webSocketPort();
  o.udpPort = printer.udpPort();
  o.services = env.services();
  o.startFirmwarePoll = false;
  o.timing.checkInterval = 100ms;
  NetworkPrinterModel model(o);
  env.attach(model);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return model.connected() && model.filesystem() && model.filesystem()->files().contains("snail") &&
               model.driveParams().has_verticalsoftupperlimit();
      },
      kWait));

  // The stores and the print step as the application installs them.
  auto prefs = std::make_shared<FakePreferenceStore>();
  auto options = loadPrintOptions(prefs);
  AppState& appState = env.appState;
  PrintStartStores start;
  start.options = options.get();
  start.printer = &model;
  start.appState = &appState;
  start.navigator = &env.navigator;
  HomeActions actions;
  actions.openPrintStart = [start](QWidget* context) -> QDialog* { return openPrintStartDialog(context, start); };
  PrintStepPages pages;
  pages.options = [&](QWidget* parent) -> QWidget* {
    return new PrintOptionsPage({options.get(), &model, &env.settings, &env.navigator}, parent);
  };
  appState.setStepBody(kPrintStepIndex, [&](QWidget* parent) {
    return new PrintStepSwitcher({&appState, &pages}, parent);
  });
  PrintStepChecksStores checks;
  checks.appState = &appState;
  checks.printer = &model;
  checks.options = options.get();
  checks.navigator = &env.navigator;
  checks.openPrintStart = actions.openPrintStart;
  PrintStepChecks listener(checks);

  QWidget& window = *env.screen;
  window.resize(1000, 800);
  MainPageStores stores{&appState, &model, options.get(), &env.settings, &actions, &env.navigator, nullptr};
  auto* main = new MainPage(stores, &window);
  main->resize(1000, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return appState.currentIndex() == 0; }, kWait));

  // The file from the printer's list (the file list's own click is the preparation's test).
  options->setSelectedFile(QStringLiteral("snail"));
  PagedView* view = main->pagedView();
  const auto swipe = [&](int from, int to) {
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(from, 300));
    QTest::mouseMove(view, QPoint((from + to) / 2, 300));
    QTest::mouseMove(view, QPoint(to, 300));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(to, 300));
  };
  swipe(900, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return appState.currentIndex() == 1; }, kWait));
  swipe(900, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return appState.currentIndex() == 2; }, kWait));

  // The options page shows the file; the user picks upwards printing and 8 passes.
  auto* page = main->findChild<PrintOptionsPage*>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->showsFile());
  QTest::mouseClick(page->directionButton(0), Qt::LeftButton);
  QSlider* passes = page->passesSlider()->slider();
  passes->setFocus();
  QTest::keyClick(passes, Qt::Key_Home);
  for (int i = 0; i < 3; ++i) QTest::keyClick(passes, Qt::Key_Right);
  EXPECT_EQ(options->printPasses(), 8);
  EXPECT_FALSE(options->printBidir());

  // A drag on the settled print step opens the start dialog.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(500, 300));
  QTest::mouseMove(view, QPoint(540, 300));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(540, 300));
  PrintStartDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<PrintStartDialog*>()) != nullptr; }, kWait));
  EXPECT_EQ(dialog->values().passes, 8);
  QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
  // Whatever the fake reports for wall distance and inks, the user goes on.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QDialog* shown = nullptr;
    for (auto* d : window.findChildren<PrintFlowDialog*>()) {
      if (d->isVisible()) shown = d;
    }
    if (auto* off = qobject_cast<DistanceControlOffDialog*>(shown))
      QTest::mouseClick(off->ignoreButton(), Qt::LeftButton);
    if (auto* ink = qobject_cast<InkTemperatureWarningDialog*>(shown)) {
      QTest::mouseClick(ink->ignoreButton(), Qt::LeftButton);
    }
  }
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !printer.commandsOf(k5::DeviceMessage::kPrintjobCreate).isEmpty(); }, kWait));
  const auto job = printer.commandsOf(k5::DeviceMessage::kPrintjobCreate).front().message.printjobcreate();
  EXPECT_EQ(job.fileid(), "snail");
  EXPECT_EQ(job.passcount(), 8u);
  EXPECT_FALSE(job.bidir());
  EXPECT_TRUE(job.startupwards());
  EXPECT_FALSE(job.simulation());
  // The printer runs the job and the print step turns to its progress.
  ASSERT_TRUE(QTest::qWaitFor([&] { return printJobActive(model); }, kWait));
  EXPECT_TRUE(appState.printProgressShown());
  EXPECT_FALSE(main->floatingButtonWidget() && main->floatingButtonWidget()->isVisible());
}

}  // namespace
}  // namespace kv::test
