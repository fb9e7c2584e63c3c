// A print tried as a new user would, against the fake printer on loopback: select a file, open
// the print step, press print, confirm; the progress page follows the simulated job swath by
// swath, the user pauses and stops it, and goes back to the file selection. The simulated
// printer's time is moved by hand; the link runs in real time.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/ui_time.h"
#include "foundation/units.h"
#include "foundation/widgets/paged_view.h"
#include "printer/simulation/core/demo_data.h"
#include "printer/simulation/core/scheduler.h"
#include "printing/home/home_actions.h"
#include "printing/home/print_step_switcher.h"
#include "printing/main_page.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"
#include "printing/progress/print_progress_page.h"
#include "printing/progress/running_job_card.h"
#include "support/fakes.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Runs one print job through the main page, the start dialog and the progress page, with a network
// model linked to a fake printer. The printer starts first because its ports are known only then;
// the model, the stores and the page are built on top of it in that order. A click travels from
// the page through the model to the printer, and the printer's answer updates the model and then
// the page. The job moves only when the test advances the simulated clock, while messages need
// real time, so the test waits for the model and flushes pending refreshes before it reads texts
// that have changed.
constexpr int kWait = 30000;

TEST(PrintProgressE2e, APrintRunsIsFollowedPausedStoppedAndLeftForTheFiles) {
  kv::sim::ManualScheduler printerClock;
  kvfake::FakePrinter::Options fakeOptions;
  fakeOptions.address = QHostAddress(QStringLiteral("127.0.0.124"));
  // Port 0 lets the system choose a free port. The chosen ones are read back from the printer for
  // the model's options, which works only after start() has succeeded.
  fakeOptions.webSocketPort = 0;
  fakeOptions.udpPort = 0;
  fakeOptions.scheduler = &printerClock;
  kvfake::FakePrinter printer(fakeOptions);
  QString error;
  ASSERT_TRUE(printer.start(&error)) << error.toStdString();
  printerClock.runDue();
  printer.deviceInformation = kv::sim::demoDeviceInformation();
  printer.setFirmwareVersion(QStringLiteral("2.1.21"));
  // Ready to print: initialized, wall-distance control on, inks at their set temperature.
  kv::sim::PrinterState ready = printer.simulation().state();
  // The operation state is kept both beside the device state and inside it, so both are set to
  // idle; setting one alone would leave the two contradicting each other.
  ready.opState = k5::IDLE;
  ready.deviceState.set_opstate(k5::IDLE);
  ready.driveParams.set_autodistctrlsetting(true);
  *ready.settings.mutable_inktemperature() = ready.deviceState.inktemperature();
  // The edited copy goes back as a whole, before the model exists, so the first state the model
  // receives is already ready to print.
  printer.simulation().setState(ready);

  kv::test::PrinterEnvironment env;
  env.settings.setPrinterUrl(fakeOptions.address.toString());
  kv::NetworkPrinterModel::Options o;
  o.webSocketPort = printer.webSocketPort();
  o.udpPort = printer.udpPort();
  o.httpPort = printer.httpPort();
  o.services = env.services();
  o.startFirmwarePoll = false;
  o.timing.checkInterval = std::chrono::milliseconds(100);
  kv::NetworkPrinterModel model(o);
  kv::followPrintStarts(model, env.appState);
  // The link being up is not enough: the firmware version and the file list come in messages of
  // their own, and the rest of the test needs both. The version waited for is the one given to the
  // printer above.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model.connected() && model.isFirmwareAtLeast("2.1.21") && model.filesystem().has_value(); }, kWait));

  auto prefs = std::make_shared<kv::test::FakePreferenceStore>();
  auto options = kv::loadPrintOptions(prefs);
  // Nothing advances this clock, and the wall clock below is fixed too, so the elapsed time
  // checked later can only grow with the printer's job.
  kv::ManualUiTime time;
  kv::PrinterStores printerStores;
  printerStores.printer = &model;
  printerStores.settings = &env.settings;
  printerStores.time = &time;
  printerStores.navigator = &env.navigator;
  printerStores.wallClockSeconds = [] { return qint64{1700000000}; };
  kv::PrintStartStores startServices;
  startServices.options = options.get();
  startServices.printer = &model;
  startServices.appState = &env.appState;
  startServices.navigator = &env.navigator;
  kv::HomeActions actions;
  actions.openPrintStart = [&](QWidget* context) -> QDialog* {
    return kv::openPrintStartDialog(context, startServices);
  };
  kv::PrintStepPages pages;
  pages.options = kv::makePlaceholderBox;
  pages.progress = [&](QWidget* parent) -> QWidget* {
    return new kv::PrintProgressPage({printerStores, options.get(), &env.appState}, parent);
  };
  // Stays null until the step body is built by the factory below, which fills it in by reference;
  // it is checked for null before its first use.
  kv::PrintStepSwitcher* switcher = nullptr;
  env.appState.setStepBody(kv::kPrintStepIndex, [&](QWidget* parent) {
    switcher = new kv::PrintStepSwitcher({&env.appState, &pages}, parent);
    return switcher;
  });
  // The screen is the parent, but the page also uses the model, the options and the stores
  // declared after env. Those are destroyed before env and its screen, which is why the test
  // deletes the page itself at the end.
  auto* page = new kv::MainPage(
      {&env.appState, &model, options.get(), &env.settings, &actions, &env.navigator, nullptr}, env.screen.get());
  env.screen->resize(1280, 800);
  page->resize(1280, 800);
  env.screen->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return env.appState.currentIndex() == 0; }, kWait));

  // The file chosen, to the print step, and print.
  options->setSelectedFile(QStringLiteral("fox"));
  env.appState.goToPage(kv::kPrintStepIndex);
  ASSERT_TRUE(QTest::qWaitFor([&] { return env.appState.currentIndex() == kv::kPrintStepIndex; }, kWait));
  ASSERT_EQ(page->floatingButton(), kv::FloatingButton::print);
  QTest::mouseClick(qobject_cast<QAbstractButton*>(page->floatingButtonWidget()), Qt::LeftButton);
  QDialog* start = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The dialog is found by visibility and object name, as the click on the floating button
        // does not hand it back.
        for (QDialog* d : env.dialogs()) {
          if (d->isVisible() && d->objectName() == "printStartDialog") start = d;
        }
        return start != nullptr;
      },
      kWait));
  QTest::mouseClick(start->findChild<QPushButton*>("startButton"), Qt::LeftButton);

  // The printer creates the job and starts it: the print step shows its progress.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.printUpdate().printstate() == k5::printjob::PRINTING; }, kWait));
  ASSERT_NE(switcher, nullptr);
  // The model can report printing before the step has changed over. Waiting for the end of the
  // switch as well makes the page pointer and its visibility dependable.
  ASSERT_TRUE(QTest::qWaitFor([&] { return switcher->showsProgress() && !switcher->isSwitching(); }, kWait));
  auto* progress = qobject_cast<kv::PrintProgressPage*>(switcher->progressPage());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(progress->isVisible());
  const quint32 total = model.printUpdate().printprogress().totalswaths();
  // Three swaths are printed below, so the job needs at least four; with three it would have
  // nothing left to pause or stop.
  ASSERT_GT(total, 3u);
  EXPECT_EQ(progress->statusText(), "Status: Printing");
  EXPECT_EQ(progress->swathText(), QStringLiteral("Swath 0 of %1 (0.0%)").arg(total));
  ASSERT_TRUE(progress->jobCard()->showsCard());
  EXPECT_EQ(progress->jobCard()->fileNameText(), "Fox.korvane");
  ASSERT_NE(progress->actionButton("pauseButton"), nullptr);

  // Swath by swath.
  for (quint32 swath = 1; swath <= 3; ++swath) {
    // One tick prints one swath. The new count still has to cross the link, hence the wait on the
    // model before the page is read.
    printerClock.advance(kv::sim::SimulatedPrinter::kJobTick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.printUpdate().printprogress().currentswath() == swath; }, kWait));
    kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
    EXPECT_EQ(progress->swathText(),
              QStringLiteral("Swath %1 of %2").arg(swath).arg(total) + kv::swathPercentText(swath, total));
    // The swath number doubles as the duration, since each tick also adds one to the elapsed time:
    // after the third swath the text is that of a duration of 3.
    EXPECT_EQ(progress->elapsedText(), kv::formatDuration(swath, env.settings.formatLocale()) + " elapsed");
    // The cast keeps the division from being done in integers, where 3 of 4 swaths would give 0
    // instead of 0.75.
    EXPECT_DOUBLE_EQ(progress->thumbnail()->overlay()->fraction(), static_cast<double>(swath) / total);
  }

  // Pause, then stop.
  QTest::mouseClick(progress->actionButton("pauseButton"), Qt::LeftButton);
  // The wait is on the page's button rather than the model's state, because the next click needs
  // the button itself to exist.
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->actionButton("stopButton") != nullptr; }, kWait));
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  EXPECT_EQ(progress->statusText(), "Status: Paused");
  // The proof comes further down: after the stop the page must still show swath 3, which a tick
  // counted during the pause would have made 4.
  printerClock.advance(kv::sim::SimulatedPrinter::kJobTick);  // paused: no swath
  QTest::mouseClick(progress->actionButton("stopButton"), Qt::LeftButton);
  ASSERT_NE(progress->stopDialog(), nullptr);
  // The first stop button only opens this dialog; the job ends after the confirmation here. A
  // stopped job is reported as DONE, just like a completed one, so the page then says Finished.
  QTest::mouseClick(progress->stopDialog()->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.printUpdate().printstate() == k5::printjob::DONE; }, kWait));
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  EXPECT_EQ(progress->statusText(), "Status: Finished");
  EXPECT_EQ(progress->swathText(), QStringLiteral("Swath 3 of %1").arg(total) + kv::swathPercentText(3, total));
  ASSERT_NE(progress->actionButton("homeXButton"), nullptr);
  ASSERT_NE(progress->actionButton("homeYButton"), nullptr);

  // Home the axes and go back to the files.
  QTest::mouseClick(progress->actionButton("homeXButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return printer.commandsOf(k5::DeviceMessage::kDriveHome).size() == 1; }, kWait));
  EXPECT_EQ(printer.commandsOf(k5::DeviceMessage::kDriveHome)[0].message.drivehome().axis(), k5::control::X);
  QTest::mouseClick(progress->actionButton("backToFilesButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return env.appState.currentIndex() == 0; }, kWait));
  // Counted at the very end, so a second job created anywhere along the way, for instance by the
  // stop or the return to the files, would show up.
  EXPECT_EQ(printer.commandsOf(k5::DeviceMessage::kPrintjobCreate).size(), 1);
  delete page;
}

}  // namespace
}  // namespace kv::test
