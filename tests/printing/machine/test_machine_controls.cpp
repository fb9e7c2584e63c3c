// The manual machine controls driven as a user drives them, against the simulated printer in
// virtual time.
#include "support/machine_fixture.h"

#include "controls/widgets/printer_connection_gate.h"
#include "foundation/theme.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/glyph_button.h"
#include "printing/machine/machine_info_panel.h"
#include "printing/machine/machine_model_view.h"
#include "printing/machine/machine_view.h"
#include "printing/machine/vertical_limits.h"
#include "printing/machine/wall_distance.h"

#include <Qt3DCore/QEntity>
#include <Qt3DRender/QMesh>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

using protocol::makeNullableInt;

class MachineControls : public ::testing::Test {
 protected:
  void SetUp() override { f.connect(); }
  // The state is set in both places where the simulated printer keeps it, so that they agree.
  // Limits and positions are in thousandths of a millimetre: 3000000 is 3000 mm. Without the
  // argument's limit, the drive parameters stay as they are.
  void idle(bool limit = true) {
    f.scenario([limit](sim::PrinterState& s) {
      s.opState = k5::IDLE;
      s.deviceState.set_opstate(k5::IDLE);
      if (limit) *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(3000000);
    });
  }
  MachineFixture f;
};

// Keeps the order in which the messages were sent and leaves out other axes and other kinds of
// message.
std::vector<std::int64_t> relativeValues(const std::vector<k5::DeviceMessage>& messages, k5::control::DriveAxis axis) {
  std::vector<std::int64_t> values;
  for (const auto& m : messages) {
    if (m.has_relativecontrol() && m.relativecontrol().axis() == axis) values.push_back(m.relativecontrol().value());
  }
  return values;
}

TEST_F(MachineControls, StepPanelHeightsChooseTheButtons) {
  struct Case {
    int height;
    int buttons;
  };
  // The heights lie on both sides of each threshold: at 170 there is no button and at 171 there
  // are two, at 270 still two and at 271 all four.
  for (const Case c : {Case{170, 0}, Case{171, 2}, Case{270, 2}, Case{271, 4}}) {
    SCOPED_TRACE(c.height);
    QWidget host;
    auto* panel = new AxisStepPanel(Axis::y, f.stores(), &host);
    host.resize(100, 400);
    host.show();
    // Placed by hand without a layout, so the panel gets exactly the height of the case and not
    // that of its host.
    panel->setGeometry(0, 0, 60, c.height);
    EXPECT_EQ(static_cast<int>(panel->visibleButtons().size()), c.buttons);
  }
}

TEST_F(MachineControls, StepButtonsSendRelativeSteps) {
  idle();
  AxisStepPanel y(Axis::y, f.stores());
  y.resize(60, 400);
  y.show();
  for (GlyphButton* b : y.buttons()) QTest::mouseClick(b, Qt::LeftButton);
  // The vertical buttons run from the largest step up to the largest step down, the horizontal
  // ones below from negative to positive. A value of 500 is half a millimetre, as the tooltip
  // check shows.
  EXPECT_EQ(relativeValues(f.printer.commands, k5::control::Y), (std::vector<std::int64_t>{500, 100, -100, -500}));
  f.printer.clear();
  StepButtons x(Axis::x, f.stores());
  for (GlyphButton* b : x.buttons()) QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(relativeValues(f.printer.commands, k5::control::X), (std::vector<std::int64_t>{-500, -100, 100, 500}));
  EXPECT_EQ(x.buttons()[0]->toolTip(), isolatedNumber("-0.5mm"));
  f.printer.clear();
  SteerStepButtons r(f.stores());
  for (GlyphButton* b : r.buttons()) QTest::mouseClick(b, Qt::LeftButton);
  std::vector<std::int64_t> steer;
  // Reads the steer value from every message without a filter, which is why the commands of the X
  // buttons are cleared first.
  for (const auto& m : f.printer.commands) steer.push_back(m.controlsteerstep().value());
  EXPECT_EQ(steer, (std::vector<std::int64_t>{-100, -10, 10, 100}));
  // The simulated printer took the vertical steps.
  const std::int64_t before = f.printer.verticalPosition();
  QTest::mouseClick(y.buttons()[0], Qt::LeftButton);
  // The command is recorded with the click, but the simulated printer takes the step as its time
  // moves on.
  f.advance(100ms);
  EXPECT_EQ(f.printer.verticalPosition(), before + 500);
}

TEST_F(MachineControls, AxisTableHidesXAndYWhileAJobIsActive) {
  AxisControlPanel panel(f.stores());
  EXPECT_EQ(panel.rowLetters(), (QStringList{"R", "X", "Y", "Z"}));
  // Paused and loading count as active, not just printing. R and Z remain in all three states.
  for (auto state : {k5::printjob::PAUSED, k5::printjob::PRINTING, k5::printjob::LOADING}) {
    f.scenario([state](sim::PrinterState& s) { s.printUpdate.set_printstate(state); });
    EXPECT_EQ(panel.rowLetters(), (QStringList{"R", "Z"}));
  }
  f.scenario([](sim::PrinterState& s) { s.printUpdate.set_printstate(k5::printjob::DONE); });
  EXPECT_EQ(panel.rowLetters(), (QStringList{"R", "X", "Y", "Z"}));
}

TEST_F(MachineControls, UpperLimitButtonColoursAndPresses) {
  UpperLimitButton button(f.stores());
  button.show();
  // No upper limit at all: the pulsing colour.
  EXPECT_EQ(button.colorRole(), UpperLimitColorRole::blinkingWarning);
  EXPECT_EQ(button.blink().state(), QAbstractAnimation::Running);
  f.scenario([](sim::PrinterState& s) {
    *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(3000000);
    s.verticalPosition = 1234000;
  });
  // The printer stands at 1234 mm, below the limit of 3000 mm, so the button shows its plain
  // colour.
  EXPECT_EQ(button.colorRole(), UpperLimitColorRole::onSurface);
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  // The button sends the current height as the new limit.
  EXPECT_EQ(f.printer.commands[0].controlvmax().value().data(), 1234000);
  // Gives the simulated printer time to take over the limit. The button follows what the printer
  // reports, and just then stands exactly at the limit.
  f.advance(60ms);
  EXPECT_EQ(button.colorRole(), UpperLimitColorRole::primary);
  f.printer.clear();
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].has_controlvmax());
  // The second press clears the limit. The message is there but carries no value, which is
  // different from a limit of 0.
  EXPECT_FALSE(f.printer.commands[0].controlvmax().has_value());
}

// The simulated printer after an initialization on rails, as the operator meets it: the
// initialization finds no upper limit, so the banner stays until the operator sets one. Set at
// the current height, it leaves no room for an image (-230 mm, in the error colour); a move to
// 1500 mm above it asks first and, continued, stops at the limit. Cleared, the same move goes.
TEST_F(MachineControls, AfterAnInitializationOnRailsTheUpperLimitIsTheOperatorsToSet) {
  f.printer.sendCommand(protocol::makeDeviceMessage({.initializeDevice = protocol::makeInitializeDevice(true, 0)}));
  f.advance(1100ms);
  ASSERT_EQ(f.printer.opState(), k5::IDLE);
  EXPECT_TRUE(f.printer.onRails());
  VerticalLimitsPanel banner(f.stores());
  EXPECT_TRUE(banner.bannerShown());

  // The view belongs to the screen. It and the banner watch the same stores, so pressing the
  // button in one has to change the other.
  auto* view = new MachineView(f.stores(), f.screen.get());
  view->resize(860, 600);
  f.screen->show();
  QTest::mouseClick(view->upperLimitButton(), Qt::LeftButton);
  f.advance(60ms);
  // The press took the height the initialization ended at, 402 mm, as the limit.
  ASSERT_EQ(protocol::effectiveUpperVerticalLimit(f.printer.driveParams()), 402000);
  EXPECT_FALSE(banner.bannerShown());
  // Limit and height are equal, so 402 - 402 leaves nothing and the 230 mm that the figure takes
  // off make it negative. MachineInfoPanelFigures agrees: 2000 - 1000 - 230 gives 770 mm.
  EXPECT_EQ(view->geometry().maxImageHeight, -230000);
  EXPECT_EQ(view->maxImageHeightColor(), AppTheme::current().colors().error);

  // Returns whether the question came up, after answering it with continue. Each call clears the
  // commands first, so the checks that follow see this one move.
  const auto moveTo = [this](const char* millimetres) {
    f.printer.clear();
    auto* dialog = new MoveToPositionDialog(f.printer.verticalPosition(), f.stores());
    f.navigator.openDialog(dialog);
    dialog->field()->setText(QString::fromLatin1(millimetres));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QDialog* question = f.dialog("noLimitQuestion");
    if (question == nullptr) return false;
    EXPECT_EQ(question->findChild<QLabel*>("content")->text(), "No upper limit has been defined - Continue?");
    QTest::mouseClick(MachineFixture::button(question, "continueButton"), Qt::LeftButton);
    // The move was sent once, after the question and not also before it.
    EXPECT_EQ(f.printer.commands.size(), 1u);
    f.advance(60ms);
    return true;
  };
  EXPECT_TRUE(moveTo("1500")) << "above the limit";
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_EQ(f.printer.commands[0].controlvheight().position(), 1500000);
  // The command carries the full 1500 mm, yet the printer stops at 402 mm: the limit is kept by
  // the printer and not by shortening the command.
  EXPECT_EQ(f.printer.verticalPosition(), 402000);

  // The printer still stands at its limit, so this press clears it instead of setting a new one.
  QTest::mouseClick(view->upperLimitButton(), Qt::LeftButton);
  f.advance(60ms);
  ASSERT_FALSE(protocol::effectiveUpperVerticalLimit(f.printer.driveParams()).has_value());
  EXPECT_TRUE(moveTo("1500")) << "no limit";
  EXPECT_EQ(f.printer.verticalPosition(), 1500000);
}

TEST_F(MachineControls, LowerLimitButtonSetsAndClears) {
  LowerLimitButton button(f.stores());
  f.scenario([](sim::PrinterState& s) { s.verticalPosition = 500000; });
  EXPECT_FALSE(button.softLimitSet());
  // Both states read as an icon on the surface (Qt's grey was 2.6:1, the bare accent 1.5:1).
  const AppTheme& theme = AppTheme::current();
  EXPECT_EQ(button.glyphColor(), theme.readable().disabled);
  EXPECT_GE(contrastRatio(button.glyphColor(), theme.colors().surface), kMinIconContrast);
  QTest::mouseClick(&button, Qt::LeftButton);
  f.advance(60ms);
  // The lower limit is set at the current height, 500 mm.
  EXPECT_EQ(f.printer.commands.at(0).controlvmin().value().data(), 500000);
  EXPECT_TRUE(button.softLimitSet());
  EXPECT_EQ(button.glyphColor(), theme.readable().accent);
  EXPECT_GE(contrastRatio(button.glyphColor(), theme.colors().surface), kMinIconContrast);
  QTest::mouseClick(&button, Qt::LeftButton);
  // The commands were not cleared in between, so the second press is at index 1. A message without
  // a value removes the limit.
  EXPECT_FALSE(f.printer.commands.at(1).controlvmin().has_value());
  f.advance(60ms);
  EXPECT_FALSE(button.softLimitSet());
}

TEST_F(MachineControls, LimitsBannerGoesWithAnyUpperLimit) {
  VerticalLimitsPanel panel(f.stores());
  EXPECT_TRUE(panel.bannerShown());
  EXPECT_EQ(panel.textLabel()->text(), "Vertical axis unreferenced\nDefine upper limit");
  // Even a limit of a hundredth of a millimetre counts: the banner asks whether there is a limit,
  // not whether it is sensible.
  f.scenario([](sim::PrinterState& s) { *s.driveParams.mutable_verticalsoftupperlimit() = makeNullableInt(10); });
  EXPECT_FALSE(panel.bannerShown());
  f.scenario([](sim::PrinterState& s) {
    // The soft limit is removed first, so the hard limit has to hide the banner by itself.
    s.driveParams.clear_verticalsoftupperlimit();
    *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(10);
  });
  EXPECT_FALSE(panel.bannerShown());
  f.scenario([](sim::PrinterState& s) { s.driveParams.Clear(); });
  EXPECT_TRUE(panel.bannerShown());
}

TEST_F(MachineControls, MachineInfoPanelFigures) {
  f.scenario([](sim::PrinterState& s) {
    s.verticalPosition = 1000000;
    s.headDistance = 25400;
    *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(2000000);
    *s.driveParams.mutable_verticalsoftlowerlimit() = makeNullableInt(500000);
    s.settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_BOTTOM_LEFT);
  });
  MachineInfoPanel panel(f.stores());
  panel.resize(600, 500);
  panel.show();
  // The values are shown in millimetres with one decimal, so 25400 becomes 25.4.
  EXPECT_EQ(panel.figuresText(), "Height: 1000.0 mm, Distance: 25.4 mm, Upper limit: 2000.0 mm, Lower limit: 500.0 mm");
  EXPECT_EQ(panel.maxImageHeightText(), "max. image height: 770.0 mm");
  EXPECT_FALSE(panel.lowerLimitMarker()->isHidden());
  EXPECT_DOUBLE_EQ(panel.markerAlignment(), 0.5);
  // The bottom edge of a 100-high box at three quarters of the free height.
  EXPECT_EQ(panel.lowerLimitMarker()->y(), 300 + 99);
  QTest::mouseClick(panel.driveHomeButton(), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].has_drivehome());
  // The message names no axis, so the request is not tied to a single one.
  EXPECT_FALSE(f.printer.commands[0].drivehome().has_axis());
  f.scenario([](sim::PrinterState& s) { s.driveParams.clear_verticalsoftlowerlimit(); });
  EXPECT_TRUE(panel.lowerLimitMarker()->isHidden());
}

TEST(MachineModel, SceneLoadsTheShippedModel) {
  QFile model(QStringLiteral(":/assets/cube/cube.obj"));
  ASSERT_TRUE(model.open(QIODevice::ReadOnly));
  // A line that starts with f describes a face in an OBJ file, so this shows that the resource
  // holds a surface and not just that it opens.
  EXPECT_TRUE(model.readAll().contains("\nf "));
  Qt3DCore::QEntity root;
  Qt3DCore::QEntity* entity = buildMachineScene(&root);
  auto meshes = entity->componentsOfType<Qt3DRender::QMesh>();
  ASSERT_EQ(meshes.size(), 1);
  // The mesh needs the URL form qrc:, while QFile above uses the path form with a colon; both name
  // the same resource.
  EXPECT_EQ(meshes[0]->source().toString(), "qrc:/assets/cube/cube.obj");
}

TEST_F(MachineControls, RefusedVerticalDragOpensOneDialogAndSendsNothing) {
  // Without drive parameters there is no upper limit, and a downward drag is refused.
  f.scenario([](sim::PrinterState& s) { s.driveParams.Clear(); });
  AxisStepPanel panel(Axis::y, f.stores());
  panel.resize(60, 400);
  panel.show();
  ContinuousAxisSlider* slider = panel.slider();
  const QPoint middle = slider->positionOf(0).toPoint();
  QTest::mousePress(slider, Qt::LeftButton, {}, middle);
  for (double v : {-0.2, -0.5, -0.8}) {
    // More than the 100 ms between two datagrams, so it is the refusal that holds the values back
    // and not the thinning of the drag.
    f.time.advance(150ms);
    QTest::mouseMove(slider, slider->positionOf(v).toPoint());
  }
  QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->positionOf(-0.8).toPoint());
  f.time.advance(300ms);
  // Three refused positions in one hold open one dialog, not three.
  EXPECT_EQ(f.dialogs("noUpperLimitDialog").size(), 1);
  EXPECT_DOUBLE_EQ(slider->value(), 0);
  // A stop may be sent even though the drag was refused, so zeros are allowed here and any other
  // value is not.
  for (const auto& m : f.printer.datagrams) EXPECT_EQ(m.controlvertical().value(), 0.0) << "moved down";
  EXPECT_TRUE(f.printer.commands.empty() || f.printer.commands.back().controlvertical().value() == 0.0);
  // Upward is allowed.
  f.dialogs("noUpperLimitDialog").front()->close();
  f.printer.clear();
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->positionOf(0.5).toPoint());
  ASSERT_FALSE(f.printer.datagrams.empty());
  // The press is sent at once, without a tick. The loose bound allows for the position being
  // rounded to whole pixels.
  EXPECT_GT(f.printer.datagrams[0].controlvertical().value(), 0.4);
}

TEST_F(MachineControls, ConnectionGateHintAndGrey) {
  // The fixture's own printer is already connected, so this test makes others that are not.
  MachineFixture g;  // not connected yet
  auto* button = new QPushButton("x");
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  PrinterConnectionGate gate("tip", true, button, g.stores());
  gate.resize(100, 40);
  gate.show();
  QSignalSpy hints(&gate, &PrinterConnectionGate::hintShown);
  EXPECT_FALSE(button->isEnabled());
  // A disabled button takes no click, so a widget of the gate catches it and the hint appears
  // instead.
  QTest::mouseClick(gate.findChild<QWidget*>("gateCatcher"), Qt::LeftButton);
  EXPECT_EQ(hints.count(), 1);
  EXPECT_EQ(clicks, 0);
  g.connect();
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // The click after connecting reached the button and added no second hint.
  EXPECT_EQ(hints.count(), 1);
  // Without grey the control works while the hint shows.
  MachineFixture h;
  auto* plain = new QPushButton("y");
  int plainClicks = 0;
  QObject::connect(plain, &QPushButton::clicked, [&] { ++plainClicks; });
  PrinterConnectionGate open(QString(), false, plain, h.stores());
  open.show();
  QSignalSpy openHints(&open, &PrinterConnectionGate::hintShown);
  QTest::mouseClick(plain, Qt::LeftButton);
  EXPECT_EQ(plainClicks, 1);
  // One click does both here: the button works and the hint appears, since this gate does not grey
  // out its control.
  EXPECT_EQ(openHints.count(), 1);
  // Offline mode needs no printer.
  h.loaded.settings->setOfflineMode(true);
  QTest::mouseClick(plain, Qt::LeftButton);
  // The count stays at 1 although h was never connected; offline mode alone keeps the hint away.
  EXPECT_EQ(openHints.count(), 1);
}

}  // namespace
}  // namespace kv::test
