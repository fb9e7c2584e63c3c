// The control page and the drawn machine against the fake printer on loopback: the page follows
// the printer through its initialization, and a reported move puts the head where the layout of
// the drawing says. The printer's time is virtual; the link runs in real time.
#include "foundation/widgets/focus_ring.h"
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/ui_time.h"
#include "printer/protocol/factories.h"
#include "printer/simulation/core/scheduler.h"
#include "printing/machine/control_page.h"
#include "printing/machine/machine_geometry.h"
#include "printing/machine/machine_view.h"

#include <QPushButton>
#include <QTest>

#include <memory>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

constexpr int kWait = 30000;

class ControlPageAtPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    kvfake::FakePrinter::Options options;
    options.address = QHostAddress(QStringLiteral("127.0.0.93"));
    options.webSocketPort = 0;
    options.udpPort = 0;
    options.scheduler = &clock;
    options.referencedAfter = 400ms;
    printer = std::make_unique<kvfake::FakePrinter>(options);
    QString error;
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    clock.runDue();  // the fake's own connect sequence
    env.settings.setPrinterUrl(options.address.toString());
    kv::NetworkPrinterModel::Options o;
    o.webSocketPort = printer->webSocketPort();
    o.udpPort = printer->udpPort();
    o.services = env.services();
    o.startFirmwarePoll = false;
    o.timing.checkInterval = 100ms;
    model = std::make_unique<kv::NetworkPrinterModel>(o);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->isFirmwareAtLeast("2.1.3"), kWait); }();
    ASSERT_TRUE(model->connected());
    stores.printer = model.get();
    stores.settings = &env.settings;
    stores.time = &time;
    stores.navigator = &env.navigator;
  }

  // Puts the printer into `state` and reports its device state, drive parameters and position.
  // The printer as it is switched on: not yet initialized.
  void reportUninitialized() {
    kv::sim::PrinterState fresh = printer->simulation().state();
    fresh.opState = k5::UNINITIALIZED;
    fresh.deviceState.set_opstate(k5::UNINITIALIZED);
    report(fresh);
  }
  void report(const kv::sim::PrinterState& state) {
    printer->simulation().setState(state);
    k5::DeviceEvent device;
    *device.mutable_devicestate() = state.deviceState;
    device.mutable_devicestate()->set_opstate(state.opState);
    printer->sendEvent(device);
    k5::DeviceEvent params;
    *params.mutable_driveparams() = state.driveParams;
    printer->sendEvent(params);
    k5::DeviceEvent position;
    position.mutable_driveposition()->set_cardistance(state.carDistance);
    position.mutable_driveposition()->set_headdistance(state.headDistance);
    position.mutable_driveposition()->set_verticalposition(state.verticalPosition);
    printer->sendEvent(position);
  }

  kv::sim::ManualScheduler clock;  // outlives the fake
  kv::test::PrinterEnvironment env;
  std::unique_ptr<kvfake::FakePrinter> printer;
  std::unique_ptr<kv::NetworkPrinterModel> model;
  kv::ManualUiTime time;
  kv::PrinterStores stores;
};

TEST_F(ControlPageAtPrinter, FollowsThePrinterThroughItsInitialization) {
  reportUninitialized();
  kv::ControlPage page(stores);
  page.resize(1200, 800);
  page.show();
  // The spinner turns green once the vertical axis is referenced.
  const auto greenSpinner = [&] {
    if (!page.overlayWidget()) return false;
    for (QWidget* w : page.overlayWidget()->findChildren<QWidget*>()) {
      if (w->property("referenced").toBool()) return true;
    }
    return false;
  };
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::initialize, kWait);
  EXPECT_FALSE(page.content()->isEnabled());
  auto* rails = page.overlayWidget()->findChild<QPushButton*>("initRailsButton");
  ASSERT_NE(rails, nullptr);
  QTest::mouseClick(rails, Qt::LeftButton);

  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::initializing, kWait);
  EXPECT_FALSE(page.content()->isEnabled());
  EXPECT_FALSE(greenSpinner());

  clock.advance(400ms);  // the vertical axis is referenced
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::referenced, kWait);
  EXPECT_EQ(model->opState(), k5::INIT_REF_DONE);
  EXPECT_TRUE(greenSpinner());
  EXPECT_FALSE(page.content()->isEnabled());

  clock.advance(600ms);  // the initialization ends
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::none, kWait);
  EXPECT_EQ(model->opState(), k5::IDLE);
  EXPECT_EQ(page.overlayWidget(), nullptr);
  EXPECT_TRUE(page.content()->isEnabled());
  EXPECT_FALSE(page.showsError());
  auto* view = page.findChild<kv::MachineView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  // Initialized on rails: the drawn machine stands on them.
  QTRY_VERIFY_WITH_TIMEOUT(view->geometry().rails.has_value(), kWait);
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kInitializeDevice).size(), 1);
}

// Initialized with the keys: the focus on the initialize button goes on with the overlay and lands
// in the page once it is initialized, where it shows; never on nothing.
TEST_F(ControlPageAtPrinter, TheFocusOfTheInitializeButtonLandsInThePageOnceInitialized) {
  reportUninitialized();
  kv::ControlPage page(stores);
  page.resize(1200, 800);
  page.show();
  page.activateWindow();
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::initialize, kWait);
  auto* rails = page.overlayWidget()->findChild<QPushButton*>("initRailsButton");
  ASSERT_NE(rails, nullptr);
  rails->setFocus(Qt::TabFocusReason);
  page.setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab
  QTRY_VERIFY_WITH_TIMEOUT(rails->hasFocus(), kWait);
  QTest::keyClick(rails, Qt::Key_Space);

  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::initializing, kWait);
  clock.advance(400ms);
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::referenced, kWait);
  clock.advance(600ms);
  QTRY_COMPARE_WITH_TIMEOUT(page.overlay(), kv::ControlPage::Overlay::none, kWait);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(page.isAncestorOf(focus)) << focus->objectName().toStdString();
  EXPECT_TRUE(focus->isVisible());
  EXPECT_TRUE(kv::showsKeyboardFocus(focus));
}

TEST_F(ControlPageAtPrinter, AReportedMovePutsTheHeadWhereTheDrawingsLayoutSays) {
  kv::sim::PrinterState ready = printer->simulation().state();
  ready.opState = k5::IDLE;
  ready.deviceState.set_opstate(k5::IDLE);
  ready.deviceState.set_onrails(false);
  ready.verticalPosition = 1250000;
  ready.headDistance = 32000;
  ready.driveParams.Clear();
  *ready.driveParams.mutable_verticalsoftupperlimit() = kv::protocol::makeNullableInt(3500000);
  report(ready);

  kv::ControlPage page(stores);
  page.resize(1200, 800);
  page.show();
  auto* view = page.findChild<kv::MachineView*>();
  ASSERT_NE(view, nullptr);
  QTRY_COMPARE_WITH_TIMEOUT(model->verticalPosition(), 1250000, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(view->geometry().X, 1265000, kWait);
  const QRectF before = view->geometry().head;

  const auto expectHeadAt = [&](std::int64_t vertical, std::int64_t head) {
    const kv::MachineGeometry& g = view->geometry();
    const kv::MachineInputs in = view->inputs();
    EXPECT_EQ(in.verticalPosition, vertical);
    EXPECT_EQ(in.headDistance, head);
    const kv::MachineGeometry expected = kv::machineGeometry(in, QSizeF(view->drawingRect().size()));
    EXPECT_EQ(g.head, expected.head);
    // The head box: at the head distance across, at X less the height correction up.
    EXPECT_NEAR(g.head.left(), static_cast<double>(head) * g.P, 1e-6);
    EXPECT_NEAR(g.head.top(), kv::kDrawingTop + g.L - (static_cast<double>(vertical + 15000) - g.c) * g.P - g.a, 1e-6);
    // The parts move there and stop.
    QTRY_VERIFY_WITH_TIMEOUT(!view->animating(), kWait);
    EXPECT_EQ(view->shownGeometry().head, g.head);
  };

  // The user steps up half a millimetre; the printer reports the move.
  auto* up = page.findChild<QWidget*>("axisStepPanel_y")->findChild<QAbstractButton*>("step_+0.5mm");
  ASSERT_NE(up, nullptr);
  QTest::mouseClick(up, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(model->verticalPosition(), 1250500, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(view->geometry().X, 1265500, kWait);
  expectHeadAt(1250500, 32000);
  EXPECT_LT(view->geometry().head.top(), before.top());

  // A move the printer makes itself (to a position, or the automatic distance control).
  kv::sim::PrinterState moved = printer->simulation().state();
  moved.verticalPosition = 2400000;
  moved.headDistance = 60000;
  report(moved);
  QTRY_COMPARE_WITH_TIMEOUT(view->geometry().X, 2415000, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(view->inputs().headDistance, 60000, kWait);
  expectHeadAt(2400000, 60000);
  EXPECT_LT(view->geometry().head.top(), before.top() - 50);
  EXPECT_GT(view->geometry().head.left(), before.left());
}

}  // namespace
}  // namespace kv::test
