// The speed, distance control mode, wheel diameter and disconnect behaviour pages, driven by
// drags, keys and typing.
#include "settings/settings_fixture.h"
#include "settings/pages/page_driving.h"

#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/app_settings.h"
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/theme.h"
#include "foundation/widgets/number_field.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/motion_pages.h"
#include "settings/pages/settings_frame.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QToolButton>

namespace kv::test {
namespace {

// The second line of a comparison: what is being edited.
QString edited(const SettingValueComparison* comparison) { return comparison->second(); }
// The first line: what the printer reported. With nothing reported it reads as a zero value, "0
// mm/s" on the speed page.
QString saved(const SettingValueComparison* comparison) { return comparison->first(); }

// The page gets the world's host as its parent and is owned through it, so a test keeps only a
// plain pointer and must not use it after the world is gone. It is shown here because isVisible()
// is false for the children of a page that was never shown.
template <typename Page>
Page* showPage(SettingsWorld& world, int width = 800) {
  auto* page = new Page(world.stores(), &world.host);
  page->resize(width, 700);
  page->show();
  return page;
}

// Picks an entry by its value, as a user would. setCurrentIndex() alone does not emit activated(),
// which Qt keeps for user choices, so the signal is emitted by hand after the index has moved. A
// value not in the list is recorded as a failure, but the calling test runs on.
void choose(DropdownField* menu, const QVariant& value) {
  const auto& entries = menu->entries();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (entries[static_cast<size_t>(i)].value == value) {
      menu->comboBox()->setCurrentIndex(i);
      emit menu->comboBox()->activated(i);
      return;
    }
  }
  ADD_FAILURE() << "no entry";
}

// Speeds are stored in steps of 10 mm/s, while the slider and its labels use the chosen unit.
// Whatever the unit, the ends stand for 100 and 500 mm/s, and the stored number must come out
// whole.
TEST(SpeedPage, SlidesInTheUnitAndStoresWhenTheDragEnds) {
  struct Case {
    Unit unit;
    int division;
    qint64 stored;
    const char* minimum;
    const char* maximum;
    const char* label;
  };
  // In mm, division 13 is 100 + 13 * 10 = 230 mm/s, stored as 23; in cm the same place reads 23.0
  // cm/s and stores the same 23. In inches, division 4 reads 5.5 inch/s, which is about 140 mm/s
  // and is stored as 14.
  const Case cases[] = {
      {Unit::mm, 13, 23, "100 mm/s", "500 mm/s", "230 mm/s"},
      {Unit::cm, 13, 23, "10.0 cm/s", "50.0 cm/s", "23.0 cm/s"},
      {Unit::deimalInch, 4, 14, "3.9 inch/s", "19.7 inch/s", "5.5 inch/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    SettingsWorld world;
    world.settings().setUnit(c.unit);
    world.printer.reportSettings(protocol::makeSettings({.ySpeed = 30, .yResetSpeed = 40}));
    auto* page = showPage<SpeedPage>(world);
    const SpeedPage::Section& speed = page->ySpeed();
    EXPECT_EQ(speed.minimumLabel->text(), c.minimum);
    EXPECT_EQ(speed.maximumLabel->text(), c.maximum);
    EXPECT_NEAR(speed.slider->minimum(), millimetresToEntry(c.unit, 100), 1e-9);
    EXPECT_NEAR(speed.slider->maximum(), millimetresToEntry(c.unit, 500), 1e-9);
    // The false leaves the mouse button down, so the label can be checked in mid-drag before
    // releaseSlider() ends it and the value is stored.
    dragSlider(speed.slider, c.division, false);
    EXPECT_EQ(world.editor.ySpeed(), std::nullopt);  // not while dragging
    EXPECT_EQ(speed.slider->valueLabel(), c.label);
    releaseSlider(speed.slider);
    EXPECT_EQ(world.editor.ySpeed(), c.stored);
    // The two sections are stored separately: a drag on one must not turn the other's reported
    // value into a pending edit.
    EXPECT_EQ(world.editor.yResetSpeed(), std::nullopt);
    EXPECT_EQ(edited(speed.comparison), QString::fromLatin1(c.label));
  }
}

TEST(SpeedPage, KeysAndTrackClicksStoreAtOnce) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.ySpeed = 30, .yResetSpeed = 40}));
  auto* page = showPage<SpeedPage>(world);
  // Each key press moves by one stored step, 10 mm/s: two presses take 40 to 42, with no release
  // to wait for.
  pressKey(page->yResetSpeed().slider, Qt::Key_Right, 2);
  EXPECT_EQ(world.editor.yResetSpeed(), 42);
  QSlider* slider = page->ySpeed().slider->slider();
  // Depending on the style, a click on a slider's track jumps to the point or moves by a page, so
  // only the direction of the change is checked below.
  QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, handlePointAt(slider, slider->maximum()));
  ASSERT_TRUE(world.editor.ySpeed().has_value());
  EXPECT_GT(*world.editor.ySpeed(), 30);
}

TEST(SpeedPage, APrinterSpeedOutsideTheSliderKeepsItsNumber) {
  SettingsWorld world;
  auto* page = showPage<SpeedPage>(world);  // nothing reported: speeds 0
  EXPECT_EQ(saved(page->ySpeed().comparison), "0 mm/s");
  EXPECT_EQ(edited(page->ySpeed().comparison), "0 mm/s");
  EXPECT_EQ(page->ySpeed().slider->division(), 0);  // rests at 100 mm/s
  world.printer.reportSettings(protocol::makeSettings({.ySpeed = 80}));
  EXPECT_EQ(saved(page->ySpeed().comparison), "800 mm/s");
  // 800 mm/s lies beyond the end, so the handle rests on the last division, (500 - 100) / 10 = 40,
  // while the comparison still gives the real number.
  EXPECT_EQ(page->ySpeed().slider->division(), 40);
}

// The page and the editor part ways here: a new report resets what the page shows as being edited,
// but the editor holds its pending 31 until something else changes it.
TEST(SpeedPage, APrinterReportReplacesTheEditWhileThePendingValueStays) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.ySpeed = 30}));
  auto* page = showPage<SpeedPage>(world);
  pressKey(page->ySpeed().slider, Qt::Key_Right);
  EXPECT_EQ(world.editor.ySpeed(), 31);
  world.printer.reportSettings(protocol::makeSettings({.ySpeed = 45}));
  EXPECT_EQ(edited(page->ySpeed().comparison), "450 mm/s");
  EXPECT_EQ(saved(page->ySpeed().comparison), "450 mm/s");
  EXPECT_EQ(world.editor.ySpeed(), 31);
}

// Builds a report with just the fields given. The mutable accessor creates the sub-message on
// first use, so with neither argument the report carries no distance control mode at all, which
// differs from one holding zeros.
k5::settings::Settings distanceMode(std::optional<qint64> mode, std::optional<qint64> lookahead) {
  k5::settings::Settings s;
  if (mode) s.mutable_automaticdistancecontrolmode()->set_mode(static_cast<int>(*mode));
  if (lookahead) s.mutable_automaticdistancecontrolmode()->set_lookahead(static_cast<unsigned>(*lookahead));
  return s;
}

TEST(DistanceControlModePage, OlderFirmwareShowsOnlyTheNotice) {
  struct Case {
    std::optional<QString> firmware;
    bool connected;
    bool content;
  };
  // The first two rows stand on either side of the required version, which itself counts as
  // enough. Without a connection there is no version to compare, and the notice is shown as well.
  const Case cases[] = {
      {QStringLiteral("2.1.4"), true, false},
      {QStringLiteral("2.1.5"), true, true},
      {std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SettingsWorld world;
    world.printer.set(c.connected, c.firmware);
    auto* page = showPage<DistanceControlModePage>(world);
    EXPECT_EQ(page->content()->isVisible(), c.content);
    EXPECT_EQ(page->notice()->isVisible(), !c.content);
    EXPECT_EQ(page->notice()->requiredVersion(), "2.1.5");
  }
}

// The lookahead is stored in tenths of a millimetre: 25 is 2.5 mm and shows as 0.25 cm, and a
// typed 1.5 cm is 15 mm, stored as 150. A comma is taken as the decimal separator and rewritten as
// a point. The mode travels with the lookahead, so the stored pair keeps its 1.
TEST(DistanceControlModePage, LookaheadInTheUnitAndTypedWithAComma) {
  SettingsWorld world;
  world.settings().setUnit(Unit::cm);
  world.printer.reportSettings(distanceMode(1, 25));
  auto* page = showPage<DistanceControlModePage>(world);
  EXPECT_EQ(page->modeMenu()->width(), 400);
  ASSERT_TRUE(page->lookaheadField()->isVisible());
  EXPECT_EQ(page->lookaheadField()->text(), "0.25");
  EXPECT_EQ(page->lookaheadField()->suffixWidget()->text(), "cm");
  typeInto(page->lookaheadField(), QStringLiteral("1,5"));
  EXPECT_EQ(page->lookaheadField()->text(), "1.5");
  ASSERT_TRUE(world.editor.automaticDistanceControlMode().has_value());
  EXPECT_EQ(*world.editor.automaticDistanceControlMode(), (DistanceControlModeValue{1, 150}));
  typeInto(page->lookaheadField(), QString());  // no number: nothing changes
  EXPECT_EQ(*world.editor.automaticDistanceControlMode(), (DistanceControlModeValue{1, 150}));
}

TEST(DistanceControlModePage, ChoosingModeOneShowsTheFieldAndSendsBothFields) {
  SettingsWorld world;
  world.printer.reportSettings(distanceMode(0, 300));
  auto* page = showPage<DistanceControlModePage>(world);
  EXPECT_FALSE(page->lookaheadField()->isVisible());
  choose(page->modeMenu(), QVariant(qint64(0)));  // the mode already edited
  // Choosing what is already set must not count as an edit.
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  choose(page->modeMenu(), QVariant(qint64(1)));
  EXPECT_TRUE(page->lookaheadField()->isVisible());
  EXPECT_EQ(page->lookaheadField()->text(), "30");
  // The 300 was never typed: it comes from the report and is stored along with the new mode, so
  // the command sent below does not reset the lookahead on the printer.
  EXPECT_EQ(*world.editor.automaticDistanceControlMode(), (DistanceControlModeValue{1, 300}));
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  EXPECT_EQ(world.printer.commands.at(0).settingsdistctrlmode().mode(), 1);
  EXPECT_EQ(world.printer.commands.at(0).settingsdistctrlmode().lookahead(), 300u);
}

TEST(WheelDiameterPage, ShowsTheOffsetFromTheReference) {
  // The number shown is (148060 - raw) / 10, so a larger wheel gives a smaller number: 147060
  // gives 1000 / 10 = 100. 148065 gives -0.5, which is shown as -1 and not as 0.
  const std::pair<qint64, const char*> cases[] = {{148060, "0"}, {147060, "100"}, {148065, "-1"}, {0, "14806"}};
  for (const auto& [raw, shown] : cases) {
    SettingsWorld world;
    world.printer.reportSettings(protocol::makeSettings({.wheelDiameter = raw}));
    auto* page = showPage<WheelDiameterPage>(world);
    EXPECT_EQ(saved(page->comparison()), shown) << raw;
    EXPECT_EQ(edited(page->comparison()), shown) << raw;
    EXPECT_EQ(page->slider()->valueLabel(), shown) << raw;
  }
}

// The raw value and the number shown run in opposite directions. The spaced button takes 10 off
// the raw value and the overlapping one adds 10, so 148060 goes to 148050 and, two clicks later,
// to 148070. One step left on the slider lowers the number shown and therefore raises the raw
// value.
TEST(WheelDiameterPage, ButtonsSliderKeysAndTheRawField) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.wheelDiameter = 148060}));
  auto* page = showPage<WheelDiameterPage>(world);
  EXPECT_EQ(page->spacedButton()->size(), QSize(50, 50));
  QTest::mouseClick(page->spacedButton(), Qt::LeftButton);
  EXPECT_EQ(world.editor.wheelDiameter(), 148050);
  QTest::mouseClick(page->overlappingButton(), Qt::LeftButton);
  QTest::mouseClick(page->overlappingButton(), Qt::LeftButton);
  EXPECT_EQ(world.editor.wheelDiameter(), 148070);
  EXPECT_EQ(edited(page->comparison()), "-1");

  QTest::mouseClick(page->overlappingButton(), Qt::LeftButton);  // 148080: shown -2
  pressKey(page->slider(), Qt::Key_Left);                        // -3
  EXPECT_EQ(world.editor.wheelDiameter(), 148090);

  EXPECT_FALSE(page->rawSection()->isVisible());
  QTest::mouseClick(page->rawSectionToggle(), Qt::LeftButton);
  ASSERT_TRUE(page->rawSection()->isVisible());
  EXPECT_EQ(page->rawField()->text(), "148090");
  typeInto(page->rawField(), QStringLiteral("150000"));
  EXPECT_EQ(world.editor.wheelDiameter(), 150000);
  // (148060 - 150000) / 10 = -194: the raw field feeds the same edited value as the buttons and
  // the slider.
  EXPECT_EQ(edited(page->comparison()), "-194");
  // Too many digits for any number saturate; the apply names the setting and sends nothing.
  typeInto(page->rawField(), QStringLiteral("99999999999999999999"));
  EXPECT_EQ(world.editor.wheelDiameter(), std::numeric_limits<qint64>::max());
  EXPECT_EQ(world.editor.applyToPrinter().outcome, ApplyOutcome::valueRefused);
  EXPECT_TRUE(world.printer.commands.empty());
}

TEST(WheelDiameterPage, TheAdjusterSetsTheMeasuredDiameter) {
  SettingsWorld world;
  world.printer.reportSettings(protocol::makeSettings({.wheelDiameter = 148060}));
  auto* page = showPage<WheelDiameterPage>(world);
  EXPECT_EQ(page->adjustButton()->text(), "Adjust based on measurement");
  QTest::mouseClick(page->adjustButton(), Qt::LeftButton);
  // The dialog is looked up from the host, since the page offers no accessor for it here; it must
  // exist and be visible before keys are sent to its fields.
  auto* dialog = world.host.findChild<AdjustWheelDiameterDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());
  QTest::keyClicks(dialog->imageWidthField(), QStringLiteral("1000"));
  QTest::keyClicks(dialog->measuredWidthField(), QStringLiteral("1010"));
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  // The diameter is scaled by measured over intended width: 148060 * 1010 / 1000 = 149540.6,
  // rounded to 149541. The page's own value and the raw field must follow, not just the editor.
  EXPECT_EQ(world.editor.wheelDiameter(), 149541);
  EXPECT_EQ(page->editedRaw(), 149541);
  EXPECT_EQ(page->rawField()->text(), "149541");
}

TEST(WheelDiameterPage, TheSliderIsLeftOutWhereItWouldBeNarrowerThan150) {
  SettingsWorld world;
  auto* page = showPage<WheelDiameterPage>(world, 600);
  EXPECT_TRUE(page->slider()->isVisible());
  page->resize(32 + 100 + 149, 700);  // margins, two buttons and 149 for the slider
  // The layout reacts to the new size through events, so they are handled before visibility is
  // read.
  QApplication::processEvents();
  EXPECT_FALSE(page->slider()->isVisible());
  EXPECT_TRUE(page->spacedButton()->isVisible());
  // One pixel more and the slider has its 150 again, so hiding it is not final.
  page->resize(32 + 100 + 150, 700);
  QApplication::processEvents();
  EXPECT_TRUE(page->slider()->isVisible());
}

TEST(DisconnectBehaviourPage, ChoosingAnotherBehaviourStoresIt) {
  SettingsWorld world;
  auto* page = showPage<DisconnectBehaviourPage>(world);
  // Sizes are settled by the layouts, so they are read only after these have run.
  ASSERT_TRUE(waitForLayouts(page));
  EXPECT_EQ(page->menu()->size(), QSize(400, 48));
  EXPECT_EQ(page->menu()->comboBox()->currentText(), "Pause after current swath");
  // With nothing reported the menu already stands on this behaviour, so picking it leaves nothing
  // to save.
  choose(page->menu(), QVariant(int(k5::settings::FINISH_SWATH)));
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  choose(page->menu(), QVariant(int(k5::settings::CONTINUE)));
  EXPECT_EQ(world.editor.disconnectBehaviour(), k5::settings::CONTINUE);
}

// A drop-down takes the height its page fixes (the disconnect behaviour menu's 48), else the
// kit's, whatever the page's own layout gives it.
TEST(SettingsPages, EachDropDownHasTheHeightItsPageFixesElseTheKits) {
  SettingsWorld world;
  const std::vector<std::pair<QWidget*, int>> pages = {{showPage<DisconnectBehaviourPage>(world), 48},
                                                       {showPage<DistanceControlModePage>(world), kDropdownHeight}};
  // Counts the drop-downs checked. Without it a page whose fields were not found would pass, as
  // the inner loop would simply not run.
  int seen = 0;
  for (const auto& [page, height] : pages) {
    ASSERT_TRUE(waitForLayouts(page));
    for (DropdownField* field : page->findChildren<DropdownField*>()) {
      EXPECT_EQ(field->height(), height) << field->objectName().toStdString();
      EXPECT_EQ(field->width(), 400) << field->objectName().toStdString();
      EXPECT_LE(field->comboBox()->height(), field->height()) << field->objectName().toStdString();
      ++seen;
    }
  }
  EXPECT_GE(seen, 2);
}

// The labels over the fields of the settings pages: one size, weight and colour on every page.
TEST(SettingsPages, FieldLabelsShareOneLook) {
  // The theme is applied to the whole application, which other tests share, so the earlier style
  // sheet is kept to be put back at the end.
  const QString sheet = qApp->styleSheet();
  AppTheme::current().apply(qApp);
  SettingsWorld world;
  std::vector<QLabel*> labels;
  auto* distance = showPage<DistanceControlModePage>(world);
  labels.push_back(distance->lookaheadField()->labelWidget());
  auto* wheel = showPage<WheelDiameterPage>(world);
  labels.push_back(wheel->rawField()->labelWidget());
  auto* dwell = showPage<DwellTimePage>(world);
  auto* laser = showPage<LaserOffsetPage>(world);
  // These two pages have their labels as separate widgets beside the fields, so each is found by
  // its place on the page.
  for (QWidget* page : {static_cast<QWidget*>(dwell), static_cast<QWidget*>(laser)}) {
    // The label right above each field.
    for (NumberField* field : page->findChildren<NumberField*>()) {
      QLabel* above = nullptr;
      for (QLabel* label : page->findChildren<QLabel*>()) {
        // Label and field may have different parents, so both rectangles are brought into the
        // page's coordinates before they are compared.
        const QRect r(label->mapTo(page, QPoint(0, 0)), label->size());
        const QRect f(field->mapTo(page, QPoint(0, 0)), field->size());
        // The saved/current comparison between a label and its field is no label of the field.
        if (qobject_cast<SettingValueComparison*>(label)) continue;
        // Of the visible labels that end above the field, the lowest one wins. A label inside the
        // field is passed over, and so is one whose parent does not also contain the field, which
        // keeps a neighbouring section's label from being taken.
        if (label->isVisible() && !field->isAncestorOf(label) && r.bottom() < f.top() &&
            (!above || r.bottom() > QRect(above->mapTo(page, QPoint(0, 0)), above->size()).bottom()) &&
            !label->text().isEmpty() && label->parentWidget()->findChildren<NumberField*>().contains(field)) {
          above = label;
        }
      }
      if (above) labels.push_back(above);
    }
  }
  // Two labels were added by hand, so at least two more must have been found by position.
  ASSERT_GE(labels.size(), 4u);
  // Fonts and colours from a style sheet reach a widget when it is polished; read earlier, they
  // could still be the defaults.
  for (QLabel* label : labels) label->ensurePolished();
  const QLabel* first = labels.front();
  for (const QLabel* label : labels) {
    const std::string name = label->text().toStdString();
    // QFontInfo gives the pixel size really used; QFont::pixelSize() would return -1 for a font
    // set in points.
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), QFontInfo(first->font()).pixelSize()) << name;
    EXPECT_EQ(label->font().weight(), first->font().weight()) << name;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), first->palette().color(QPalette::WindowText)) << name;
  }
  // And as the body text reads, not larger.
  EXPECT_EQ(QFontInfo(first->font()).pixelSize(),
            QFontInfo(AppTheme::current().font(TextRole::bodyMedium)).pixelSize());
  qApp->setStyleSheet(sheet);
}

}  // namespace
}  // namespace kv::test
