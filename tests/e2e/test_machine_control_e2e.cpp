// The control page against the fake printer on loopback, tried as a new user would: initialize,
// hold the vertical slider, set the upper limit, enter a wall distance. The controls' own time
// is virtual and moved in 100 ms steps; the link and the printer run in real time.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/ui_time.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/control_page.h"
#include "printing/machine/vertical_limits.h"
#include "printing/machine/wall_distance.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000;

TEST(MachineControlE2e, ANewUserInitializesMovesSetsTheLimitAndTheWallDistance) {
  kv::test::PrinterEnvironment env;
  kvfake::FakePrinter printer(kvfake::FakePrinter::Options{QHostAddress(QStringLiteral("127.0.0.91")), 0, 0});
  QString error;
  ASSERT_TRUE(printer.start(&error)) << error.toStdString();
  env.settings.setPrinterUrl(QStringLiteral("127.0.0.91"));
  kv::NetworkPrinterModel::Options o;
  o.webSocketPort = printer.webSocketPort();
  o.udpPort = printer.udpPort();
  o.services = env.services();
  o.startFirmwarePoll = false;
  // The first link check connects; at its usual 5 s it would race the wait below.
  o.timing.checkInterval = 100ms;
  kv::NetworkPrinterModel model(o);
  [&] { QTRY_VERIFY_WITH_TIMEOUT(model.connected() && model.isFirmwareAtLeast("2.1.3"), kWait); }();
  ASSERT_TRUE(model.connected() && model.isFirmwareAtLeast("2.1.3"));
  // The fake comes up ready; this printer is new: not initialized, no upper limit set.
  kv::sim::PrinterState fresh = printer.simulation().state();
  fresh.opState = k5::UNINITIALIZED;
  fresh.deviceState.set_opstate(k5::UNINITIALIZED);
  fresh.driveParams.clear_verticalsoftupperlimit();
  printer.simulation().setState(fresh);
  k5::DeviceEvent uninitialized;
  *uninitialized.mutable_devicestate() = fresh.deviceState;
  printer.sendEvent(uninitialized);
  k5::DeviceEvent noLimit;
  *noLimit.mutable_driveparams() = fresh.driveParams;
  printer.sendEvent(noLimit);

  kv::ManualUiTime time;
  kv::PrinterStores stores;
  stores.printer = &model;
  stores.settings = &env.settings;
  stores.time = &time;
  stores.navigator = &env.navigator;
  kv::ControlPage page(stores);
  page.resize(1200, 800);
  page.show();

  // Initialize on rails.
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::initialize, kWait);
  auto* rails = page.overlayWidget()->findChild<QPushButton*>("initRailsButton");
  ASSERT_NE(rails, nullptr);
  QTest::mouseClick(rails, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::none, kWait);
  EXPECT_EQ(printer.commandsOf(k5::DeviceMessage::kInitializeDevice).size(), 1);

  // The banner asks for an upper limit; the limit button sets one where the head stands.
  auto* banner = page.findChild<kv::VerticalLimitsPanel*>();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->bannerShown());
  QTest::mouseClick(page.findChild<kv::UpperLimitButton*>(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!banner->bannerShown(), kWait);

  // Hold the vertical slider for three ticks, then let go.
  auto* slider = page.findChild<kv::ContinuousAxisSlider*>("continuousSlider_y");
  ASSERT_NE(slider, nullptr);
  printer.clearRecords();
  const auto verticalDatagrams = [&] {
    QList<double> values;
    for (const auto& d : printer.datagrams()) {
      if (d.message && d.message->has_controlvertical()) values << d.message->controlvertical().value();
    }
    return values;
  };
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->positionOf(0.5).toPoint());
  for (int tick = 1; tick <= 3; ++tick) {
    time.advance(100ms);
    QTRY_COMPARE_WITH_TIMEOUT(verticalDatagrams().size(), tick + 1, kWait);
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->positionOf(0.5).toPoint());
  QTRY_COMPARE_WITH_TIMEOUT(printer.commandsOf(k5::DeviceMessage::kControlVertical).size(), 1, kWait);
  EXPECT_EQ(printer.commandsOf(k5::DeviceMessage::kControlVertical)[0].message.controlvertical().value(), 0.0);
  time.advance(100ms);
  QTRY_COMPARE_WITH_TIMEOUT(verticalDatagrams().size(), 5, kWait);
  EXPECT_EQ(verticalDatagrams().back(), 0.0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(verticalDatagrams()[i], 0.5, 0.02);

  // Enter a wall distance of 30 mm.
  auto* toggle = page.findChild<kv::AutomaticDistanceControlToggle*>();
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle->dialogButton(), Qt::LeftButton);
  QPointer<kv::AutomaticDistanceControlPanel> dialog = env.screen->findChild<kv::AutomaticDistanceControlPanel*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_FALSE(dialog->showsFirmwareNotice());
  dialog->field()->clear();
  QTest::keyClicks(dialog->field(), "30");
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  // The printer switches the control on in real time; the retry that then reads the entry runs
  // in the controls' time.
  QTRY_VERIFY_WITH_TIMEOUT(model.automaticDistanceControl(), kWait);
  time.advance(100ms);
  QTRY_COMPARE_WITH_TIMEOUT(printer.commandsOf(k5::DeviceMessage::kControlDistctrlDist).size(), 1, kWait);
  EXPECT_EQ(printer.commandsOf(k5::DeviceMessage::kControlDistctrlDist)[0].message.controldistctrldist().distance(),
            30000);
  EXPECT_EQ(env.settings.wallDistance(), 30000);
  QTRY_COMPARE_WITH_TIMEOUT(model.headDistance(), 30000, kWait);
}

}  // namespace
}  // namespace kv::test
