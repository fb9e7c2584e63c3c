/*
 * Drives the entry widgets as a user would, by key, click and spin box, and checks what they show
 * and what they report. The number fields run the filters after each change and hand the resulting
 * text to a callback, where the tests convert it to the stored value. The limit toggle sends its
 * commands to a recording printer model, and its blink has to follow both the limits and its
 * visibility. Since these are real widgets, several checks hold only after the widget has been
 * shown.
 */
#include "support/page_fixture.h"

#include "controls/entry_widgets.h"
#include "foundation/theme.h"

#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {

TEST(ValueTile, ShowsTheRecommendationAwayFromThreeAndReportsIntegers) {
  std::vector<std::int64_t> reported;
  ValueTile tile("Cyan", 3, [&](std::int64_t v) { reported.push_back(v); });
  EXPECT_EQ(tile.spinBox()->minimum(), 1);
  EXPECT_EQ(tile.spinBox()->maximum(), 5);
  EXPECT_EQ(tile.spinBox()->singleStep(), 1);
  EXPECT_EQ(tile.validationText(), "");
  EXPECT_TRUE(reported.empty());

  // The tile starts at 3, so even the first value here is a change; a spin box sends no signal
  // when set to the value it already has.
  for (int value : {1, 2, 4, 5}) {
    tile.spinBox()->setValue(value);
    EXPECT_EQ(tile.validationText(), "Recommended:  3") << value;
  }
  EXPECT_EQ(reported, (std::vector<std::int64_t>{1, 2, 4, 5}));
  tile.spinBox()->setValue(3);
  EXPECT_EQ(tile.validationText(), "");
  EXPECT_EQ(reported.back(), 3);

  tile.setValue(5);  // the program's own change does not call back
  // Five reports are the four from the loop and the 3 after it; the 5 set just above adds none.
  EXPECT_EQ(reported.size(), 5u);
  EXPECT_EQ(tile.validationText(), "Recommended:  3");
}

TEST(UpperVerticalLimitToggle, ColourAndCommandFollowTheLimits) {
  RecordingPrinterModel printer;
  UpperVerticalLimitToggle toggle(&printer);
  const ColorScheme& colors = AppTheme::current().colors();

  // The third argument is the current position, which the click below sends as the new limit.
  toggle.setLimits(std::nullopt, std::nullopt, 5000);
  EXPECT_EQ(toggle.colorRole(), UpperLimitColorRole::blinkingWarning);
  EXPECT_EQ(toggle.blink().duration(), 4000);
  // Both ends of the blink read on the surface as an icon (the bare amber was 1.6:1 on white).
  for (const QVariant& end : {toggle.blink().startValue(), toggle.blink().keyValueAt(0.5)})
    EXPECT_GE(contrastRatio(end.value<QColor>(), colors.surface), kMinIconContrast)
        << end.value<QColor>().name().toStdString();
  EXPECT_EQ(toggle.blink().state(), QAbstractAnimation::Stopped) << "not shown yet";
  toggle.show();
  EXPECT_EQ(toggle.blink().state(), QAbstractAnimation::Running);
  toggle.click();
  ASSERT_EQ(printer.commands.size(), 1u);
  EXPECT_EQ(printer.commands[0].controlvmax().value().data(), 5000);

  toggle.setLimits(std::nullopt, 90000, 6000);
  EXPECT_EQ(toggle.currentColor(), colors.onSurface);
  EXPECT_EQ(toggle.blink().state(), QAbstractAnimation::Stopped) << "no warning, no animation";
  toggle.setLimits(6000, 6000, 6000);
  // The accent in its readable form: the accent itself was 1.5:1 on the light surface.
  EXPECT_EQ(toggle.currentColor(), AppTheme::current().readable().accent);
  EXPECT_GE(contrastRatio(toggle.currentColor(), colors.surface), kMinIconContrast);
  toggle.click();
  ASSERT_EQ(printer.commands.size(), 2u);
  EXPECT_TRUE(printer.commands[1].has_controlvmax());
  // With a limit set, the click sends the field without a value, which clears the limit.
  EXPECT_FALSE(printer.commands[1].controlvmax().has_value());
}

TEST(UpperVerticalLimitToggle, BlinksOnlyWhileTheWarningIsOnScreen) {
  RecordingPrinterModel printer;
  QWidget page;
  // The page owns the toggle and deletes it. The printer is declared before the page, so it
  // outlives the toggle that points to it.
  auto* toggle = new UpperVerticalLimitToggle(&printer, &page);
  toggle->setLimits(std::nullopt, std::nullopt, 5000);
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Stopped) << "on a page not shown";
  page.show();
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Running);
  page.hide();
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Stopped) << "its page hidden";
  page.show();
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Running);
  toggle->hide();
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Stopped) << "itself hidden";
  toggle->show();
  // Moved out of its page's area, as on a page that slid out of view, and back.
  page.resize(300, 200);
  // The page is 300 wide, so x = 400 puts the toggle wholly outside it while it still counts as
  // shown. No hide event comes then, so the test waits for the blink to notice; the wait ends as
  // soon as the state changes.
  toggle->move(400, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return toggle->blink().state() == QAbstractAnimation::Stopped; }, 30000))
      << "out of sight";
  toggle->move(0, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return toggle->blink().state() == QAbstractAnimation::Running; }, 30000))
      << "in sight again";
  toggle->setLimits(6000, 6000, 6000);
  EXPECT_EQ(toggle->blink().state(), QAbstractAnimation::Stopped) << "a limit is set";
  // A steady colour is set once, not again at every refresh.
  const QString sheet = toggle->styleSheet();
  toggle->setLimits(6000, 6000, 6000);
  EXPECT_EQ(toggle->styleSheet(), sheet);
}

TEST(PrintStepUnderline, UsesItsWidthAsTheBarWidth) {
  PrintStepUnderline underline;
  underline.resize(400, 40);
  // The same input as the 400 wide row at page 1.5 in the geometry examples, so the widget must
  // add nothing of its own to the result.
  underline.setState(4, 1, false, 1.5);
  const UnderlineGeometry g = underline.geometryNow();
  EXPECT_NEAR(g.left, 114.6667, 1e-3);
  EXPECT_NEAR(g.width, 99, 1e-9);
}

TEST(FinishTimeClock, StartsAMinuteTimerAndAsksForTheTextAtEachTick) {
  int asked = 0;
  auto clock = std::make_unique<FinishTimeClock>([&] {
    ++asked;
    return QString("12:%1").arg(asked);
  });
  // The timer is created on showing, so a clock that was never shown has none.
  EXPECT_EQ(clock->timer(), nullptr);
  clock->show();
  ASSERT_NE(clock->timer(), nullptr);
  EXPECT_TRUE(clock->timer()->isActive());
  EXPECT_EQ(clock->timer()->interval(), 60000);
  // Showing may already have asked for the text, so the tick is measured against the count at this
  // point.
  const int before = asked;
  // Fires the tick at once instead of waiting a minute. It goes by name because QTimer's timeout
  // is a private signal that other code can't emit, and the cast is needed because the accessor
  // returns a pointer to const.
  QMetaObject::invokeMethod(const_cast<QTimer*>(clock->timer()), "timeout");
  EXPECT_EQ(asked, before + 1);
  EXPECT_EQ(clock->text(), QString("12:%1").arg(asked));
  clock.reset();  // the timer goes with it; nothing is asked afterwards
  EXPECT_EQ(asked, before + 1);
}

namespace {

// Types into a fresh field and returns what it shows; `stored` receives each change.
QString typeInto(NumberFieldOptions options, const QString& keys, std::int64_t* stored,
                 const std::function<std::int64_t(const QString&)>& store) {
  // The callback holds references to this function's parameters, which is sound because the field
  // is gone before the function returns.
  options.onChanged = [&](const QString& text) { *stored = store(text); };
  NumberField field(options);
  field.show();
  // Keys arrive one by one, so filter and callback run on each intermediate text: "5000" passes 5,
  // 50 and 500 before it is clamped, and only the last change remains in `stored`.
  QTest::keyClicks(field.lineEdit(), keys);
  return field.text();
}

}  // namespace

TEST(DwellTimeFields, TypingIsFilteredClampedAndStored) {
  struct Case {
    const char* keys;
    const char* shown;
    std::int64_t stored;
  };
  // -1 marks that nothing was stored: "xyz" never changes the text, so the callback doesn't run.
  const Case timeCases[] = {{"75", "60", 60000}, {"007", "7", 7000}, {"a1b2", "12", 12000}, {"xyz", "", -1}};
  for (const Case& c : timeCases) {
    std::int64_t stored = -1;
    EXPECT_EQ(typeInto(dwellTimeFieldOptions(), c.keys, &stored, dwellTimeMillisecondsFromText), c.shown) << c.keys;
    EXPECT_EQ(stored, c.stored) << c.keys;
  }
  std::int64_t stored = -1;
  // Binds a unit to the conversion, giving the one-argument function that typeInto expects.
  auto toStart = [](Unit unit) { return [unit](const QString& t) { return dwellStartFromDistanceText(unit, t); }; };
  EXPECT_EQ(typeInto(dwellDistanceFieldOptions(Unit::mm), "5000", &stored, toStart(Unit::mm)), "4000");
  EXPECT_EQ(stored, 400);
  EXPECT_EQ(typeInto(dwellDistanceFieldOptions(Unit::deimalInch), "200", &stored, toStart(Unit::deimalInch)), "157");
  EXPECT_EQ(stored, 399);
}

TEST(DwellTimeFields, ClearingTheTimeStoresZero) {
  std::int64_t stored = -1;
  NumberFieldOptions options = dwellTimeFieldOptions();
  options.onChanged = [&](const QString& text) { stored = dwellTimeMillisecondsFromText(text); };
  NumberField field(options);
  field.show();
  QTest::keyClicks(field.lineEdit(), "42");
  EXPECT_EQ(stored, 42000);
  // "42" becomes "4" and then "". Emptying the field is a change like any other, so it stores 0
  // instead of keeping the last number.
  QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
  QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(field.text(), "");
  EXPECT_EQ(stored, 0);
}

TEST(LaserOffsetFields, TypedOffsetsAreStoredNegated) {
  std::optional<std::int32_t> stored;
  NumberFieldOptions options = laserOffsetFieldOptions(Unit::mm);
  options.onChanged = [&](const QString& text) {
    // Text that is no number leaves the last stored offset in place.
    if (const auto value = laserOffsetFromEntry(Unit::mm, text)) stored = value;
  };
  NumberField field(options);
  field.show();
  // The comma turns into a point while typing, which the entry needs because the parser refuses
  // commas.
  QTest::keyClicks(field.lineEdit(), "0,25");
  EXPECT_EQ(field.text(), "0.25");
  EXPECT_EQ(stored, -250);
  // A lone minus never reaches the field, so the sign goes in front of a number.
  QTest::keyClick(field.lineEdit(), Qt::Key_Home);
  QTest::keyClick(field.lineEdit(), Qt::Key_Minus);
  EXPECT_EQ(field.text(), "-0.25");
  EXPECT_EQ(stored, 250);
}

}  // namespace kv::test
