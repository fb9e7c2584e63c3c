// The resolution and intensity dialogs and the menu tiles, driven by keys and clicks: the
// service-mode entries and custom DPI, the five intensity keys, the reset and the amber tiles.
#include "dialogs/dialog_fixture.h"
#include "support/page_fixture.h"
#include "support/widget_test_support.h"

#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/toggle_switch.h"
#include "prepare/dialogs/dpi_intensity.h"
#include "prepare/dialogs/icc_dialog.h"

#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace kv::test {
namespace {

// Drives the resolution and intensity widgets with real key presses and clicks and checks what
// reaches the settings, which preference keys are written and how the widgets look afterwards. A
// choice goes from the widget to the settings and from there to the recorded preferences; a change
// made directly in the settings has to show up in widgets that already exist. The fixture owns the
// settings, the window, the selection and the console lines, and hands pointers to them to each
// widget under test.
class PrintSettingsTest : public ::testing::Test {
 protected:
  // The result borrows from the fixture: three raw pointers and a callback that captures it. It
  // must not be used after the test has ended.
  PrintSettingsStores stores() {
    return PrintSettingsStores{&settings(), &selection, &window.navigator,
                               [this](const QString& line) { console << line; }};
  }
  AppSettings& settings() { return *loaded.settings; }
  // Keeps the order of the menu, so comparing the result checks the order of the entries as well
  // as their values.
  QStringList entryTexts(DropdownField* menu) {
    QStringList out;
    for (const auto& e : menu->entries()) out << e.display;
    return out;
  }

  // Declared before the window, so the widgets below the screen are destroyed while the settings
  // still exist.
  LoadedSettings loaded;
  DialogWindow window;
  TestSelection selection;
  QStringList console;
};

TEST_F(PrintSettingsTest, DpiMenusOfferTheirValuesAndStoreTheChoice) {
  ASSERT_TRUE(openDpiDialog(window.screen.get(), stores()));
  auto* dialog = window.dialog<DpiDialog>("dpiDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "DPI");
  DpiChooser* chooser = dialog->chooser();
  EXPECT_EQ(entryTexts(chooser->horizontal()), QStringList({"300", "600", "1200"}));
  EXPECT_EQ(entryTexts(chooser->vertical()), QStringList({"300", "600", "720", "800", "1000", "1200", "2000"}));
  EXPECT_EQ(chooser->customField(), nullptr) << "custom DPI only in service mode";
  EXPECT_EQ(chooser->horizontal()->comboBox()->currentText(), "600");
  EXPECT_EQ(chooser->vertical()->comboBox()->currentText(), "720");

  QComboBox* horizontal = chooser->horizontal()->comboBox();
  horizontal->setFocus();
  // Down moves from 600 to the next entry, 1200. The value is stored at once, with no button to
  // confirm it.
  QTest::keyClick(horizontal, Qt::Key_Down);
  EXPECT_EQ(settings().hdpi(), 1200);
  EXPECT_EQ(loaded.prefs->values.value("hdpi").toInt(), 1200);
  // Changing one direction writes its own key and leaves the other direction's key alone.
  EXPECT_EQ(loaded.prefs->writes, QStringList({"hdpi"}));
  QComboBox* vertical = chooser->vertical()->comboBox();
  // Up from 720, the third entry, lands on 600, the second.
  QTest::keyClick(vertical, Qt::Key_Up);
  EXPECT_EQ(settings().vdpi(), 600);
  EXPECT_EQ(loaded.prefs->values.value("vdpi").toInt(), 600);
}

TEST_F(PrintSettingsTest, ServiceModeAddsTheFineResolutionAndCustomDpiCharacterByCharacter) {
  auto* chooser = new DpiChooser(stores(), window.screen.get());
  chooser->show();
  // Switched on after the chooser was built, so the extra entry and the custom field have to
  // appear in a live widget.
  settings().setServixMode(true);
  EXPECT_EQ(entryTexts(chooser->vertical()).last(), "11306");
  NumberField* custom = chooser->customField();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->text(), "") << "starts empty";
  EXPECT_EQ(custom->labelWidget()->text(), "custom DPI");

  std::vector<int> seen;
  // Records the resolution at each change signal. Typing 1000 must give 1, 10, 100, 1000: one
  // signal for each character, with the text so far as its value.
  QObject::connect(&settings(), &AppSettings::changed, [&] { seen.push_back(settings().vdpi()); });
  custom->lineEdit()->setFocus();
  QTest::keyClicks(custom->lineEdit(), "1000");
  EXPECT_EQ(seen, (std::vector<int>{1, 10, 100, 1000}));
  // The same object must survive its own changes; a field rebuilt after the first digit would lose
  // the focus and the rest of the typing.
  EXPECT_EQ(chooser->customField(), custom) << "the field keeps what is typed";
  EXPECT_EQ(custom->text(), "1000");
  EXPECT_EQ(chooser->vertical()->comboBox()->currentText(), "1000");

  // 0 is no resolution: ignored, said on the console.
  custom->lineEdit()->selectAll();
  // The old text is selected, so the typed 0 replaces it and the field reads "0", not "10000".
  QTest::keyClick(custom->lineEdit(), Qt::Key_0);
  EXPECT_EQ(settings().vdpi(), 1000);
  ASSERT_FALSE(console.isEmpty());
  EXPECT_TRUE(console.last().contains("0"));
  custom->lineEdit()->selectAll();
  QTest::keyClick(custom->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(settings().vdpi(), 1000) << "an empty text is no number";

  settings().setServixMode(false);
  // Pending events run first, so the checks below see the chooser after it has settled.
  drainEvents();
  EXPECT_EQ(chooser->customField(), nullptr);
  EXPECT_FALSE(entryTexts(chooser->vertical()).contains("11306"));
}

// The three labels of the resolution row read alike: the custom field's is no larger.
TEST_F(PrintSettingsTest, TheCustomDpiLabelIsAsLargeAsTheMenusLabels) {
  ScopedTheme theme(Brightness::light);
  settings().setServixMode(true);
  auto* chooser = new DpiChooser(stores(), window.screen.get());
  chooser->show();
  NumberField* custom = chooser->customField();
  ASSERT_NE(custom, nullptr);
  QLabel* customLabel = custom->labelWidget();
  // A widget may get its final font only when it is polished, so this has to come before any font
  // is read.
  customLabel->ensurePolished();
  // The menus' labels: every other text of the row.
  QList<QLabel*> headings;
  for (QLabel* label : chooser->findChildren<QLabel*>()) {
    if (!custom->isAncestorOf(label) && !label->text().isEmpty()) headings << label;
  }
  // Exactly the horizontal and vertical headings must remain. If the filter found none, the loop
  // below would pass without comparing anything.
  ASSERT_EQ(headings.size(), 2);
  for (QLabel* heading : headings) {
    SCOPED_TRACE(heading->text().toStdString());
    heading->ensurePolished();
    // Compares the pixel size of the font really used, so it does not matter whether a label's
    // size was set in points or in pixels.
    EXPECT_EQ(QFontInfo(heading->font()).pixelSize(), QFontInfo(customLabel->font()).pixelSize());
    EXPECT_EQ(heading->font().weight(), customLabel->font().weight());
  }
}

TEST_F(PrintSettingsTest, OneIntensityChangeWritesAllFiveKeysAndResetWritesHundreds) {
  ASSERT_TRUE(openIntensityDialog(window.screen.get(), stores()));
  auto* dialog = window.dialog<IntensityDialog>("intensityDialog");
  ASSERT_NE(dialog, nullptr);
  IntensityRow* cyan = dialog->row(Channel::cyan);
  ASSERT_NE(cyan, nullptr);
  EXPECT_EQ(dialog->row(Channel::fifth)->findChild<QLabel*>("channelLabel")->text(), "W");
  EXPECT_FALSE(cyan->showsError());
  QSignalSpy changed(&settings(), &AppSettings::changed);
  cyan->spinBox()->setFocus();
  // One step up takes cyan from 100 to 101.
  QTest::keyClick(cyan->spinBox(), Qt::Key_Up);
  EXPECT_EQ(settings().intensities().at(Channel::cyan), 101);
  // The five channels are set as one map: five keys are written, but listeners hear of it once.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(loaded.prefs->writes,
            QStringList({"intensity.0", "intensity.1", "intensity.2", "intensity.3", "intensity.4"}));
  EXPECT_EQ(loaded.prefs->values.value("intensity.0").toInt(), 101);
  EXPECT_TRUE(cyan->showsError());

  // Empties the record, so that the count below covers the writes of the reset alone.
  loaded.prefs->clearLog();
  QTest::mouseClick(dialog->findChild<QPushButton*>("resetButton"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(loaded.prefs->writes.size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(loaded.prefs->values.value(QString("intensity.%1").arg(i)).toInt(), 100);
  EXPECT_EQ(settings().intensities().at(Channel::cyan), 100);
}

// A value other than 100 shows the field in its error look in both themes: its text in the
// scheme's error colour (the same red in light and dark), the outline in the highlight colour.
TEST_F(PrintSettingsTest, AnIntensityOtherThan100IsDrawnInTheErrorColourInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme theme(brightness);
    const ColorScheme& colors = AppTheme::current().colors();
    // Pins the actual red. The later checks compare with the scheme's own colour and would not
    // notice if the scheme changed.
    ASSERT_EQ(colors.error, QColor::fromRgba(0xFF9F2D2D));
    Intensities all;
    for (Channel channel : kChannels) all[channel] = 100;
    all[Channel::key] = 90;
    settings().setIntensities(all);
    // The rows live on the stack although they have a parent. They go at the end of each round,
    // before the theme they were drawn with is restored.
    IntensityRow key(QStringLiteral("K"), Channel::key, &settings(), window.screen.get());
    IntensityRow cyan(QStringLiteral("C"), Channel::cyan, &settings(), window.screen.get());
    key.show();
    cyan.show();
    EXPECT_TRUE(key.showsError());
    EXPECT_FALSE(cyan.showsError());
    key.spinBox()->ensurePolished();
    cyan.spinBox()->ensurePolished();
    EXPECT_EQ(key.spinBox()->palette().color(QPalette::Text).rgb(), colors.error.rgb());
    EXPECT_NE(cyan.spinBox()->palette().color(QPalette::Text).rgb(), colors.error.rgb());
    // Being different from the error colour is not enough; the unchanged row must have the normal
    // text colour.
    EXPECT_EQ(cyan.spinBox()->palette().color(QPalette::Text).rgb(), colors.onSurface.rgb());
  }
}

TEST_F(PrintSettingsTest, SetIntensitiesTakesEveryNewMapButNotTheHeldOne) {
  QSignalSpy changed(&settings(), &AppSettings::changed);
  // Hands back the very map the settings hold, which is no change. The copy made below has equal
  // values and still counts as one, so the comparison is by identity and not by content.
  settings().setIntensities(settings().intensities());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(loaded.prefs->writes.isEmpty());
  const Intensities same = settings().intensities();
  settings().setIntensities(same);
  EXPECT_EQ(changed.count(), 1) << "a new map counts, whatever its values";
  EXPECT_EQ(loaded.prefs->writes.size(), 5);
  settings().setIntensities({{Channel::cyan, 50}});
  EXPECT_EQ(loaded.prefs->values.value("intensity.4").toInt(), 100) << "a missing channel is written as 100";
}

TEST_F(PrintSettingsTest, TilesShowTheValuesAndTurnAmberWhenChanged) {
  ScopedTheme theme;
  DpiMenuTile dpi(stores());
  EXPECT_EQ(dpi.label()->text(), "600x720 DPI");
  // The tile already exists, so its text has to follow the settings without being rebuilt.
  settings().setVerticalDpi(1200);
  EXPECT_EQ(dpi.label()->text(), "600x1200 DPI");

  IntensityMenuTile intensity(stores());
  EXPECT_FALSE(intensity.amber());
  Intensities changedMap = settings().intensities();
  changedMap[Channel::yellow] = 99;
  settings().setIntensities(changedMap);
  EXPECT_TRUE(intensity.amber()) << "one channel off 100 is enough";
  EXPECT_EQ(shownTextColour(intensity.label()), QColor::fromRgba(0xFFFCCD32));
  EXPECT_EQ(shownTextColour(intensity.icon()), QColor::fromRgba(0xFFFCCD32));

  IccMenuTile icc(stores());
  EXPECT_EQ(icc.label()->text(), "ICC");
  EXPECT_FALSE(icc.amber());
  // Set directly in the settings, so no question is asked; the tile and its switch have to follow
  // all the same.
  settings().setApplyIccProfiles(false);
  EXPECT_TRUE(icc.amber());
  EXPECT_FALSE(icc.applySwitch()->toggle()->isChecked());
  settings().setApplyIccProfiles(true);
  EXPECT_FALSE(icc.amber());
}

}  // namespace
}  // namespace kv::test
