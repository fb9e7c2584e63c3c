// The dwell time, UV intensity, beeper length, laser offset and ink shot pages, and the ink
// temperature field.
#include "settings/settings_fixture.h"
#include "settings/pages/page_driving.h"

#include "controls/entry_widgets.h"
#include "foundation/app_settings.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/settings_frame.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kv::test {
namespace {

// Drives the head settings pages with simulated typing, drags, keys and clicks, then checks both
// what the page displays and what the editor holds as pending. A printer report fills the page, an
// edit passes a converted value into world.editor, and a save or apply turns pending values into
// printer commands. A getter of the editor that returns std::nullopt means nothing is pending,
// which is not the same as a pending 0. Tests set the unit, locale and first report before they
// show a page, and every case of a table starts from a fresh world, so no pending value carries
// over.
template <typename Page>
Page* showPage(SettingsWorld& world) {
  // The page works on the world's stores, so the world has to outlive it; callers keep the raw
  // pointer no longer than their world and do not delete it.
  auto* page = new Page(world.stores(), &world.host);
  page->resize(800, 700);
  page->show();
  return page;
}

// The entry is in whole seconds while the editor holds milliseconds. The limit acts on the text
// while typing, so 75 turns into 60 at once, but the value reaches the editor as 60000 when the
// field loses focus.
TEST(DwellTimePage, TheTimeIsClampedToAMinuteAndStoredWhenLeft) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 2500, .dwellTimeStart = 12}));
  auto* page = showPage<DwellTimePage>(world);
  EXPECT_EQ(page->maximumField()->text(), "3");  // 2.5 s, halves away from zero
  EXPECT_EQ(page->maximumField()->width(), 150);
  typeInto(page->maximumField(), QStringLiteral("75"));
  EXPECT_EQ(page->maximumField()->text(), "60");
  EXPECT_EQ(world.editor.dwellTimeMax(), std::nullopt);  // not before it is left
  leave(page->maximumField());
  EXPECT_EQ(world.editor.dwellTimeMax(), 60000);
  // Leaving one field stores that field alone; the untouched start value must not become pending
  // along with it.
  EXPECT_EQ(world.editor.dwellTimeStart(), std::nullopt);

  // An empty entry counts as an error while it is being edited, yet leaving the field still stores
  // a number, namely 0.
  typeInto(page->maximumField(), QString());
  EXPECT_TRUE(page->maximumField()->hasError());
  EXPECT_TRUE(page->maximumField()->errorText().isEmpty());  // the state, without a message
  leave(page->maximumField());
  EXPECT_EQ(world.editor.dwellTimeMax(), 0);
}

// The stored value is in whole centimetres whatever the unit, and the limit is 400 cm. In inches,
// 12 cm shows as 4.72, rounded to 5, and a typed 5 is 12.7 cm, stored as 13. A typed 200 is cut to
// 157, since 400 / 2.54 is 157.48, and 157 inches are 398.78 cm, stored as 399 and not as the full
// 400.
TEST(DwellTimePage, TheStartInTheUnit) {
  struct Case {
    Unit unit;
    const char* shown;  // for a printer value of 12 (120 mm)
    const char* typed;
    const char* kept;
    qint64 stored;
    const char* suffix;
  };
  const Case cases[] = {
      {Unit::cm, "12", "450", "400", 400, "cm"},
      {Unit::deimalInch, "5", "5", "5", 13, "\""},
      {Unit::fractInch, "5", "200", "157", 399, "\""},
      {Unit::mm, "120", "4500", "4000", 400, "mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SettingsWorld world;
    world.settings().setUnit(c.unit);
    world.printer.reportSettings(protocol::makeSettings({.dwellTimeStart = 12}));
    auto* page = showPage<DwellTimePage>(world);
    EXPECT_EQ(page->startField()->text(), c.shown);
    EXPECT_EQ(page->startField()->suffixWidget()->text(), c.suffix);
    EXPECT_EQ(page->startField()->width(), page->maximumField()->width()) << "one frame in every unit";
    // Emptying the field first makes the text really change in the inch case where the typed 5
    // equals the 5 already shown. That edit has to be stored as 13, although the printer holds 12.
    typeInto(page->startField(), QString());
    typeInto(page->startField(), QString::fromLatin1(c.typed));
    EXPECT_EQ(page->startField()->text(), c.kept);
    leave(page->startField());
    EXPECT_EQ(world.editor.dwellTimeStart(), c.stored);
  }
}

// A report that changes the start value wins over text still being typed: the unfinished 300 gives
// way to 200, the 20 cm of the new report in millimetres. The maximum stays at 1000 in both
// reports, so the start is the one value that differs.
TEST(DwellTimePage, ANewPrinterValueRenewsTheEntry) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 1000, .dwellTimeStart = 12}));
  auto* page = showPage<DwellTimePage>(world);
  typeInto(page->startField(), QStringLiteral("300"));
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 1000, .dwellTimeStart = 20}));
  EXPECT_EQ(page->startField()->text(), "200");
  // Leaving must not bring back the dropped 300, nor store the 200 that came from the printer
  // itself.
  leave(page->startField());  // nothing typed since the report
  EXPECT_EQ(world.editor.dwellTimeStart(), std::nullopt);
}

// The printer takes the saved value without reporting a change (it held it already, or ignored
// it): the page is clean after the save, a later focus change stores nothing, leaving asks nothing.
TEST(DwellTimePage, AfterASaveThePageIsCleanWhateverThePrinterReports) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 5000, .dwellTimeStart = 12}));
  // Built without showPage because the page goes inside a SettingsSubPage, which supplies the save
  // button and the question on leaving.
  auto* page = new DwellTimePage(world.stores());
  auto* frame = new SettingsSubPage(QStringLiteral("dwell_time"), QStringLiteral("Dwell"), QString(), page,
                                    &world.editor, &world.host);
  frame->resize(800, 700);
  frame->show();
  typeInto(page->maximumField(), QStringLiteral("8"));
  leave(page->maximumField());
  ASSERT_EQ(world.editor.dwellTimeMax(), 8000);
  QTest::mouseClick(frame->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  // The report repeats the old 5000 rather than the saved 8000, so the page cannot rely on the
  // printer echoing a save to know that it is clean.
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 5000, .dwellTimeStart = 12}));
  // Focus passes through both fields without typing. If leaving stored whatever text is there,
  // this would create a new pending value right after the save.
  page->maximumField()->lineEdit()->setFocus();
  leave(page->maximumField());
  leave(page->startField());
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  // The optional tells an answer of false from a callback that never ran; the comparison with true
  // fails for both.
  std::optional<bool> mayLeave;
  frame->willPop([&](bool may) { mayLeave = may; });
  EXPECT_EQ(mayLeave, true);
  EXPECT_EQ(world.dialog(QStringLiteral("discardChangesDialog")), nullptr);
  // The two counts together show that the save sent one command, that it carried the maximum, and
  // that the later focus changes and the leaving sent nothing more.
  int sent = 0;
  for (const auto& command : world.printer.commands) sent += command.has_settingsdwelltimemax() ? 1 : 0;
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(world.printer.commands.size(), 1u);
}

// Typing the value the page shows makes nothing pending; typing it back takes the pending one away.
TEST(DwellTimePage, OnlyAChangeFromThePrintersValueIsPending) {
  SettingsWorld world;
  world.settings().setUnit(Unit::mm);
  world.printer.reportSettings(protocol::makeSettings({.dwellTimeMax = 5000, .dwellTimeStart = 12}));
  auto* page = showPage<DwellTimePage>(world);
  struct Step {
    kv::NumberField* field;
    const char* typed;
    bool pending;
  };
  // The steps run in order on one page and build on each other. The comparison is between stored
  // values: 5 s gives 5000 and 120 mm gives 12, both equal to the report, so nothing stays
  // pending, while 7 s or 130 mm differ. Each field returns to the printer's value before the next
  // one is used, because hasUnsavedChanges() covers the whole editor.
  const Step steps[] = {{page->maximumField(), "5", false}, {page->maximumField(), "7", true},
                        {page->maximumField(), "5", false}, {page->startField(), "120", false},
                        {page->startField(), "130", true},  {page->startField(), "120", false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    typeInto(step.field, QString::fromLatin1(step.typed));
    leave(step.field);
    EXPECT_EQ(world.editor.hasUnsavedChanges(), step.pending);
  }
}

// Both sliders work in divisions, which the page converts to percent. On the UV page one division
// is 1 %, so 37 stays 37; on the beeper page one division is 2 %, so 100 % sits at division 50.
TEST(PercentPages, DraggedDivisionsBecomePercentWhenTheDragEnds) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.uvIntensity = 75, .beeperInterval = 100}));
  auto* uv = showPage<UvIntensityPage>(world);
  EXPECT_EQ(uv->minimumLabel()->text(), "0");
  EXPECT_EQ(uv->maximumLabel()->text(), "100");
  EXPECT_LE(uv->slider()->parentWidget()->width(), 600);
  // The false keeps the handle held down, so the check that follows sees the middle of a drag,
  // when nothing may be stored yet.
  dragSlider(uv->slider(), 37, false);
  EXPECT_EQ(world.editor.uvIntensity(), std::nullopt);
  releaseSlider(uv->slider());
  EXPECT_EQ(world.editor.uvIntensity(), 37);
  // The first side of the comparison is the printer's value and keeps 75, while the second follows
  // the edit.
  EXPECT_EQ(uv->comparison()->first(), "75%");
  EXPECT_EQ(uv->comparison()->second(), "37%");
  EXPECT_EQ(uv->slider()->valueLabel(), "37");
  uv->hide();

  auto* beeper = showPage<BeeperLengthPage>(world);
  EXPECT_EQ(beeper->minimumLabel()->text(), "0%");
  EXPECT_EQ(beeper->maximumLabel()->text(), "200%");
  EXPECT_EQ(beeper->slider()->division(), 50);
  // One key press moves from division 50 to 51, which is 102 %. A key has no drag to end, so the
  // value is stored straight away.
  pressKey(beeper->slider(), Qt::Key_Right);
  EXPECT_EQ(world.editor.beeperInterval(), 102);
  EXPECT_EQ(beeper->comparison()->second(), "102%");
}

// The saved value and the label at the slider's end must place the percent sign alike. The locale
// is set before the pages are built, so their texts are made in that language from the start.
TEST(PercentPages, EveryPercentOfAPageInTheLocalesOneForm) {
  struct Case {
    const char* locale;
    const char* saved;
    const char* top;
  };
  // The sign as the language's table writes it in its progress texts: at once after the number,
  // before it in Turkish.
  const Case cases[] = {{"de", "75%", "200%"}, {"fr", "75%", "200%"}, {"tr", "%75", "%200"}, {"ja", "75%", "200%"}};
  for (const Case& c : cases) {
    SettingsWorld world;
    world.settings().setLocale(QString::fromLatin1(c.locale));
    // 75 lies between two beeper divisions, 74 % and 76 %, yet the comparison has to show the
    // reported 75 and not a value snapped to the slider.
    world.printer.reportSettings(protocol::makeSettings({.uvIntensity = 75, .beeperInterval = 75}));
    auto* uv = showPage<UvIntensityPage>(world);
    EXPECT_EQ(uv->comparison()->first(), QString::fromUtf8(c.saved)) << c.locale;
    uv->hide();
    auto* beeper = showPage<BeeperLengthPage>(world);
    EXPECT_EQ(beeper->comparison()->first(), QString::fromUtf8(c.saved)) << c.locale;
    EXPECT_EQ(beeper->maximumLabel()->text(), QString::fromUtf8(c.top)) << c.locale;
  }
}

// The page and the editor part ways here on purpose: after the report of 80 the slider and both
// sides of the comparison show 80, while the 37 from the finished drag remains pending and would
// still be part of the next save.
TEST(PercentPages, APrinterReportReplacesTheEditWhileThePendingValueStays) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.uvIntensity = 75}));
  auto* uv = showPage<UvIntensityPage>(world);
  dragSlider(uv->slider(), 37);
  world.printer.reportSettings(protocol::makeSettings({.uvIntensity = 80}));
  EXPECT_EQ(uv->comparison()->first(), "80%");
  EXPECT_EQ(uv->comparison()->second(), "80%");
  EXPECT_EQ(uv->slider()->division(), 80);
  EXPECT_EQ(world.editor.uvIntensity(), 37);
}

// Values are stored in thousandths of a millimetre, and the y rows flip their sign: 2.5 typed
// becomes -2500, and -3 becomes 3000. The y entry stops at 10 mm, so 12 becomes -10000, whereas x
// accepts 12 as 12000. Each edit stores all four numbers, so the x of 1000 from the report must
// survive an edit of another row.
TEST(LaserOffsetPage, EntriesInMillimetresStoreTheWholeOffset) {
  struct Case {
    LaserOffsetPage::Row row;
    const char* typed;
    LaserOffsetValue stored;
    const char* shown;
  };
  const Case cases[] = {
      {LaserOffsetPage::y, "2.5", {1000, -2500, 0, 0}, "2.5 mm"},
      {LaserOffsetPage::y, "12", {1000, -10000, 0, 0}, "10.0 mm"},
      {LaserOffsetPage::y, "-3", {1000, 3000, 0, 0}, "-3.0 mm"},
      {LaserOffsetPage::x, "12", {12000, 0, 0, 0}, "12.0 mm"},
      {LaserOffsetPage::yBottom, "0.5", {1000, 0, 0, -500}, "0.5 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SettingsWorld world;
    k5::settings::Settings s;
    *s.mutable_laseroffset() = LaserOffsetValue{1000, 0, 0, 0}.toMessage();
    world.printer.reportSettings(s);
    auto* page = showPage<LaserOffsetPage>(world);
    EXPECT_EQ(page->field(LaserOffsetPage::x)->text(), "1");
    const QString typed = QString::fromLatin1(c.typed);
    if (typed.startsWith('-')) {
      // A lone minus does not pass the entry's filter: the sign goes in front of the digits.
      typeInto(page->field(c.row), typed.mid(1));
      QTest::keyClick(page->field(c.row)->lineEdit(), Qt::Key_Home);
      QTest::keyClick(page->field(c.row)->lineEdit(), Qt::Key_Minus);
      EXPECT_EQ(page->field(c.row)->text(), typed);
    } else {
      typeInto(page->field(c.row), typed);
    }
    // There is no leave() before this check: unlike the dwell time fields, these entries reach the
    // editor while they are being typed.
    ASSERT_TRUE(world.editor.laserOffset().has_value());
    EXPECT_EQ(*world.editor.laserOffset(), c.stored);
    // The comparison shows the sign as typed, not the flipped one that is stored.
    EXPECT_EQ(page->comparison(c.row)->second(), c.shown);
    EXPECT_EQ(page->comparison(LaserOffsetPage::x)->first(), "1.0 mm");
  }
}

// The x entry drops the minus and keeps the digits. It also has no upper limit while typing:
// 9999999 mm is held as 9999999000, more than 32 bits can carry, and the range is checked when the
// values are applied.
TEST(LaserOffsetPage, XTakesNoMinusAndAnOversizedXIsRefusedAtTheApply) {
  SettingsWorld world;
  auto* page = showPage<LaserOffsetPage>(world);
  typeInto(page->field(LaserOffsetPage::x), QStringLiteral("-4"));
  EXPECT_EQ(page->field(LaserOffsetPage::x)->text(), "4");
  typeInto(page->field(LaserOffsetPage::x), QStringLiteral("9999999"));  // 9999999 mm
  EXPECT_EQ(world.editor.laserOffset()->x, 9999999000);
  EXPECT_EQ(world.editor.applyToPrinter().outcome, ApplyOutcome::valueRefused);
  // A refused value stops the apply before anything is sent, in line with the message that nothing
  // was saved.
  EXPECT_TRUE(world.printer.commands.empty());
  EXPECT_EQ(world.messageBarText(), "Laser offset: value out of range - Nothing was saved");
}

// 2.1.17 and 2.1.18 sit on either side of the firmware gate. Below it the top heading goes as
// well, since a single pair of rows needs no heading to tell it from another.
TEST(LaserOffsetPage, BottomRowsAndHeadingsOnlyWith2118) {
  const std::pair<const char*, bool> cases[] = {{"2.1.17", false}, {"2.1.18", true}};
  for (const auto& [firmware, bottom] : cases) {
    SettingsWorld world;
    world.printer.set(true, QString::fromLatin1(firmware));
    auto* page = showPage<LaserOffsetPage>(world);
    EXPECT_TRUE(page->rowWidget(LaserOffsetPage::x)->isVisible());
    EXPECT_TRUE(page->rowWidget(LaserOffsetPage::y)->isVisible());
    EXPECT_EQ(page->rowWidget(LaserOffsetPage::xBottom)->isVisible(), bottom) << firmware;
    EXPECT_EQ(page->rowWidget(LaserOffsetPage::yBottom)->isVisible(), bottom) << firmware;
    EXPECT_EQ(page->topHeading()->isVisible(), bottom) << firmware;
    EXPECT_EQ(page->bottomHeading()->isVisible(), bottom) << firmware;
    EXPECT_LE(page->field(LaserOffsetPage::y)->width(), 230);
  }
}

// The notice depends on the count alone: it appears as soon as a tile differs from 3 and goes when
// it returns to 3, whether or not the printer holds that value.
TEST(InkShotCountPage, FourOrFiveTilesWithTheNoticeAwayFromThree) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.printshotNum = protocol::makeChannelMap(3, 3, 4, 3, 3)}));
  auto* page = showPage<InkShotCountPage>(world);
  EXPECT_FALSE(page->tile(k5::globals::FIFTH)->isVisible());
  for (auto channel : {k5::globals::CYAN, k5::globals::MAGENTA, k5::globals::YELLOW, k5::globals::KEY}) {
    EXPECT_TRUE(page->tile(channel)->isVisible());
    EXPECT_EQ(page->tile(channel)->size(), QSize(230, 120));
  }
  EXPECT_EQ(page->tile(k5::globals::YELLOW)->validationText(), "Recommended:  3");
  EXPECT_EQ(page->tile(k5::globals::CYAN)->validationText(), "");
  k5::DeviceState state;
  state.set_fifthavailable(true);
  // The fifth tile has to appear on a page that is already open, driven by the device state and
  // not by the reported counts, which included a fifth from the start.
  world.printer.reportDeviceState(state);
  EXPECT_TRUE(page->tile(k5::globals::FIFTH)->isVisible());

  QTest::keyClick(page->tile(k5::globals::CYAN)->spinBox(), Qt::Key_Up);
  EXPECT_EQ(page->tile(k5::globals::CYAN)->validationText(), "Recommended:  3");
  QTest::keyClick(page->tile(k5::globals::YELLOW)->spinBox(), Qt::Key_Down);
  EXPECT_EQ(page->tile(k5::globals::YELLOW)->validationText(), "");
  // The pending map holds just the edited channels. Yellow is in it with the recommended 3 because
  // the printer still has 4.
  ASSERT_TRUE(world.editor.printshotNum().has_value());
  EXPECT_EQ(world.editor.printshotNum()->entries(),
            (std::vector<ChannelValues::Entry>{{k5::globals::CYAN, 4}, {k5::globals::YELLOW, 3}}));
}

// The reset changes what the page shows, all five counts with the hidden fifth; the pending
// values stay as they were until the user changes a tile.
TEST(InkShotCountPage, TheResetPutsAllFiveCountsToThreeAndLeavesTheEditorAlone) {
  for (const bool earlierEdit : {false, true}) {
    SCOPED_TRACE(earlierEdit);
    SettingsWorld world;
    world.printer.reportSettings(protocol::makeSettings({.printshotNum = protocol::makeChannelMap(1, 2, 4, 5, 2)}));
    auto* page = showPage<InkShotCountPage>(world);
    ASSERT_FALSE(page->tile(k5::globals::FIFTH)->isVisible());
    // Takes the key channel from 5 to 4, so one of the two runs has a pending entry that the reset
    // could wrongly touch.
    if (earlierEdit) QTest::keyClick(page->tile(k5::globals::KEY)->spinBox(), Qt::Key_Down);
    const auto pendingBefore = world.editor.printshotNum();
    int notices = 0;
    // Connected after the earlier edit, so the count covers notices from the reset and not the one
    // the edit may have caused.
    QObject::connect(&world.editor, &PrinterSettingsEditor::changed, [&] { ++notices; });
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) {
      const auto channel = static_cast<k5::globals::InkChannel>(i);
      EXPECT_EQ(page->edited(channel), 3) << i;
      EXPECT_EQ(page->tile(channel)->spinBox()->value(), 3) << i;
    }
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(world.editor.printshotNum().has_value(), pendingBefore.has_value());
    if (pendingBefore) {
      EXPECT_EQ(world.editor.printshotNum()->entries(), pendingBefore->entries());
    }
    EXPECT_EQ(world.editor.hasUnsavedChanges(), earlierEdit);
    // A tile changed after the reset stores its own count into the pending map.
    QTest::keyClick(page->tile(k5::globals::CYAN)->spinBox(), Qt::Key_Up);
    ASSERT_TRUE(world.editor.printshotNum().has_value());
    // Starting from the reset's 3, one step up gives 4. In the run with the earlier edit the new
    // entry comes after the one for the key channel, so entries follow the order of the edits, not
    // that of the channels.
    EXPECT_EQ(world.editor.printshotNum()->entries().back(), (ChannelValues::Entry{k5::globals::CYAN, 4}));
  }
}

// The field has no editor behind it and hands edits to the callback. One step up from 46 reports
// 47 once.
TEST(InkTemperatureField, ShowsTargetAndMeasuredAndReportsTheEdit) {
  SettingsWorld world;
  std::vector<qint64> changes;
  InkTemperatureField field(
      QStringLiteral("Cyan"), 46, 41, 46, [&](qint64 t) { changes.push_back(t); }, &world.host);
  field.show();
  EXPECT_EQ(field.size(), QSize(230, 150));
  EXPECT_EQ(field.comparison()->first(), "46 °C");
  EXPECT_EQ(field.comparison()->second(), "41 °C");
  EXPECT_EQ(field.spinBox()->suffix(), "°C");
  EXPECT_EQ(field.spinBox()->maximum(), 60);
  QTest::keyClick(field.spinBox(), Qt::Key_Up);
  EXPECT_EQ(changes, std::vector<qint64>{47});
  // Values set from code must refresh the display without calling back, or a printer report would
  // look like an edit by the user.
  field.setValues(50, 44, 50);
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(field.comparison()->first(), "50 °C");
}

}  // namespace
}  // namespace kv::test
