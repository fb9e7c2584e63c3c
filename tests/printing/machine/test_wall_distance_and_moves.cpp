// The wall-distance dialog and controls, the move dialog and the initialize prompt, against the
// simulated printer in virtual time.
#include "support/machine_fixture.h"
#include "foundation/widgets/dialog_style.h"
#include "support/widget_test_support.h"

#include "foundation/tutorial_target.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/number_field.h"
#include "l10n/locale_choice.h"
#include "printer/protocol/factories.h"
#include "foundation/theme.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/glyph_button.h"
#include "printing/machine/wall_distance.h"
#include "prepare/page/print_file_list.h"
#include "settings/pages/immediate_adjustments.h"
#include "settings/updates/printer_update_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QWindow>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace kv::test {
namespace {

using protocol::makeNullableInt;

int count(const std::vector<k5::DeviceMessage>& messages, k5::DeviceMessage::CommandCase kind) {
  return static_cast<int>(
      std::count_if(messages.begin(), messages.end(), [kind](const auto& m) { return m.command_case() == kind; }));
}

// One entry typed in a unit and what becomes of it. The distance in micrometres matters for the
// sent and warning outcomes; the refused rows leave it at 0, where it is not read.
struct WallCase {
  Unit unit;
  QString text;
  enum Outcome { sent, warning, range, invalid } outcome;
  std::int64_t micrometres = 0;
};

class WallDistanceEntry : public ::testing::TestWithParam<WallCase> {};

// Confirming switches the automatic control on before the entry is judged, so even a refused text
// costs one command. The table's four outcomes differ in what follows once the printer has
// reported the control on.
TEST_P(WallDistanceEntry, SwitchesOnFirstThenChecksTheEntry) {
  const WallCase& c = GetParam();
  MachineFixture f;
  f.connect();
  f.loaded.settings->setUnit(c.unit);
  auto* dialog = new AutomaticDistanceControlPanel(f.stores());
  f.navigator.openDialog(dialog);
  ASSERT_FALSE(dialog->showsFirmwareNotice());
  dialog->field()->clear();
  QTest::keyClicks(dialog->field(), c.text);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The first timer step is a check that still finds the control off. Then the printer runs and
  // reports it on, and the second timer step is the check that goes on to the entry.
  f.time.advance(100ms);
  f.advance(100ms);
  f.time.advance(100ms);
  switch (c.outcome) {
    case WallCase::sent:
      ASSERT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 1);
      EXPECT_EQ(f.printer.commands.back().controldistctrldist().distance(), c.micrometres);
      EXPECT_EQ(f.loaded.settings->wallDistance(), c.micrometres);
      // The dialog checks several times while it waits, but the switch-on goes out once and is not
      // repeated with each check.
      EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrl), 1);
      EXPECT_TRUE(f.dialogs("wallDistanceDialog").isEmpty());
      break;
    case WallCase::warning: {
      QDialog* warning = f.dialog("wallDistanceWarning");
      ASSERT_NE(warning, nullptr);
      ASSERT_EQ(f.printer.commands.size(), 1u) << "switched on, nothing else yet";
      EXPECT_TRUE(f.printer.commands[0].controldistctrl().autodistctrlstate());
      // Confirming the warning leads on to the sending, which may wait for the clocks again, so
      // the same three steps follow before the distance is looked for.
      QTest::mouseClick(MachineFixture::button(warning, "confirmButton"), Qt::LeftButton);
      f.time.advance(100ms);
      f.advance(100ms);
      f.time.advance(100ms);
      ASSERT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 1);
      EXPECT_EQ(f.printer.commands.back().controldistctrldist().distance(), c.micrometres);
      EXPECT_TRUE(f.dialogs("wallDistanceDialog").isEmpty());
      break;
    }
    case WallCase::range:
    case WallCase::invalid: {
      const char* name = c.outcome == WallCase::range ? "wallDistanceRangeNotice" : "wallDistanceInvalidNotice";
      // This pointer is used again below for the text of the range notice, so a missing notice has
      // to end the test here.
      ASSERT_NE(f.dialog(name), nullptr);
      // A refused entry leaves the control switched on.
      ASSERT_EQ(f.printer.commands.size(), 1u);
      EXPECT_TRUE(f.printer.commands[0].controldistctrl().autodistctrlstate());
      EXPECT_TRUE(f.printer.automaticDistanceControl());
      EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
      EXPECT_FALSE(dialog->busy());
      EXPECT_EQ(f.dialogs("wallDistanceDialog").size(), 1);
      if (c.outcome == WallCase::range) {
        // As read: the limits are isolated pieces of text for right-to-left sentences.
        EXPECT_EQ(f.dialog(name)->findChild<QLabel*>("content")->text().remove(QChar(0x2068)).remove(QChar(0x2069)),
                  c.unit == Unit::mm ? "Enter a distance between -10 mm and 60 mm"
                                     : "Enter a distance between "
                                       "-1.0 cm and 6.0 cm");
      }
      break;
    }
  }
}

// The accepted range is -10 mm to 60 mm with both ends included, whatever the unit: 25 cm is 250
// mm and refused, 2.5 cm is 25 mm and sent as 25000, and 1 inch is 25400. Small and negative
// distances such as 2.5, 0 and -10 ask first. Four hundred nines are still a number, so they are
// out of range rather than invalid, while "inf" and "1e3" do not count as entries at all.
INSTANTIATE_TEST_SUITE_P(
    Table, WallDistanceEntry,
    ::testing::Values(
        WallCase{Unit::cm, "25", WallCase::range}, WallCase{Unit::cm, "2.5", WallCase::sent, 25000},
        WallCase{Unit::mm, "25", WallCase::sent, 25000}, WallCase{Unit::deimalInch, "1", WallCase::sent, 25400},
        WallCase{Unit::fractInch, "1", WallCase::sent, 25400}, WallCase{Unit::mm, "2.5", WallCase::warning, 2500},
        WallCase{Unit::mm, "60", WallCase::sent, 60000}, WallCase{Unit::mm, "60.01", WallCase::range},
        WallCase{Unit::mm, "-10.01", WallCase::range},
        WallCase{Unit::mm, QString(400, QLatin1Char('9')), WallCase::range},
        WallCase{Unit::mm, "inf", WallCase::invalid}, WallCase{Unit::mm, "1,000", WallCase::invalid},
        WallCase{Unit::mm, "5 mm", WallCase::invalid}, WallCase{Unit::mm, "1e3", WallCase::invalid},
        WallCase{Unit::mm, "-0", WallCase::warning, 0}, WallCase{Unit::mm, "-10", WallCase::warning, -10000},
        WallCase{Unit::mm, "abc", WallCase::invalid}, WallCase{Unit::mm, "12,5", WallCase::invalid},
        WallCase{Unit::mm, "", WallCase::invalid}));

// Runs `check` on the dialog shown in each theme, then the light theme again.
void inBothThemes(const std::function<void(MoveToPositionDialog&)>& check) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // The theme is applied before the fixture and the dialog are built, so the widgets are created
  // under it. The dialog is declared after the fixture whose stores it uses and is therefore
  // destroyed before it.
  for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
    SCOPED_TRACE(theme.colors().brightness == Brightness::dark ? "dark" : "light");
    theme.apply(app);
    MachineFixture f;
    f.connect();
    MoveToPositionDialog dialog(1000000, f.stores());
    dialog.resize(600, 300);
    dialog.show();
    QApplication::processEvents();
    check(dialog);
  }
  // A fatal assertion inside the check leaves just the check, so this line is still reached and
  // the tests that follow start in the light theme.
  AppTheme::light().apply(app);
}

TEST(MoveToPositionDialog, CheckedTogglesLookCheckedInBothThemes) {
  inBothThemes([](MoveToPositionDialog& dialog) {
    // The fill as drawn, beside the label.
    const auto fill = [](QPushButton* b) { return b->grab().toImage().pixelColor(6, b->height() / 2); };
    // The colours below are named after these two buttons, so the comparison rests on absolute and
    // vertical being the choices the dialog opens with.
    ASSERT_TRUE(dialog.absoluteButton()->isChecked() && dialog.verticalButton()->isChecked());
    const QColor checked = fill(dialog.absoluteButton());
    const QColor unchecked = fill(dialog.relativeButton());
    EXPECT_GE(contrastRatio(checked, unchecked), 3.0)
        << checked.name().toStdString() << " " << unchecked.name().toStdString();
    EXPECT_EQ(fill(dialog.verticalButton()), checked);
    EXPECT_EQ(fill(dialog.horizontalButton()), unchecked);
    // One click changes both pairs, because a horizontal move exists just as a relative one. All
    // four fills must follow, including those of the pair that was not clicked.
    QTest::mouseClick(dialog.horizontalButton(), Qt::LeftButton);
    EXPECT_EQ(fill(dialog.horizontalButton()), checked);
    EXPECT_EQ(fill(dialog.relativeButton()), checked);
    EXPECT_EQ(fill(dialog.verticalButton()), unchecked);
    EXPECT_EQ(fill(dialog.absoluteButton()), unchecked);
  });
}

// The ring of a focused toggle lies inside its face: on a checked one it reads on the checked fill.
TEST(MoveToPositionDialog, AFocusedTogglesRingReadsOnItsFillInBothThemes) {
  inBothThemes([](MoveToPositionDialog& dialog) {
    // A widget gets the keyboard focus only in the active window, so the window has to be active
    // before a ring can be drawn.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The absolute toggle is checked and the relative one is not, so the ring is compared with
    // both kinds of fill.
    for (QPushButton* toggle : {dialog.absoluteButton(), dialog.relativeButton()}) {
      SCOPED_TRACE(toggle->objectName().toStdString());
      // The fill is taken before the focus is set, near the top edge and a quarter of the way
      // across. The ring is taken afterwards, 5 pixels in from the left at half height.
      const QColor fill = toggle->grab().toImage().pixelColor(toggle->width() / 4, 3);
      toggle->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->hasFocus(); }, kConditionDeadlineMs));
      const QColor ring = toggle->grab().toImage().pixelColor(5, toggle->height() / 2);
      EXPECT_GE(contrastRatio(ring, fill), 3.0) << ring.name().toStdString() << " on " << fill.name().toStdString();
    }
  });
}

// Each text is tried under an English and a German locale, since a comma or a point could be read
// differently in the two. The answer is the message inside the dialog, which stays open for
// another try.
TEST(MoveToPositionDialog, TextThatIsNoNumberSendsNothingAndSaysSo) {
  MachineFixture f;
  f.connect();
  for (const char* locale : {"en", "de"}) {
    f.loaded.settings->setLocale(QString::fromLatin1(locale));
    for (const char* text : {"1,000", "0,005", "12,5", "5 mm", "", "1e3", "12.5.1", "--1"}) {
      SCOPED_TRACE(testing::Message() << locale << " " << text);
      auto* dialog = new MoveToPositionDialog(0, f.stores());
      f.navigator.openDialog(dialog);
      // A horizontal move has no height limit to ask about, so the limit question cannot stand in
      // for the message expected here.
      QTest::mouseClick(dialog->horizontalButton(), Qt::LeftButton);
      // The text is set as a whole instead of typed, because QLineEdit applies no validator to
      // setText and the dialog's own parsing has to refuse it.
      dialog->field()->setText(QString::fromUtf8(text));
      f.printer.clear();
      QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
      EXPECT_TRUE(f.printer.commands.empty());
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(dialog->invalidEntry()->isVisible());
      QTest::keyClicks(dialog->field(), "1");
      EXPECT_FALSE(dialog->invalidEntry()->isVisible()) << "typing again clears the answer";
      // A refused entry leaves the dialog open, so it is removed by hand before the next text gets
      // a new one.
      delete dialog;
    }
  }
}

// The point is the decimal point also where it groups thousands, three digits after it or not.
TEST(MoveToPositionDialog, ThePointIsTheDecimalPointAlsoWhereItGroupsThousands) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<std::int32_t> sent;
  };
  // Millimetres become micrometres: "3.970" is 3970 in German as in English. Were the point taken
  // for a thousands separator, "1.000" would be a thousand millimetres and not 1000 micrometres. A
  // number may also begin with the point, as ".970" does.
  const Case cases[] = {{"en", "3.970", 3970}, {"en", "1.000", 1000}, {"de", "3.970", 3970}, {"de", "1.000", 1000},
                        {"it", ".970", 970},   {"tr", "0.005", 5},    {"de", "3.97", 3970},  {"de", "12.5", 12500}};
  MachineFixture f;
  f.connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.text);
    f.loaded.settings->setLocale(QString::fromLatin1(c.locale));
    auto* dialog = new MoveToPositionDialog(0, f.stores());
    f.navigator.openDialog(dialog);
    QTest::mouseClick(dialog->horizontalButton(), Qt::LeftButton);
    // The field is emptied and the text typed key by key, so whatever the field does with single
    // keystrokes takes part in the result.
    dialog->field()->clear();
    QTest::keyClicks(dialog->field(), QString::fromLatin1(c.text));
    f.printer.clear();
    // Enter in the field confirms as the button does. The list was emptied just before, so the
    // single command found is the move itself.
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    if (c.sent) {
      ASSERT_EQ(f.printer.commands.size(), 1u);
      EXPECT_EQ(f.printer.commands[0].relativecontrol().axis(), k5::control::X);
      EXPECT_EQ(f.printer.commands[0].relativecontrol().value(), *c.sent);
      EXPECT_FALSE(dialog->isVisible());
    } else {
      EXPECT_TRUE(f.printer.commands.empty());
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(dialog->invalidEntry()->isVisible());
    }
    delete dialog;
  }
}

// Minus stays on the left and plus on the right in a right-to-left window, because the controls
// stand for directions of the machine. In each group index 0 is a minus step and index 3 a plus
// step, so comparing these two shows whether the row was mirrored.
TEST(MotionControls, KeepTheirPhysicalOrderRightToLeft) {
  MachineFixture f;
  f.connect();
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  auto* column = new QVBoxLayout(&window);
  auto* panel = new AxisControlPanel(f.stores(), &window);
  column->addWidget(panel);
  auto* row = new WallDistanceStepRow(true, true, false, f.stores(), &window);
  column->addWidget(row);
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  // The controls sit in different parents, so their positions are comparable only after mapping
  // them to the window.
  const auto xOf = [&](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).x(); };
  const auto* x = panel->findChild<StepButtons*>("stepButtons_x");
  ASSERT_NE(x, nullptr);
  EXPECT_LT(xOf(x->buttons()[0]), xOf(x->buttons()[3])) << "-0.5 mm left of +0.5 mm";
  EXPECT_EQ(x->buttons()[0]->glyph(), glyph::arrowBack) << "and its arrow points left";
  const auto* steer = panel->findChild<SteerStepButtons*>();
  ASSERT_NE(steer, nullptr);
  EXPECT_LT(xOf(steer->buttons()[0]), xOf(steer->buttons()[3]));
  const auto* z = panel->findChild<WallDistanceSteps*>();
  ASSERT_NE(z, nullptr);
  EXPECT_LT(xOf(z->buttons()[0]), xOf(z->buttons()[3]));
  // In the row with a slider, the order is minus steps, slider, plus steps; these two lines
  // together hold the slider between them.
  EXPECT_LT(xOf(row->buttons()[0]), xOf(row->slider()));
  EXPECT_LT(xOf(row->slider()), xOf(row->buttons()[3]));
  // The texts keep reading right to left.
  EXPECT_TRUE(row->findChild<QLabel*>("wallDistanceTitle")->isRightToLeft());
  EXPECT_TRUE(panel->isRightToLeft());
  // The tooltip carries the isolating marks around the number, which keep the minus sign and the
  // unit in place within right-to-left text.
  EXPECT_EQ(row->buttons()[0]->toolTip(), isolatedNumber("-0.5mm"));
}

// The print progress page's wall-distance switch stands in a row of steps that keeps minus at
// the left in every language; the switch itself turns with the window, as the control page's
// does: on at the left right to left.
TEST(MotionControls, TheWallDistanceSwitchIsMirroredInItsStepRow) {
  MachineFixture f;
  f.connect();
  // Builds a new window for each picture and returns the switch as drawn, either alone or inside
  // the step row. Pictures are compared because the mirroring shows in the drawing, not in a value
  // that could be asked for.
  const auto drawn = [&](Qt::LayoutDirection direction, bool inStepRow) {
    QWidget window;
    window.setLayoutDirection(direction);
    auto* column = new QVBoxLayout(&window);
    AutoDistanceSwitch* shown = nullptr;
    if (inStepRow) {
      auto* status = new WallDistanceStatus(f.stores(), &window);
      column->addWidget(status);
      shown = status->steps()->autoSwitch();
    } else {
      shown = new AutoDistanceSwitch(f.stores(), &window);
      column->addWidget(shown);
    }
    window.resize(600, 300);
    window.show();
    QApplication::processEvents();
    // The lambda returns a picture, and an ASSERT macro may only be used where nothing is
    // returned. So the failure is recorded here and an empty picture is returned on the next line.
    EXPECT_NE(shown, nullptr);
    if (shown == nullptr) return QImage();
    return shown->grab().toImage();
  };
  const QImage alone = drawn(Qt::RightToLeft, false);
  // The two directions must differ when the switch stands alone. Without this, the two comparisons
  // below would also hold for a switch that ignores the direction.
  EXPECT_NE(alone, drawn(Qt::LeftToRight, false)) << "a switch is mirrored right to left";
  EXPECT_EQ(drawn(Qt::RightToLeft, true), alone);
  EXPECT_EQ(drawn(Qt::LeftToRight, true), drawn(Qt::LeftToRight, false));
}

// A number's unit reads after it, "35.0 mm", in a right-to-left window too: mirrored, "mm" stood
// before the wall distance's field and the kit's number field, away from the number.
TEST(WallDistanceDialog, TheUnitStandsAfterTheNumberRightToLeft) {
  MachineFixture f;
  f.connect();
  // Set for the whole application, so that the dialogs, which are windows of their own, take the
  // direction too. The last line of the test sets it back.
  QApplication::setLayoutDirection(Qt::RightToLeft);
  // Each entry opens one place that shows a number with a unit, and returns the field and its unit
  // label. The window passed in is used by the number field alone; the dialogs bring their own.
  struct Entry {
    const char* what;
    std::function<std::pair<QLineEdit*, QLabel*>(QWidget*)> open;
  };
  const std::vector<Entry> entries = {
      {"the wall distance",
       [&](QWidget*) {
         auto* dialog = new AutomaticDistanceControlPanel(f.stores());
         f.navigator.openDialog(dialog);
         return std::pair{dialog->field(), dialog->findChild<QLabel*>(QStringLiteral("suffix"))};
       }},
      {"the kit's number field",
       [](QWidget* window) {
         NumberFieldOptions options;
         options.label = QStringLiteral("Width");
         options.suffix = QStringLiteral("mm");
         options.initialValue = QStringLiteral("35.0");
         auto* field = new NumberField(std::move(options), window);
         window->layout()->addWidget(field);
         return std::pair{field->lineEdit(), field->suffixWidget()};
       }},
      // The move and wheel dialogs put their "mm" at the far end, before the number as it reads.
      {"the move dialog",
       [&](QWidget*) {
         auto* dialog = new MoveToPositionDialog(0, f.stores());
         f.navigator.openDialog(dialog);
         return std::pair{dialog->field(), dialog->findChild<QLabel*>(QStringLiteral("suffix"))};
       }},
      {"the wheel dialog",
       [&](QWidget*) {
         auto* dialog = new AdjustWheelDiameterDialog(148060, [](qint64) {});
         f.navigator.openDialog(dialog);
         QLineEdit* field = dialog->imageWidthField();
         // This dialog's unit label is looked up without a name, as the first label found under
         // the field's parent.
         return std::pair{field, field->parentWidget()->findChild<QLabel*>()};
       }},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.what);
    QWidget window;
    new QVBoxLayout(&window);
    window.resize(400, 200);
    const auto [field, unit] = entry.open(&window);
    ASSERT_NE(unit, nullptr);
    // The window that holds the field is shown, whichever it is: the dialog's own for the dialogs,
    // the local one for the number field.
    QWidget* shown = field->window();
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(shown->isRightToLeft());
    // The unit's left edge must not lie before the field's right edge. Screen coordinates are used
    // since the two need not share a parent.
    EXPECT_GE(unit->mapToGlobal(QPoint(0, 0)).x(), field->mapToGlobal(QPoint(field->width(), 0)).x());
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight) << "the number reads from its start";
  }
  // The dialogs opened in the loop stay open until here. They are closed before the direction
  // changes back.
  for (QDialog* d : f.dialogs()) d->close();
  QApplication::setLayoutDirection(Qt::LeftToRight);
}

// Opens the wall-distance dialog and submits a distance typed into it.
AutomaticDistanceControlPanel* submitDistance(MachineFixture& f, const char* text) {
  auto* dialog = new AutomaticDistanceControlPanel(f.stores());
  f.navigator.openDialog(dialog);
  dialog->field()->setText(QString::fromLatin1(text));
  dialog->submit();
  return dialog;
}

// The warning asks with its confirmation first and cancel after it, Cancel its default, under the
// dialogs' one title size.
TEST(WallDistanceDialog, WarningPutsConfirmBeforeCancelUnderAHeadlineTitle) {
  ScopedTheme theme;
  MachineFixture f;
  f.connect();
  auto* dialog = submitDistance(f, "2.5");
  f.advance(100ms);
  f.time.advance(100ms);
  QDialog* warning = f.dialog("wallDistanceWarning");
  ASSERT_NE(warning, nullptr);
  // The buttons' screen positions compared below are meaningful only after the window is shown and
  // laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(warning));
  const int headline = static_cast<int>(AppTheme::current().text()[TextRole::headlineSmall].size);
  for (QDialog* d : {static_cast<QDialog*>(dialog), warning}) {
    auto* title = d->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    // The size is read through QFontInfo, which reports the font really in use and not just the
    // one that was requested.
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), headline) << d->objectName().toStdString();
  }
  QPushButton* confirm = MachineFixture::button(warning, "confirmButton");
  QPushButton* cancel = MachineFixture::button(warning, "cancelButton");
  EXPECT_LT(confirm->mapToGlobal(QPoint(0, 0)).x(), cancel->mapToGlobal(QPoint(0, 0)).x());
  EXPECT_TRUE(hasKitButtonRow(warning));
  EXPECT_TRUE(cancel->isDefault());
  EXPECT_FALSE(confirm->isDefault());
  // The warning is closed so that it does not stay open after the checks.
  warning->reject();
}

// The setting is written when the distance is sent, so reading it shows that Enter went the whole
// way: 5 cm is 50 mm, stored as 50000 micrometres.
TEST(WallDistanceDialog, EnterSubmitsToo) {
  MachineFixture f;
  f.connect();
  f.loaded.settings->setUnit(Unit::cm);
  auto* dialog = new AutomaticDistanceControlPanel(f.stores());
  f.navigator.openDialog(dialog);
  dialog->field()->setText("5");
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  f.advance(100ms);
  f.time.advance(100ms);
  EXPECT_EQ(f.loaded.settings->wallDistance(), 50000);
}

TEST(WallDistanceDialog, WarningCancelSendsNothing) {
  MachineFixture f;
  f.connect();
  auto* dialog = submitDistance(f, "2.5");
  // From the submit until the answer the dialog is busy and its field is locked, so the entry
  // cannot change while the control is being switched on. Cancelling the warning ends that state.
  EXPECT_TRUE(dialog->busy());
  EXPECT_TRUE(dialog->field()->isReadOnly());
  f.advance(100ms);
  f.time.advance(100ms);
  QTest::mouseClick(MachineFixture::button(f.dialog("wallDistanceWarning"), "cancelButton"), Qt::LeftButton);
  EXPECT_FALSE(dialog->busy());
  // Only the switch-on went out; the control stays on.
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_EQ(f.printer.commands[0].command_case(), k5::DeviceMessage::kControlDistctrl);
  EXPECT_TRUE(f.printer.automaticDistanceControl());
}

// ---- Keys, as the user presses them ---------------------------------------------------------

// The widget that the keyboard reaches: the focus of the active window.
QWidget* keyboardTarget() {
  return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

// The assertion leaves this helper and not the test that called it; the failure is recorded, and
// the test's next checks still run.
void press(Qt::Key key) {
  QWidget* target = keyboardTarget();
  ASSERT_NE(target, nullptr) << "no window takes keys";
  QTest::keyClick(target, key);
}

void type(const QString& text) {
  QWidget* target = keyboardTarget();
  ASSERT_NE(target, nullptr) << "no window takes keys";
  QTest::keyClicks(target, text);
}

// How a notice over the wall-distance dialog is closed.
enum class Closing { enter, escape, windowClose, cancelButton };

// Each way of closing goes to the notice itself and not to the dialog under it. The keys go to the
// widget that has the notice's focus, or to the notice when none has, so Enter presses what the
// user would press.
void closeNotice(QDialog* notice, Closing how) {
  switch (how) {
    // The keys reach the notice, the window that a window manager activates when it opens.
    case Closing::enter:
      QTest::keyClick(notice->focusWidget() ? notice->focusWidget() : notice, Qt::Key_Return);
      break;
    case Closing::escape:
      QTest::keyClick(notice->focusWidget() ? notice->focusWidget() : notice, Qt::Key_Escape);
      break;
    case Closing::windowClose: {
      // What the window's close button delivers.
      QCloseEvent event;
      // The event goes to the native window's object and reaches the dialog through it, unlike a
      // direct call of close().
      QCoreApplication::sendEvent(notice->windowHandle(), &event);
      break;
    }
    case Closing::cancelButton:
      QTest::mouseClick(MachineFixture::button(notice, "cancelButton"), Qt::LeftButton);
      break;
  }
}

// The entry decides which notice appears: "abc" is no number, "99" lies above 60 mm, and "2.5" is
// valid but asks first.
struct NoticeCase {
  const char* entry;
  const char* notice;
  Closing closing;
};

class WallDistanceNotice : public ::testing::TestWithParam<NoticeCase> {};

// One Enter is one submit: one switch-on and one notice. However the notice is closed, the dialog
// takes the next entry from the keyboard and sends it.
TEST_P(WallDistanceNotice, OneEnterOneNoticeAndTheDialogTakesTheNextEntry) {
  const NoticeCase& c = GetParam();
  MachineFixture f;
  f.connect();
  // With the control already reported on, the first check succeeds within the submit, so the
  // notice is there right after Enter without moving a clock.
  f.scenario([](sim::PrinterState& s) { s.driveParams.set_autodistctrlsetting(true); });
  f.advance(100ms);
  ASSERT_TRUE(f.printer.automaticDistanceControl());
  f.printer.clear();
  auto* dialog = new AutomaticDistanceControlPanel(f.stores());
  f.navigator.openDialog(dialog);
  // Keys are sent to whatever holds the focus, so the test waits until the dialog is active and
  // its field focused before it types.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->field(), kConditionDeadlineMs);
  type(QString::fromLatin1(c.entry));
  press(Qt::Key_Return);

  EXPECT_EQ(f.dialogs(QString::fromLatin1(c.notice)).size(), 1);
  EXPECT_EQ(f.dialogs().size(), 2) << "the dialog and one notice";
  // The switch-on goes out although the control was on already; a single one shows that Enter was
  // not also taken as a press of the default button, which would submit a second time.
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrl), 1);
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
  QDialog* notice = f.dialog(QString::fromLatin1(c.notice));
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(notice));
  closeNotice(notice, c.closing);
  QTRY_VERIFY_WITH_TIMEOUT(f.dialogs(QString::fromLatin1(c.notice)).isEmpty(), kConditionDeadlineMs);
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->busy());
  // Closing the notice must give the focus back to the field. The next entry is typed without a
  // click, as a user would do it.
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->field(), kConditionDeadlineMs);
  type(QStringLiteral("20"));
  // The text is exactly "20": typing replaced the refused entry and did not add to it, as in
  // "abc20". This needs the old text to be selected or removed when the focus returns.
  EXPECT_EQ(dialog->field()->text(), "20");
  press(Qt::Key_Return);
  f.advance(100ms);
  f.time.advance(100ms);
  // The list has not been emptied since the first entry, so one distance command in total means
  // that the noticed entry was not sent late.
  ASSERT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 1);
  EXPECT_EQ(f.printer.commands.back().controldistctrldist().distance(), 20000);
  EXPECT_TRUE(f.dialogs().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, WallDistanceNotice,
                         ::testing::Values(NoticeCase{"abc", "wallDistanceInvalidNotice", Closing::enter},
                                           NoticeCase{"abc", "wallDistanceInvalidNotice", Closing::escape},
                                           NoticeCase{"abc", "wallDistanceInvalidNotice", Closing::windowClose},
                                           NoticeCase{"99", "wallDistanceRangeNotice", Closing::enter},
                                           NoticeCase{"2.5", "wallDistanceWarning", Closing::windowClose},
                                           NoticeCase{"2.5", "wallDistanceWarning", Closing::escape},
                                           NoticeCase{"2.5", "wallDistanceWarning", Closing::cancelButton},
                                           // Enter takes the warning's safe answer.
                                           NoticeCase{"2.5", "wallDistanceWarning", Closing::enter}));

// The limit question over the move dialog, closed by the window's close, leaves the move dialog
// taking keys; Enter and Escape are its cancel, which closes both; one Enter asked once.
TEST(MoveToPosition, TheLimitQuestionAsksOnceAndLeavesTheDialogTakingKeys) {
  for (const Closing closing : {Closing::escape, Closing::windowClose, Closing::enter}) {
    SCOPED_TRACE(static_cast<int>(closing));
    MachineFixture f;
    f.connect();
    // With the drive parameters cleared the printer reports no upper limit, so a vertical move
    // cannot be checked against one and the dialog asks.
    f.scenario([](sim::PrinterState& s) { s.driveParams.Clear(); });
    f.advance(100ms);
    f.printer.clear();
    auto* dialog = new MoveToPositionDialog(0, f.stores());
    f.navigator.openDialog(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->field(), kConditionDeadlineMs);
    type(QStringLiteral("10"));
    press(Qt::Key_Return);
    ASSERT_EQ(f.dialogs("noLimitQuestion").size(), 1);
    QDialog* question = f.dialog("noLimitQuestion");
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    closeNotice(question, closing);
    QTRY_VERIFY_WITH_TIMEOUT(f.dialogs("noLimitQuestion").isEmpty(), kConditionDeadlineMs);
    EXPECT_TRUE(f.printer.commands.empty());
    // Enter lands on the question's cancel button, where its focus opens, so it counts as a
    // refusal and not as consent to the move. Closing by the window is the one way here that
    // returns to the move dialog.
    if (closing == Closing::enter || closing == Closing::escape) {
      // Enter on the cancel the focus opens on, and Escape, are the question's cancel, which
      // closes both.
      EXPECT_TRUE(f.dialogs().isEmpty());
      continue;
    }
    ASSERT_TRUE(dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->field(), kConditionDeadlineMs);
    // The choice of a horizontal move avoids a second question, since no height limit applies to
    // it. The click must leave the focus in the field, because the next keys are typed without
    // another click there.
    QTest::mouseClick(dialog->horizontalButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), dialog->field(), kConditionDeadlineMs);
    type(QStringLiteral("5"));
    press(Qt::Key_Return);
    ASSERT_EQ(f.printer.commands.size(), 1u);
    EXPECT_EQ(f.printer.commands[0].relativecontrol().value(), 5000);
    EXPECT_TRUE(f.dialogs().isEmpty());
  }
}

// A comma is no decimal point in any locale, and the point is one in all of them. Nothing but the
// switch-on goes out for a refused text.
TEST(WallDistanceDialog, CommasAreInvalidEntriesAndThePointIsTheDecimalPointEverywhere) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<std::int32_t> sent;
  };
  // "10.000" in German is 10 mm and sent as 10000. Read with a thousands separator it would be
  // 10000 mm, far above the limit of 60 mm.
  const Case cases[] = {{"en", "12,5", std::nullopt}, {"de", "12,5", std::nullopt}, {"en", "3.970", 3970},
                        {"de", "3.970", 3970},        {"de", "10.000", 10000},      {"de", "3.97", 3970},
                        {"de", "12.5", 12500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.text);
    // Each case gets its own fixture, so the count of one switch-on below belongs to this case
    // alone.
    MachineFixture f;
    f.connect();
    f.loaded.settings->setLocale(QString::fromLatin1(c.locale));
    auto* dialog = submitDistance(f, c.text);
    f.advance(100ms);
    f.time.advance(100ms);
    // Holds for accepted and refused texts alike, since the switch-on comes before the text is
    // judged.
    EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrl), 1);
    if (c.sent) {
      ASSERT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 1);
      EXPECT_EQ(f.printer.commands.back().controldistctrldist().distance(), *c.sent);
    } else {
      EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
      EXPECT_NE(f.dialog("wallDistanceInvalidNotice"), nullptr);
      EXPECT_TRUE(dialog->isVisible());
    }
  }
}

// Follows the waiting one check at a time. The submit makes the first check at once, and each 100
// ms of timer time makes another; the one after the printer's report sends the distance and closes
// the dialog.
TEST(WallDistanceDialog, SwitchOnConfirmedOnTheThirdTrySendsTheDistance) {
  MachineFixture f;
  f.connect();
  f.scenario([](sim::PrinterState& s) { s.driveParams.set_autodistctrlsetting(false); });
  auto* dialog = submitDistance(f, "20");
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].controldistctrl().autodistctrlstate()) << "switched on at once";
  EXPECT_EQ(dialog->tries(), 1);
  f.time.advance(100ms);
  EXPECT_EQ(dialog->tries(), 2);
  // The second check still sees the control off, because the printer's clock has not moved. No
  // distance may go out on the strength of the request alone.
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
  f.advance(100ms);  // the printer reports the control on
  f.time.advance(100ms);
  EXPECT_EQ(dialog->tries(), 3);
  ASSERT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 1);
  EXPECT_EQ(f.printer.commands.back().controldistctrldist().distance(), 20000);
  EXPECT_EQ(f.loaded.settings->wallDistance(), 20000);
  EXPECT_TRUE(f.dialogs("wallDistanceDialog").isEmpty());
}

TEST(WallDistanceDialog, UnconfirmedControlEndsInTheNoticeAfterElevenChecks) {
  MachineFixture f;
  f.connect();
  auto* dialog = submitDistance(f, "20");
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].controldistctrl().autodistctrlstate());
  // The simulated printer never gets to answer: its clock stands still.
  EXPECT_EQ(dialog->tries(), 1);
  // The submit made check 1, so ten timer steps bring the count to 11. The dialog gives up on the
  // step after that, 1100 ms after the submit, and becomes usable again.
  for (int i = 0; i < 10; ++i) f.time.advance(100ms);
  EXPECT_EQ(dialog->tries(), 11);
  EXPECT_EQ(f.dialog("wallDistanceFailureNotice"), nullptr);
  f.time.advance(100ms);
  EXPECT_NE(f.dialog("wallDistanceFailureNotice"), nullptr);
  EXPECT_FALSE(dialog->busy());
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
}

TEST(WallDistanceDialog, ClosingStopsTheRetries) {
  MachineFixture f;
  f.connect();
  auto* dialog = submitDistance(f, "20");
  EXPECT_TRUE(dialog->retryPending());
  dialog->reject();
  // The retry timer must end with the dialog and not at its next tick, since a tick after closing
  // could still send a distance the user gave up.
  EXPECT_EQ(f.time.activeTimers(), 0);
  flushDeletes();
  f.advance(100ms);
  // Two seconds are more than the 1100 ms in which the retries run out, and the printer has
  // reported in between. A retry that survived the closing would have sent the distance by now.
  f.time.advance(2000ms);
  EXPECT_EQ(count(f.printer.commands, k5::DeviceMessage::kControlDistctrlDist), 0);
}

TEST(WallDistanceDialog, PrefillAndFirmwareNotice) {
  MachineFixture f;
  f.loaded.settings->setWallDistance(12345);
  // The stored 12345 micrometres are shown with one decimal in each unit: 12.345 mm as "12.3",
  // 1.2345 cm as "1.2", and about 0.486 inch as "0.5".
  for (auto [unit, text] : {std::pair{Unit::mm, "12.3"}, {Unit::cm, "1.2"}, {Unit::deimalInch, "0.5"}}) {
    f.loaded.settings->setUnit(unit);
    AutomaticDistanceControlPanel dialog(f.stores());
    EXPECT_EQ(dialog.field()->text(), text);
    // The prefilled text is selected as a whole, so the first key typed replaces it.
    EXPECT_EQ(dialog.field()->selectedText(), text);
    // Not connected: only the firmware notice.
    EXPECT_TRUE(dialog.showsFirmwareNotice());
  }
  f.connect();
  // A second dialog is built after connecting, because the notice is checked here at the moment a
  // dialog opens.
  AutomaticDistanceControlPanel dialog(f.stores());
  EXPECT_FALSE(dialog.showsFirmwareNotice());
}

TEST(WallDistanceControls, WidthsAndAutomaticControl) {
  MachineFixture f;
  f.connect();
  f.scenario([](sim::PrinterState& s) { s.driveParams.set_autodistctrlsetting(false); });
  QWidget window;
  auto* toggle = new AutomaticDistanceControlToggle(false, f.stores(), &window);
  window.show();
  // The step buttons give way to the slider as the width shrinks: four at 950, two at 850, none at
  // 800. At 640 the parts stand in a column.
  for (auto [width, buttons] : {std::pair{800, 0}, {850, 2}, {950, 4}}) {
    window.resize(width, 400);
    EXPECT_EQ(static_cast<int>(toggle->stepRow()->visibleButtons().size()), buttons) << width;
  }
  window.resize(640, 400);
  EXPECT_TRUE(toggle->inColumn());
  // The switch sends the opposite of what the printer reports.
  QTest::mouseClick(toggle->autoSwitch(), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].controldistctrl().autodistctrlstate());
  // The switch shows what the printer reports and not what was clicked, so it stays off until the
  // printer has run and answered.
  EXPECT_FALSE(toggle->autoSwitch()->isChecked());
  f.advance(60ms);
  EXPECT_TRUE(toggle->autoSwitch()->isChecked());
  // Automatic control on: the z slider does not move, the steps still send.
  window.resize(950, 400);
  ContinuousAxisSlider* slider = toggle->stepRow()->slider();
  f.printer.clear();
  // Both press and release are sent, since a slider could start a motion on the one and end it on
  // the other. Neither may send a datagram or move the handle.
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->positionOf(0.7).toPoint());
  QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->positionOf(0.7).toPoint());
  EXPECT_TRUE(f.printer.datagrams.empty());
  EXPECT_DOUBLE_EQ(slider->value(), 0);
  QTest::mouseClick(toggle->stepRow()->buttons()[3], Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  // Steps are sent in micrometres: the outer plus button is 0.5 mm, so 500.
  EXPECT_EQ(f.printer.commands[0].controlwalldistancestep().value(), 500);
}

// The text follows the unit setting while the widget exists: 42500 micrometres read "42.5 mm" and,
// after the change, "4.25 cm". The step stays in micrometres, -500 for the outer minus button,
// whatever the unit.
TEST(WallDistanceControls, StatusShowsTheDistance) {
  MachineFixture f;
  f.connect();
  f.scenario([](sim::PrinterState& s) { s.headDistance = 42500; });
  WallDistanceStatus status(f.stores());
  EXPECT_EQ(status.distanceText(), "42.5 mm");
  f.loaded.settings->setUnit(Unit::cm);
  EXPECT_EQ(status.distanceText(), "4.25 cm");
  QTest::mouseClick(status.steps()->buttons()[0], Qt::LeftButton);
  EXPECT_EQ(f.printer.commands.at(0).controlwalldistancestep().value(), -500);
}

// ---- Move to position ---------------------------------------------------------------------

TEST(MoveToPosition, OpensWithTheHeightAndKeepsTheChoicesConsistent) {
  MachineFixture f;
  f.connect();
  // The position is held in micrometres and shown in millimetres without losing digits: 1234567
  // becomes "1234.567". A whole number keeps its point, as in "1200.0".
  for (auto [position, text] : {std::pair<std::int64_t, const char*>{1234567, "1234.567"}, {1200000, "1200.0"}}) {
    MoveToPositionDialog dialog(position, f.stores());
    EXPECT_EQ(dialog.field()->text(), text);
    EXPECT_EQ(dialog.field()->selectedText(), text);
  }
  MoveToPositionDialog dialog(1200000, f.stores());
  EXPECT_FALSE(dialog.relative());
  EXPECT_TRUE(dialog.vertical());
  // The two pairs of choices depend on each other, as an absolute move is only vertical. Choosing
  // horizontal therefore switches to relative, and choosing absolute switches back to vertical.
  QTest::mouseClick(dialog.horizontalButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.relative());
  EXPECT_FALSE(dialog.vertical());
  // Changing between absolute and relative rewrites the field, since the same number would mean
  // something else: a relative move starts at "0", an absolute one at the height the dialog opened
  // with.
  EXPECT_EQ(dialog.field()->text(), "0");
  QTest::mouseClick(dialog.absoluteButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.relative());
  EXPECT_TRUE(dialog.vertical());
  EXPECT_EQ(dialog.field()->text(), "1200.0");
  QTest::mouseClick(dialog.relativeButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.field()->text(), "0");
  dialog.field()->setText("7");
  // Vertical is already chosen here, so the click hits a checked toggle. It must stay checked, and
  // the typed "7" must survive because nothing changed.
  QTest::mouseClick(dialog.verticalButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.relative());
  EXPECT_EQ(dialog.field()->text(), "7");
  EXPECT_TRUE(dialog.verticalButton()->isChecked());
  EXPECT_TRUE(dialog.relativeButton()->isChecked());
}

// The point is the fields' decimal point in every language, as the prefill writes it: the height
// the dialog opens with, confirmed as shown, is where the axis goes, by Enter and by OK alike.
TEST(MoveToPosition, ThePrefilledHeightConfirmedAsShownMovesThereInEveryLocale) {
  MachineFixture f;
  f.connect();
  f.scenario([](sim::PrinterState& s) {
    s.driveParams.Clear();
    *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(3000000);
  });
  f.advance(100ms);
  for (const QString& locale : l10n::supportedLanguageCodes()) {
    f.loaded.settings->setLocale(locale);
    // The positions are chosen for their text: 5 is shown as 0.005 and 2999999 as 2999.999, where
    // a lost digit or a misread point would change the command. The last one has no fraction.
    for (const std::int64_t position : {1234567, 5, 970, 2999999, 1200000}) {
      for (const bool byEnter : {true, false}) {
        SCOPED_TRACE(testing::Message() << locale.toStdString() << " " << position << (byEnter ? " Enter" : " OK"));
        auto* dialog = new MoveToPositionDialog(position, f.stores());
        f.navigator.openDialog(dialog);
        f.printer.clear();
        if (byEnter) {
          ASSERT_TRUE(pressWhenActive(dialog, Qt::Key_Return));
        } else {
          QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        }
        ASSERT_EQ(f.printer.commands.size(), 1u) << "shown: " << dialog->field()->text().toStdString();
        // The text is parsed back into micrometres, and the result must equal the starting
        // position exactly, without a rounding error.
        EXPECT_EQ(f.printer.commands[0].controlvheight().position(), position);
        EXPECT_TRUE(f.dialogs().isEmpty());
        // The closed dialog is deleted before the next one opens, since deleteLater would
        // otherwise wait for the event loop.
        flushDeletes();
      }
    }
  }
}

// An empty upper means that the printer reports no upper limit. The position is the height that
// relative moves count from, and sent is the command's value in micrometres: the step for a
// relative move, the target height for an absolute one.
struct MoveCase {
  std::optional<std::int64_t> upper;
  std::int64_t position;
  bool relative, vertical;
  QString text;
  bool asks;
  std::int64_t sent;
};

class MoveLimits : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveLimits, AskWhenTheMoveLeavesTheLimit) {
  const MoveCase& c = GetParam();
  MachineFixture f;
  f.connect();
  f.scenario([&](sim::PrinterState& s) {
    // The parameters are cleared first so that a limit from the simulated printer's own defaults
    // cannot take part; then the row's limit is set if it has one.
    s.driveParams.Clear();
    if (c.upper) *s.driveParams.mutable_verticalhardupperlimit() = makeNullableInt(*c.upper);
  });
  auto* dialog = new MoveToPositionDialog(c.position, f.stores());
  f.navigator.openDialog(dialog);
  if (!c.vertical) dialog->chooseVertical(false);
  if (c.relative) dialog->chooseRelative(true);
  // The text is entered after the choices, because choosing relative or horizontal rewrites the
  // field.
  dialog->field()->setText(c.text);
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  QDialog* question = f.dialog("noLimitQuestion");
  EXPECT_EQ(question != nullptr, c.asks);
  if (question) {
    EXPECT_TRUE(f.printer.commands.empty());
    // Continuing after the question sends the same move that would have gone out without it, so
    // both paths meet in the checks below. Nothing may have been sent before the answer.
    QTest::mouseClick(MachineFixture::button(question, "continueButton"), Qt::LeftButton);
  }
  ASSERT_EQ(f.printer.commands.size(), 1u);
  const auto& m = f.printer.commands[0];
  // The kind of move decides the message: relative moves name an axis, Y for vertical and X for
  // horizontal, while an absolute move carries a height alone.
  if (c.relative) {
    EXPECT_EQ(m.relativecontrol().axis(), c.vertical ? k5::control::Y : k5::control::X);
    EXPECT_EQ(m.relativecontrol().value(), c.sent);
  } else {
    EXPECT_EQ(m.controlvheight().position(), c.sent);
  }
  EXPECT_TRUE(f.dialogs("moveToPositionDialog").isEmpty());
  EXPECT_TRUE(f.dialogs("noLimitQuestion").isEmpty());
}

// The question depends on the height the move ends at. From 2999000 a step of 5000 ends at
// 3004000, above 3000000, and asks; the same step from 1000000 does not. Without a limit a
// vertical move asks, a horizontal one does not. Fractions are rounded to the nearest micrometre,
// with halves away from zero: -12345.6 becomes -12346 and 0.5 becomes 1.
INSTANTIATE_TEST_SUITE_P(Table, MoveLimits,
                         ::testing::Values(MoveCase{{}, 1000000, true, true, "5", true, 5000},
                                           MoveCase{3000000, 1000000, false, true, "2999.9", false, 2999900},
                                           MoveCase{3000000, 1000000, false, true, "3000.5", true, 3000500},
                                           MoveCase{3000000, 1000000, true, true, "5", false, 5000},
                                           // Relative moves count from the current height.
                                           MoveCase{3000000, 2999000, true, true, "5", true, 5000},
                                           MoveCase{{}, 0, true, false, "-12.3456", false, -12346},
                                           MoveCase{{}, 0, true, false, "0.0005", false, 1}));

TEST(MoveToPosition, CancelAndJunkSendNothing) {
  MachineFixture f;
  f.connect();
  auto* dialog = new MoveToPositionDialog(0, f.stores());
  f.navigator.openDialog(dialog);
  dialog->chooseVertical(false);
  // The large number marks the edge of the message's 32-bit field: 2147483.648 mm is 2147483648
  // micrometres, one more than such a field can hold. It is refused and not wrapped to a negative
  // move.
  for (const char* junk : {"abc", "", "nan", "inf", "1e300", "2147483.648", "12,5"}) {
    dialog->field()->setText(junk);
    dialog->move();
    EXPECT_EQ(f.dialogs("moveToPositionDialog").size(), 1) << junk;
  }
  EXPECT_TRUE(f.printer.commands.empty());
  // The absolute choice takes another path to another message, so an impossible number is tried
  // there as well.
  dialog->chooseRelative(false);
  dialog->field()->setText("1e300");
  dialog->move();
  EXPECT_TRUE(f.printer.commands.empty());
  // The limit question's cancel closes both.
  dialog->field()->setText("10");
  // With a usable number the absolute move gets as far as the limit question, and cancelling it
  // closes the move dialog as well, with still nothing sent.
  dialog->move();
  QTest::mouseClick(MachineFixture::button(f.dialog("noLimitQuestion"), "cancelButton"), Qt::LeftButton);
  EXPECT_TRUE(f.dialogs().isEmpty());
  EXPECT_TRUE(f.printer.commands.empty());
}

// ---- Initialize, axis dialog --------------------------------------------------------------

// The initialization dialog, drawn inside the page, takes the corners of the dialogs that open as
// windows, and their padding.
TEST(InitializeDevice, TakesTheDialogsCornersAndPadding) {
  ScopedTheme theme;
  MachineFixture f;
  QWidget page;
  page.setAutoFillBackground(true);
  QPalette red = page.palette();
  // The page is red so that a rounded corner would show: the page's colour would come through at
  // the outermost pixels, where the dialog's surface is expected.
  red.setColor(QPalette::Window, Qt::red);
  page.setPalette(red);
  page.resize(700, 400);
  auto* dialog = new InitializeDeviceDialog(f.stores(), &page);
  dialog->setGeometry(50, 50, 600, 300);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  const QImage image = page.grab().toImage();
  const QColor surface = AppTheme::current().colors().surface;
  // The geometry starts at 50, 50 and is 600 by 300, so its last pixels are 50 + 600 - 1 = 649
  // across and 50 + 300 - 1 = 349 down.
  for (const QPoint corner : {QPoint(50, 50), QPoint(649, 50), QPoint(50, 349), QPoint(649, 349)}) {
    EXPECT_TRUE(closeColours(image.pixelColor(corner), surface)) << corner.x() << "," << corner.y();
  }
  const QMargins padding(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  EXPECT_EQ(dialog->layout()->contentsMargins(), padding);
}

// The rails button sends at once, while the steering button first asks. Both lead to the same
// message with the same time and differ in the rails flag.
TEST(InitializeDevice, BothButtonsSendTheSameMessageApartFromRails) {
  MachineFixture f;
  f.connect();
  InitializeDeviceDialog dialog(f.stores());
  QTest::mouseClick(dialog.railsButton(), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  EXPECT_TRUE(f.printer.commands[0].initializedevice().onrails());
  EXPECT_EQ(f.printer.commands[0].initializedevice().time(), 1700000000u);
  EXPECT_EQ(dialog.railsButton()->property("tutorialTarget").toString(),
            tutorialTargetName(TutorialTarget::railsButton));
  QTest::mouseClick(dialog.steeringButton(), Qt::LeftButton);
  // The count stays at 1 while the confirmation is open and also after its cancel. The second
  // click must open a new confirmation, and just its confirm button sends.
  EXPECT_EQ(f.printer.commands.size(), 1u);
  QDialog* confirmation = f.dialog("initSteeringConfirmation");
  ASSERT_NE(confirmation, nullptr);
  QTest::mouseClick(MachineFixture::button(confirmation, "cancelButton"), Qt::LeftButton);
  EXPECT_EQ(f.printer.commands.size(), 1u);
  QTest::mouseClick(dialog.steeringButton(), Qt::LeftButton);
  QTest::mouseClick(MachineFixture::button(f.dialog("initSteeringConfirmation"), "confirmButton"), Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 2u);
  EXPECT_FALSE(f.printer.commands[1].initializedevice().onrails());
  EXPECT_EQ(f.printer.commands[1].initializedevice().time(), 1700000000u);
  // The simulated printer initializes.
  f.advance(2000ms);
  EXPECT_EQ(f.printer.opState(), k5::IDLE);
  QTest::mouseClick(dialog.infoButton(), Qt::LeftButton);
}

// ---- The keys of the dialogs that act on the printer -------------------------------------

struct KeyCase {
  const char* name;  // the dialog's object name
  std::function<void(MachineFixture&)> open;
  const char* safe;         // the control the focus opens on
  const char* action;       // the button that acts
  QStringList afterEscape;  // the dialogs still open after Escape, as after the dialog's cancel
};

// Finds the button at any depth and returns null when there is none, so a caller that uses the
// result should check it first.
QAbstractButton* buttonIn(QWidget* in, const char* name) {
  return in->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// The names are sorted so that two lists compare equal whatever order the dialogs were opened in.
QStringList openDialogNames(const MachineFixture& f) {
  QStringList names;
  for (QDialog* d : f.dialogs()) names << d->objectName();
  names.sort();
  return names;
}

// The table is built on the first call and kept for the rest of the run. It holds functions and
// not dialogs, because the test opens each one several times, each time in a new fixture.
const std::vector<KeyCase>& keyCases() {
  static const std::vector<KeyCase> cases = {
      {"axisControlDialog",
       [](MachineFixture& f) { f.navigator.openDialog(new AxisControlDialog(f.stores())); },
       "confirmButton",
       "steer_-100",
       {}},
      {"initSteeringConfirmation",
       [](MachineFixture& f) {
         // This dialog is a plain child of the fixture's screen and is not opened through the
         // navigator. It does not count among the open dialogs, so the list after Escape is empty.
         auto* init = new InitializeDeviceDialog(f.stores(), f.screen.get());
         QTest::mouseClick(init->steeringButton(), Qt::LeftButton);
       },
       "cancelButton",
       "confirmButton",
       {}},
      {"noLimitQuestion",
       [](MachineFixture& f) {
         // Without a reported upper limit the vertical move to 10 mm asks, which is the dialog
         // wanted here. The printer has to run once for the change to reach the application.
         f.scenario([](sim::PrinterState& s) { s.driveParams.Clear(); });
         f.advance(100ms);
         auto* move = new MoveToPositionDialog(0, f.stores());
         f.navigator.openDialog(move);
         move->field()->setText(QStringLiteral("10"));
         QTest::mouseClick(move->confirmButton(), Qt::LeftButton);
       },
       // Its cancel closes the move dialog too.
       "cancelButton",
       "continueButton",
       {}},
      {"wallDistanceWarning",
       [](MachineFixture& f) {
         // The warning comes only after the control is reported on, so both clocks move here. The
         // switch-on sent on the way is among the commands the test discards.
         submitDistance(f, "2.5");
         f.advance(100ms);
         f.time.advance(100ms);
       },
       "cancelButton",
       "confirmButton",
       {"wallDistanceDialog"}},
      {"deletePrintFileDialog",
       [](MachineFixture& f) {
         f.navigator.openDialog(new DeletePrintFileDialog(QStringLiteral("7"), QStringLiteral("wall.kvp"), &f.printer));
       },
       "cancelButton",
       "deleteButton",
       {}},
      {"installUpdateDialog",
       [](MachineFixture& f) {
         f.navigator.openDialog(new InstallUpdateDialog(f.printer, QStringLiteral("2.1.20"), std::nullopt));
       },
       "cancelButton",
       "updateButton",
       {}},
      {"printStartPositionSetting",
       [](MachineFixture& f) {
         f.navigator.openDialog(new PrintStartPositionSetting(k5::settings::PRINT_START_TOP_LEFT, f.stores()));
       },
       "cancelButton",
       "confirmButton",
       {}},
      {"saveStartPositionQuestion",
       [](MachineFixture& f) {
         auto* dialog = new PrintStartPositionSetting(k5::settings::PRINT_START_TOP_LEFT, f.stores());
         f.navigator.openDialog(dialog);
         // The question about the default appears on confirming with this box checked. After
         // Escape the setting dialog below it stays open, so the list names it.
         dialog->saveAsDefault()->setChecked(true);
         QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
       },
       "cancelButton",
       "confirmButton",
       {"printStartPositionSetting"}},
  };
  return cases;
}

// Every dialog that acts on the printer opens with the focus on its safe choice; Enter or Space
// there sends nothing. Enter presses the button the user moved to, and only that one; Escape does
// what the dialog's cancel does.
TEST(DialogKeys, FocusOpensOnTheSafeChoiceEnterPressesTheFocusedButtonEscapeCancels) {
  for (const KeyCase& c : keyCases()) {
    const QString name = QString::fromLatin1(c.name);
    const auto opened = [&](MachineFixture& f) -> QDialog* {
      f.connect();
      c.open(f);
      QDialog* dialog = f.dialog(name);
      // The lambda returns a pointer, so it cannot assert by itself. Null tells the caller that
      // the dialog did not open or did not become active.
      if (dialog == nullptr || !QTest::qWaitForWindowActive(dialog)) return nullptr;
      // Commands from opening the dialog are dropped, so what is found later was caused by the key
      // or the click under test.
      f.printer.clear();
      return dialog;
    };
    // Runs both clocks, so that a command sent after a delay or after a printer report still shows
    // up before the checks.
    const auto settle = [](MachineFixture& f) {
      f.advance(100ms);
      f.time.advance(100ms);
    };
    // Qt reports the main Enter key and the one on the number pad as two different keys, and Space
    // presses a focused button as well, so each is tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      SCOPED_TRACE(testing::Message() << c.name << " key " << key << " at open");
      MachineFixture f;
      QDialog* dialog = opened(f);
      ASSERT_NE(dialog, nullptr);
      QAbstractButton* safe = buttonIn(dialog, c.safe);
      ASSERT_NE(safe, nullptr);
      EXPECT_TRUE(QTest::qWaitFor([&] { return safe->hasFocus(); }, 30000))
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
      // No button but the safe one is the default.
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        // A second default button would take Enter whenever the focus is not on a button, so a
        // default anywhere but on the expected control fails.
        EXPECT_TRUE(!b->isDefault() || b == safe) << b->objectName().toStdString();
      }
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key);
      settle(f);
      // The message after the check is evaluated only when the check fails, so front() is called
      // just when there is a command to show.
      EXPECT_TRUE(f.printer.commands.empty()) << f.printer.commands.front().ShortDebugString();
    }
    {
      SCOPED_TRACE(testing::Message() << c.name << " Enter on the action");
      MachineFixture f;
      QDialog* dialog = opened(f);
      ASSERT_NE(dialog, nullptr);
      QAbstractButton* action = buttonIn(dialog, c.action);
      ASSERT_NE(action, nullptr);
      // The focus is moved as the Tab key would move it. Enter must then press this button and not
      // the dialog's default one.
      action->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(action->hasFocus());
      QTest::keyClick(action, Qt::Key_Return);
      settle(f);
      EXPECT_FALSE(f.printer.commands.empty());
    }
    {
      SCOPED_TRACE(testing::Message() << c.name << " Escape and cancel");
      QStringList afterCancel;
      {
        MachineFixture f;
        QDialog* dialog = opened(f);
        ASSERT_NE(dialog, nullptr);
        // The axis dialog has no cancel button; its confirm button merely closes it, and so stands
        // in for cancel.
        QTest::mouseClick(buttonIn(dialog, c.safe == std::string("confirmButton") ? "confirmButton" : "cancelButton"),
                          Qt::LeftButton);
        settle(f);
        afterCancel = openDialogNames(f);
        EXPECT_TRUE(f.printer.commands.empty());
      }
      MachineFixture f;
      QDialog* dialog = opened(f);
      ASSERT_NE(dialog, nullptr);
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
      settle(f);
      EXPECT_TRUE(f.printer.commands.empty());
      // Escape is held to two things: the same dialogs stay open as after cancel, and they are the
      // ones the table names. The second catches a change that alters both ways alike.
      EXPECT_EQ(openDialogNames(f), afterCancel);
      EXPECT_EQ(openDialogNames(f), c.afterEscape);
    }
  }
}

TEST(AxisControlDialog, HoldsTheAxisTable) {
  MachineFixture f;
  f.connect();
  auto* dialog = new AxisControlDialog(f.stores());
  f.navigator.openDialog(dialog);
  // The rows are compared with their order, so a moved or missing axis fails too. The confirm
  // button then closes the dialog.
  EXPECT_EQ(dialog->panel()->rowLetters(), (QStringList{"R", "X", "Y", "Z"}));
  QTest::mouseClick(MachineFixture::button(dialog, "confirmButton"), Qt::LeftButton);
  EXPECT_TRUE(f.dialogs("axisControlDialog").isEmpty());
}

}  // namespace
}  // namespace kv::test
