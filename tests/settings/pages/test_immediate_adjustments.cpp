// The three immediate printer adjustments against the simulated printer in virtual time.
#include "support/machine_fixture.h"
#include "support/widget_test_support.h"

#include "settings/pages/immediate_adjustments.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

// Opens the dialog over a connected printer, whose firmware offers the check box.
PrintStartPositionSetting* openConnected(MachineFixture& f) {
  // The connection comes before the dialog, because without one the check box stays hidden, as the
  // next test shows.
  f.connect();
  auto* dialog = new PrintStartPositionSetting(k5::settings::PRINT_START_TOP_LEFT, f.stores());
  f.navigator.openDialog(dialog);
  return dialog;
}

// Without the check box a confirm goes out at once, with no question, and the command carries the
// new position but no saved value. The printer starts at bottom left here, so the command asks for
// top left.
TEST(PrintStartPosition, NoCheckboxWithoutTheFirmware) {
  MachineFixture f;  // not connected: no firmware gate holds
  PrintStartPositionSetting dialog(k5::settings::PRINT_START_BOTTOM_LEFT, f.stores());
  // isHidden() is used since this dialog is never shown: isVisible() would be false for every
  // child and prove nothing.
  EXPECT_TRUE(dialog.saveAsDefault()->isHidden());
  QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  const auto& set = f.printer.commands[0].settingsprintstartposition();
  EXPECT_EQ(set.value(), k5::settings::PRINT_START_TOP_LEFT);
  EXPECT_FALSE(set.has_savedvalue());
}

// With the box ticked the first confirm sends nothing and opens a question; the confirm in that
// question sends a single command with the position both as current and as saved value, then both
// dialogs close.
TEST(PrintStartPosition, SaveAsDefaultAsksAgainThenSendsBoth) {
  MachineFixture f;
  f.connect();
  auto* dialog = new PrintStartPositionSetting(k5::settings::PRINT_START_TOP_LEFT, f.stores());
  f.navigator.openDialog(dialog);
  ASSERT_FALSE(dialog->saveAsDefault()->isHidden());
  EXPECT_EQ(buttonRole(dialog->confirmButton()), ButtonRole::primary);
  // Saving the default turns the confirm button to the error colours, and back when unticked.
  dialog->saveAsDefault()->setChecked(true);
  EXPECT_EQ(buttonRole(dialog->confirmButton()), ButtonRole::destructive);
  dialog->saveAsDefault()->setChecked(false);
  EXPECT_EQ(buttonRole(dialog->confirmButton()), ButtonRole::primary);
  dialog->saveAsDefault()->setChecked(true);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(f.printer.commands.empty());
  QDialog* question = f.dialog("saveStartPositionQuestion");
  ASSERT_NE(question, nullptr);
  QTest::mouseClick(MachineFixture::button(question, "confirmButton"), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  const auto& set = f.printer.commands[0].settingsprintstartposition();
  EXPECT_EQ(set.value(), k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_EQ(set.savedvalue(), k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_TRUE(f.dialogs().isEmpty());
  // The command is recorded at once, but the simulated printer takes it over as virtual time
  // passes, so its state is read after the advance.
  f.advance(60ms);
  EXPECT_EQ(f.printer.printStartPosition(), k5::settings::PRINT_START_BOTTOM_LEFT);
}

// The change dialog, saving the default, and the question it asks before saving it look alike: one
// title size, cancel before confirm, the confirming button in the theme's error colours, in both
// themes.
TEST(PrintStartPosition, SavingTheDefaultConfirmsInTheErrorColoursInBothDialogs) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    // The theme is set before the fixture builds its widgets and, being declared first, outlives
    // them.
    ScopedTheme theme(brightness);
    MachineFixture f;
    auto* dialog = openConnected(f);
    dialog->saveAsDefault()->setChecked(true);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QDialog* question = f.dialog("saveStartPositionQuestion");
    ASSERT_NE(question, nullptr);
    // The positions compared below are global, so the question has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
    const int headline = static_cast<int>(AppTheme::current().text()[TextRole::headlineSmall].size);
    const QColor error = AppTheme::current().colors().error;
    for (QDialog* d : {static_cast<QDialog*>(dialog), question}) {
      SCOPED_TRACE(d->objectName().toStdString());
      auto* title = d->findChild<QLabel*>(QStringLiteral("title"));
      ASSERT_NE(title, nullptr);
      // QFontInfo gives the size of the font really in use, which can differ from the one the
      // label asked for.
      EXPECT_EQ(QFontInfo(title->font()).pixelSize(), headline);
      QPushButton* cancel = MachineFixture::button(d, "cancelButton");
      QPushButton* confirm = MachineFixture::button(d, "confirmButton");
      EXPECT_LT(cancel->mapToGlobal(QPoint(0, 0)).x(), confirm->mapToGlobal(QPoint(0, 0)).x());
      EXPECT_EQ(buttonRole(confirm), ButtonRole::destructive);
      EXPECT_TRUE(closeColours(buttonFace(confirm), error));
      EXPECT_TRUE(hasDialogPadding(d));
    }
    // The question closes before the dialog that opened it.
    question->reject();
    dialog->reject();
  }
}

// The actions stand on one row in the kit's frame: cancel, the check box, confirm; Tab goes the
// same way.
TEST(PrintStartPosition, CancelCheckBoxAndConfirmShareOneRowInThatOrder) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "ltr" : "rtl");
    // Both directions expect the same order of names, and the Tab order has to stay the same when
    // the row is mirrored.
    ScopedTheme theme(Brightness::light, direction);
    MachineFixture f;
    auto* dialog = openConnected(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Geometry read before the layouts settle would be that of an unfinished dialog.
    ASSERT_TRUE(waitForLayouts(dialog));
    QCheckBox* box = dialog->saveAsDefault();
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(hasKitFrame(dialog, {"cancelButton", "saveAsDefault", "confirmButton"}));
    QPushButton* cancel = MachineFixture::button(dialog, "cancelButton");
    QPushButton* confirm = MachineFixture::button(dialog, "confirmButton");
    // Centres are mapped into the dialog's coordinates so that widgets of different height can be
    // compared; the tolerance of 1 pixel absorbs the rounding of the centre.
    const auto middle = [dialog](QWidget* w) { return w->mapTo(dialog, w->rect().center()).y(); };
    EXPECT_NEAR(middle(box), middle(cancel), 1);
    EXPECT_NEAR(middle(confirm), middle(cancel), 1);
    // These look at the direct neighbour in the chain, so a widget slipped in between two actions
    // fails the test even if the order is kept.
    EXPECT_EQ(cancel->nextInFocusChain(), box);
    EXPECT_EQ(box->nextInFocusChain(), confirm);
    dialog->reject();
  }
}

// Enter in the start position dialog, and in the question before it saves the printer's default,
// sends nothing as each opens, on the cancel, on the check box; only on the confirm button the
// user moved to does it confirm.
TEST(PrintStartPosition, EnterSendsOnlyFromTheConfirmButton) {
  struct Case {
    const char* name;
    bool saveAsDefault;
    bool askFirst;  // the question, reached by the dialog's confirm
  };
  const Case cases[] = {{"printStartPositionSetting", false, false},
                        {"printStartPositionSetting", true, false},
                        {"saveStartPositionQuestion", true, true}};
  for (const Case& c : cases) {
    // -1: the focus as the dialog opens; otherwise the button that holds it.
    for (int focused = -1;; ++focused) {
      SCOPED_TRACE(testing::Message() << c.name << (c.saveAsDefault ? " saving" : "") << " focus " << focused);
      MachineFixture f;
      f.connect();
      auto* dialog = new PrintStartPositionSetting(k5::settings::PRINT_START_TOP_LEFT, f.stores());
      f.navigator.openDialog(dialog);
      dialog->saveAsDefault()->setChecked(c.saveAsDefault);
      if (c.askFirst) QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
      QDialog* d = f.dialog(QString::fromLatin1(c.name));
      ASSERT_NE(d, nullptr);
      // Focus and key presses count in the active window, so setting the focus earlier could leave
      // Enter with another widget.
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      // The check box is a QAbstractButton too and is therefore covered, and a button added later
      // would be tried without a change here.
      const QList<QAbstractButton*> buttons = d->findChildren<QAbstractButton*>();
      if (focused >= static_cast<int>(buttons.size())) break;
      if (focused >= 0) buttons[focused]->setFocus(Qt::TabFocusReason);
      const bool confirming = focused >= 0 && buttons[focused]->objectName() == "confirmButton";
      // Cleared after the dialog is set up, so that what is counted below comes from Enter alone.
      f.printer.clear();
      const auto before = f.printer.printStartPosition();
      ASSERT_TRUE(pressWhenActive(d, Qt::Key_Return));
      // Longer than the 60 ms after which the printer has taken over a position in the test above,
      // so a command sent by mistake would show in its state as well.
      f.advance(100ms);
      if (!confirming) {
        // front() is evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(f.printer.commands.empty()) << f.printer.commands.front().ShortDebugString();
        EXPECT_EQ(f.printer.printStartPosition(), before);
      } else if (c.saveAsDefault && !c.askFirst) {
        // The confirm asks first.
        EXPECT_TRUE(f.printer.commands.empty());
        EXPECT_NE(f.dialog("saveStartPositionQuestion"), nullptr);
      } else {
        EXPECT_EQ(f.printer.commands.size(), 1u);
      }
    }
  }
}

// Bottom left leads to top left; top left and a value outside the enumeration, such as 9, lead to
// bottom left, so an unknown report still gives a valid target.
TEST(PrintStartPosition, TargetIsTheOtherPosition) {
  EXPECT_EQ(PrintStartPositionSetting::target(k5::settings::PRINT_START_BOTTOM_LEFT),
            k5::settings::PRINT_START_TOP_LEFT);
  EXPECT_EQ(PrintStartPositionSetting::target(k5::settings::PRINT_START_TOP_LEFT),
            k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_EQ(PrintStartPositionSetting::target(static_cast<k5::settings::PrintStartPosition>(9)),
            k5::settings::PRINT_START_BOTTOM_LEFT);
}

// One step is 100 below the reference of 148060, so a larger wheel gives a negative count: 147060
// is 1000 less and makes 10 steps. In the other direction, 1481 steps give -40, and -42949000
// steps give 4295048060, above the limit of 4294967295; both yield no value instead of wrapping
// round.
TEST(WheelDiameter, StepsFromTheReference) {
  EXPECT_EQ(wheelDiameterSteps(148060), 0);
  EXPECT_EQ(wheelDiameterSteps(147060), 10);
  EXPECT_EQ(wheelDiameterSteps(148110), -1);  // -0.5 rounds away from zero
  EXPECT_EQ(wheelDiameterForSteps(0), 148060);
  EXPECT_EQ(wheelDiameterForSteps(1481), std::nullopt);       // below 0
  EXPECT_EQ(wheelDiameterForSteps(-42949000), std::nullopt);  // above the 32-bit range
}

TEST(WheelDiameter, DisabledUntilReportedThenCountsOnItsOwn) {
  MachineFixture f;
  f.connect();
  // A connection alone is not enough to adjust: until a diameter is known there is nothing to
  // count from, so the buttons are disabled and a click sends nothing.
  f.scenario([](sim::PrinterState& s) { s.settings.clear_wheeldiameter(); });
  WheelDiameterAdjuster adjuster(f.stores());
  EXPECT_FALSE(adjuster.overlappingButton()->isEnabled());
  QTest::mouseClick(adjuster.spacedButton(), Qt::LeftButton);
  EXPECT_TRUE(f.printer.commands.empty());
  // The first report enables the buttons and starts the adjuster's count at 10, since (148060 -
  // 147060) / 100 is 10.
  f.scenario([](sim::PrinterState& s) { s.settings.set_wheeldiameter(147060); });
  EXPECT_TRUE(adjuster.spacedButton()->isEnabled());
  EXPECT_EQ(adjuster.numberText(), "10");
  // A change from elsewhere moves the number, not the adjuster's own count.
  f.scenario([](sim::PrinterState& s) { s.settings.set_wheeldiameter(148060); });
  EXPECT_EQ(adjuster.numberText(), "0");
  // The count is still 10 although the number shows 0. Spaced makes it 11, then overlapping twice
  // makes 10 and 9, so the commands carry 146960, 147060 and 147160. The clicks follow each other
  // without waiting, and each sends a full diameter, so none depends on the printer having
  // answered the one before.
  QTest::mouseClick(adjuster.spacedButton(), Qt::LeftButton);
  QTest::mouseClick(adjuster.overlappingButton(), Qt::LeftButton);
  QTest::mouseClick(adjuster.overlappingButton(), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 3u);
  EXPECT_EQ(f.printer.commands[0].settingswheeldiameter().value(), 146960u);
  EXPECT_EQ(f.printer.commands[1].settingswheeldiameter().value(), 147060u);
  EXPECT_EQ(f.printer.commands[2].settingswheeldiameter().value(), 147160u);
  f.advance(200ms);
  // The number follows the printer's report again, and after the last command, 147160, it agrees
  // with the count at 9.
  EXPECT_EQ(adjuster.numberText(), "9");
}

// The slider's position and the reported text are separate: the position is limited to 100, while
// the text shows the printer's 250 unchanged.
TEST(UvIntensity, SendsAtTheEndOfTheDragAndShowsTheReport) {
  MachineFixture f;
  f.connect();
  f.scenario([](sim::PrinterState& s) { s.settings.set_uvintensity(250); });
  UvIntensitySlider uv(f.stores());
  EXPECT_EQ(uv.percent(), 100);  // clamped
  EXPECT_EQ(uv.reportedText(), "250");
  f.scenario([](sim::PrinterState& s) { s.settings.set_uvintensity(80); });
  QSlider* slider = uv.slider();
  // Holding the slider down stands for a drag in progress: the label follows the handle to 37, but
  // no command leaves until the handle is let go.
  slider->setSliderDown(true);
  slider->setSliderPosition(37);
  EXPECT_EQ(uv.valueLabel(), "37");
  EXPECT_TRUE(f.printer.commands.empty());
  slider->setSliderDown(false);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_EQ(f.printer.commands[0].settingsuvintensity().value(), 37u);
  // The reported text does not run ahead of the printer: it stays at 80 after the send and turns
  // to 37 once the simulated printer has taken the value.
  EXPECT_EQ(uv.reportedText(), "80");
  f.advance(60ms);
  EXPECT_EQ(uv.reportedText(), "37");
}

}  // namespace
}  // namespace kv::test
