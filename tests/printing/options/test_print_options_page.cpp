/*
 * Drives the print options page through simulated clicks, keys and model changes, then checks both
 * what the options model stores and what the widgets show. OptionsFixture supplies the shared
 * state: a printer, the settings, an options model and a screen that holds the page. A test
 * usually lists and selects a file with file(), builds the page with open(), and then changes a
 * model or presses a control. Later changes to the printer reach the page through
 * notifyListeners(), while changes to the options are seen without a further call. Corrections and
 * layout may wait for the event loop, so those checks run it or poll until a deadline.
 */
#include "printing/options/print_options_page.h"
#include "support/deadline.h"

#include "../home/home_fixture.h"

#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/number_field.h"
#include "l10n/app_localizations.h"
#include "printing/options/print_options_rules.h"
#include "printing/print_estimates.h"
#include "support/languages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace kv::test {
namespace {

using k5::globals::InkChannel;

// The second using-declaration makes setDeviceState() callable from outside the class, which
// OptionsFixture::temperatures() needs to feed in measured values.
class OptionsPrinter : public HomePrinter {
 public:
  using HomePrinter::HomePrinter;
  using PrinterModel::setDeviceState;
};

// Everything one test needs, built anew for each test or table row so that no option or setting
// carries over. The order of the members matters both for construction and for destruction.
struct OptionsFixture {
  OptionsFixture() {
    navigator.setContext(&screen);
    screen.resize(1200, 800);
    // Starts with a printer present. Tests of the printerless state call printer.set(false,
    // std::nullopt) afterwards.
    printer.set(true, QStringLiteral("2.1.21"));
  }
  // One stored file; `white` gives it a white layer.
  void file(const QString& id, bool white, std::uint64_t widthMm = 100, std::uint64_t heightMm = 200) {
    // The list is built from scratch, so a call replaces the files listed before. Calling
    // file("fox", false) after file("fox", true) therefore takes the white layer away from the
    // same file.
    k5::filesystem::Filesystem fs;
    auto& info = (*fs.mutable_files())[id.toStdString()];
    info.set_fileid(id.toStdString());
    info.set_filename((id + ".korvane").toStdString());
    info.set_printwidth(widthMm);
    info.set_printheight(heightMm);
    info.set_iswhite(white);
    info.set_vdpi(600);
    info.set_hdpi(600);
    printer.setFilesystem(fs);
    // These settings are also new, so ink temperatures must be given after file(), not before it.
    k5::settings::Settings settings;
    settings.set_yspeed(100);
    settings.set_yresetspeed(200);
    printer.setSettings(settings);
    printer.notifyListeners();
    // Selected last, when the printer already lists the id. This works before open() and also with
    // the page already showing.
    options->setSelectedFile(id);
  }
  // Needed before any use of page or comboTexts(). The screen is the page's parent and deletes it.
  PrintOptionsPage* open() {
    page = new PrintOptionsPage({options.get(), &printer, &settings, &navigator}, &screen);
    // The size is taken over once and no layout is set here to keep it in step, so a test that
    // resizes the screen later must resize the page too.
    page->resize(screen.size());
    screen.show();
    return page;
  }
  // Gives all five inks the same set temperature and the first four the same measured one. The
  // fifth has its own measured value, so (46, 46, true, 30) leaves the fifth alone 16 degrees
  // short.
  void temperatures(int setC, int measuredC, bool fifth, int fifthMeasured) {
    // Starts from the current settings so that the speeds written by file() are kept.
    k5::settings::Settings s = printer.settings();
    k5::DeviceState d;
    d.set_fifthavailable(fifth);
    auto* set = s.mutable_inktemperature();
    auto* measured = d.mutable_inktemperature();
    for (auto* map : {set, measured}) {
      // Both maps have the same message type, so one loop fills them and the pointer tells which
      // value belongs in which.
      const bool isSet = map == set;
      map->set_cyan(isSet ? setC : measuredC);
      map->set_magenta(isSet ? setC : measuredC);
      map->set_yellow(isSet ? setC : measuredC);
      map->set_key(isSet ? setC : measuredC);
      map->set_fifth(isSet ? setC : fifthMeasured);
    }
    printer.setSettings(s);
    printer.setDeviceState(d);
    printer.notifyListeners();
  }
  QStringList comboTexts() const {
    QStringList texts;
    for (int i = 0; i < page->modeChooser()->count(); ++i) texts << page->modeChooser()->itemText(i);
    return texts;
  }
  // Looked up through the screen, so expected texts come in the language that is in force for the
  // page under test.
  const AppLocalizations& texts() const { return AppLocalizations::of(&screen); }

  RootNavigator navigator;
  // Declared before settings and options because both are initialised from it.
  LoadedSettings loaded;
  AppSettings& settings = *loaded.settings;
  OptionsPrinter printer;
  std::unique_ptr<PrintOptionsModel> options = loadPrintOptions(loaded.prefs);
  // Declared after the models, so it is destroyed before them, and the page it owns goes while the
  // objects the page refers to still exist.
  QWidget screen;
  // Null until open(), and dangling once a test deletes the page itself.
  PrintOptionsPage* page = nullptr;
};

// The run time's label is followed by ":" at once in every language ("Durée:" in French).
TEST(PrintOptionsPage, TheRuntimeLabelTakesTheSameColonInEveryLanguage) {
  for (const QString& code : translatedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    OptionsFixture f;
    // In place before the page is built, so the label gets its text in this language from the
    // start.
    new AppLocalizationsScope(code, &f.screen);
    f.file(QStringLiteral("a"), false);
    f.open();
    const QLabel* label = f.page->findChild<QLabel*>(QStringLiteral("estimateLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), f.texts().print_step_options_runtime() + u':');
  }
}

TEST(PrintOptionsPage, AFileThePrinterDoesNotListShowsOnlyThePlaceholder) {
  OptionsFixture f;
  f.open();
  EXPECT_FALSE(f.page->showsFile());
  EXPECT_TRUE(f.page->placeholder()->isVisible());
  // The page is already open here, so it has to pick up the newly listed and selected file by
  // itself.
  f.file(QStringLiteral("fox"), false);
  EXPECT_TRUE(f.page->showsFile());
  ASSERT_NE(f.page->section(), nullptr);
  // The printer still lists "fox". It is the selected id that has no entry, and that alone brings
  // the placeholder back and removes the section.
  f.options->setSelectedFile(QStringLiteral("gone"));
  EXPECT_FALSE(f.page->showsFile());
  EXPECT_EQ(f.page->section(), nullptr);
}

TEST(PrintOptionsPage, ModeListsByWhiteLayerAndServiceMode) {
  using M = PrintMode;
  struct Row {
    bool white;
    bool service;
    std::vector<PrintMode> modes;
  };
  // The order counts, since the vectors are compared element by element and the chooser must list
  // the modes in the same order.
  const std::vector<M> whiteModes{M::W, M::CMYKW, M::W_CMYK, M::CMYK_W, M::CMYK_W_CMYK};
  std::vector<M> all{M::CMYK, M::Custom};
  // The white modes go after Custom, so with both conditions met the list reads CMYK, Custom, W
  // and so on, seven modes in all.
  all.insert(all.end(), whiteModes.begin(), whiteModes.end());
  std::vector<M> cmykWhite{M::CMYK};
  cmykWhite.insert(cmykWhite.end(), whiteModes.begin(), whiteModes.end());
  const Row rows[] = {
      {false, false, {M::CMYK}},
      {false, true, {M::CMYK, M::Custom}},
      {true, false, cmykWhite},
      {true, true, all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.white << " " << row.service);
    // The rule is checked on its own first, then through the page, which tells a wrong rule from a
    // page that does not apply it.
    EXPECT_EQ(availablePrintModes(row.white, row.service), row.modes);
    OptionsFixture f;
    f.settings.setServixMode(row.service);
    f.file(QStringLiteral("fox"), row.white);
    f.open();
    EXPECT_EQ(f.page->modes(), row.modes);
    QStringList labels;
    for (M m : row.modes) labels << printModeLabel(m, f.texts());
    EXPECT_EQ(f.comboTexts(), labels);
    // With CMYK alone there is nothing to choose.
    EXPECT_EQ(f.page->modeChooser()->isEnabled(), row.modes.size() > 1);
    EXPECT_EQ(f.page->modeRow()->isEnabled(), row.modes.size() > 1);
  }
}

TEST(PrintOptionsPage, ChoosingAModeFromTheRowStoresItAndShowsTheCustomChoosers) {
  OptionsFixture f;
  f.settings.setServixMode(true);
  f.file(QStringLiteral("fox"), true);
  f.open();
  // The stored mode is not Custom yet, so the row for the channels' head modes exists but is
  // hidden.
  EXPECT_FALSE(f.page->customRow()->isVisible());
  QComboBox* chooser = f.page->modeChooser();
  // A tap anywhere on the row opens the chooser's menu.
  QTest::mouseClick(f.page->modeRow(), Qt::LeftButton, {}, QPoint(20, f.page->modeRow()->height() / 2));
  EXPECT_TRUE(chooser->view()->isVisible());
  // Closed again so that the key presses below go to the combo box and not to its open list.
  chooser->hidePopup();
  // Items carry their mode as an integer. Here Custom is at index 1, right after CMYK. A missing
  // item gives -1, and the loop below would then press nothing, hence the assertion.
  const int custom = chooser->findData(static_cast<int>(PrintMode::Custom));
  ASSERT_GE(custom, 0);
  // The keyboard drives the combo box as a user would.
  chooser->setFocus();
  while (chooser->currentIndex() < custom) QTest::keyClick(chooser, Qt::Key_Down);
  EXPECT_EQ(f.options->printMode(), PrintMode::Custom);
  EXPECT_TRUE(f.page->customRow()->isVisible());
  // The key channel's head mode, from its own drop-down.
  auto* key = f.page->customRow()->findChild<PrintModeChooser*>(QStringLiteral("channelChooser3"));
  ASSERT_NE(key, nullptr);
  // The channel starts at "Nrml", and one step down selects FULL. The stored value is read from
  // the model, which shows that the chooser writes through to it.
  EXPECT_EQ(key->comboBox()->currentText(), "Nrml");
  key->comboBox()->setFocus();
  QTest::keyClick(key->comboBox(), Qt::Key_Down);
  EXPECT_EQ(f.options->customChannelModes().at(InkChannel::KEY), k5::printjob::FULL);
  EXPECT_EQ(key->comboBox()->count(), 10);
}

// The mode chooser's size follows what it lists, not what it listed before: after service mode
// and "Custom" it is as narrow again as on a page that never showed them.
TEST(PrintOptionsPage, TheModeChooserTakesTheSizeOfWhatItListsNow) {
  // Held for the whole test so that both pages are measured under the same theme.
  ScopedTheme theme;
  int freshWidth = 0;
  QSize fresh;
  {
    // The reference page lives in its own scope and is gone before the second one is built. Only
    // its two sizes are kept.
    OptionsFixture never;
    never.file(QStringLiteral("fox"), false);
    never.open();
    QTRY_VERIFY_WITH_TIMEOUT(never.page->modeChooser()->isVisible(), kConditionDeadlineMs);
    fresh = never.page->modeChooser()->minimumSizeHint();
    freshWidth = never.page->modeChooser()->width();
  }
  OptionsFixture f;
  // Service mode comes before the page is opened, because a stored Custom mode is replaced by CMYK
  // where Custom is not offered.
  f.settings.setServixMode(true);
  f.options->setPrintMode(PrintMode::Custom);
  f.file(QStringLiteral("fox"), true);
  f.open();
  QComboBox* chooser = f.page->modeChooser();
  QTRY_VERIFY_WITH_TIMEOUT(f.page->customRow()->isVisible(), kConditionDeadlineMs);
  // Proves that the longer list really made the chooser wider. Without this the final comparison
  // would also pass if the size never changed.
  QTRY_VERIFY_WITH_TIMEOUT(chooser->minimumSizeHint().width() > fresh.width(), kConditionDeadlineMs);
  // Service mode off first: the white layer's modes are listed and measured, then the file
  // without one leaves only "CMYK".
  f.settings.setServixMode(false);
  QTRY_VERIFY_WITH_TIMEOUT(!f.page->customRow()->isVisible(), kConditionDeadlineMs);
  // The same id is listed again without a white layer, so the open page has to shorten its list
  // instead of starting on a new file.
  f.file(QStringLiteral("fox"), false);
  QTRY_COMPARE_WITH_TIMEOUT(f.options->printMode(), PrintMode::CMYK, kConditionDeadlineMs);
  QTRY_VERIFY_WITH_TIMEOUT(!chooser->isEnabled(), kConditionDeadlineMs);
  EXPECT_EQ(chooser->count(), 1);
  // The hint is compared at once, while the width below is polled because the layout has to run
  // first.
  EXPECT_EQ(chooser->minimumSizeHint(), fresh);
  QTRY_COMPARE_WITH_TIMEOUT(chooser->width(), freshWidth, kConditionDeadlineMs);
}

TEST(PrintOptionsPage, PassesAreCorrectedIntoTheModesGroup) {
  OptionsFixture f;
  // Stored before there is a page, so the correction to 16 has to come from opening it.
  f.options->setPrintPasses(32);
  f.file(QStringLiteral("fox"), true);
  f.open();
  EXPECT_EQ(f.options->printPasses(), 16) << "CMYK prints at most 16 passes";
  // The slider counts doublings, not passes: step n stands for 2^(n-1) passes. Steps 1 to 5 are 1,
  // 2, 4, 8 and 16 passes.
  EXPECT_EQ(f.page->passesSlider()->minimum(), 1);
  EXPECT_EQ(f.page->passesSlider()->maximum(), 5);
  f.options->setPrintPasses(1);
  // One pass is allowed in CMYK but not in a layered mode, so the change of mode itself has to
  // raise the stored value to 2.
  f.options->setPrintMode(PrintMode::CMYK_W);
  EXPECT_EQ(f.options->printPasses(), 2) << "layered modes print at least 2 passes";
  // The range moves up by one step: 2 to 6 stand for 2 to 32 passes.
  EXPECT_EQ(f.page->passesSlider()->minimum(), 2);
  EXPECT_EQ(f.page->passesSlider()->maximum(), 6);
  EXPECT_EQ(f.page->passesSlider()->valueLabel(), "2");
  // The slider's steps map back to passes.
  QSlider* slider = f.page->passesSlider()->slider();
  slider->setFocus();
  // End goes to the top step, 6, which must be stored as 32 passes and not as 6. Home goes back to
  // step 2, which is 2 passes.
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(f.options->printPasses(), 32);
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(f.options->printPasses(), 2);
}

TEST(PrintOptionsPage, AnAbsentModeShowsTheFirstAndIsStoredOnTheNextTurn) {
  struct Row {
    const char* name;
    PrintMode stored;
    bool service;
  };
  const Row rows[] = {{"white mode without a white layer", PrintMode::W, false},
                      {"custom without service mode", PrintMode::Custom, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OptionsFixture f;
    f.options->setPrintMode(row.stored);
    f.file(QStringLiteral("fox"), false);
    f.settings.setServixMode(row.service);
    f.open();
    // The page shows the fallback at once although the model still holds the unavailable mode. The
    // two agree only after the next turn of the event loop.
    EXPECT_EQ(f.page->shownMode(), PrintMode::CMYK);
    EXPECT_EQ(f.page->modeChooser()->currentText(), printModeLabel(PrintMode::CMYK, f.texts()));
    EXPECT_FALSE(f.page->customRow()->isVisible());
    EXPECT_EQ(f.options->printMode(), row.stored) << "not while building";
    // Attached after open(), so it counts the correction and nothing from the set-up.
    QSignalSpy changes(f.options.get(), &PrintOptionsModel::changed);
    f.printer.notifyListeners();  // further refreshes before the turn add no second correction
    QCoreApplication::processEvents();
    EXPECT_EQ(f.options->printMode(), PrintMode::CMYK);
    EXPECT_EQ(changes.count(), 1) << "stored once";
    // A second turn shows that the correction does not trigger another one.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
  }
}

TEST(PrintOptionsPage, TheDeferredCorrectionDiesWithThePage) {
  OptionsFixture f;
  f.options->setPrintMode(PrintMode::W);
  f.file(QStringLiteral("fox"), false);
  f.open();
  // The correction is still waiting at this point. Deleting the page also takes it off the
  // screen's list of children, so the screen does not delete it again.
  delete f.page;
  QCoreApplication::processEvents();
  // The unavailable mode stays stored, which shows that the waiting correction was dropped and not
  // carried out without its page.
  EXPECT_EQ(f.options->printMode(), PrintMode::W);
}

TEST(PrintOptionsPage, DirectionPressesCallBothSetters) {
  struct Row {
    int button;
    bool bidir;
    bool upwards;
  };
  // Button 0 prints one way upwards, 1 one way downwards and 2 both ways. The last row goes from 2
  // back to 0, where both values change in a single press: bidirectional off and upwards on.
  const Row rows[] = {{0, false, true}, {1, false, false}, {2, true, false}, {0, false, true}};
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.open();
  // Before any press, the buttons must already reflect the stored direction.
  EXPECT_EQ(f.page->directionButton(2)->isChecked(), f.options->printBidir());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button);
    QTest::mouseClick(f.page->directionButton(row.button), Qt::LeftButton);
    EXPECT_EQ(f.options->printBidir(), row.bidir);
    EXPECT_EQ(f.options->startUpwards(), row.upwards);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.page->directionButton(i)->isChecked(), i == row.button) << i;
  }
  // A second press of the checked button leaves it checked.
  QTest::mouseClick(f.page->directionButton(0), Qt::LeftButton);
  EXPECT_TRUE(f.page->directionButton(0)->isChecked());
}

// A translation too long for a third of the column ("Jednokierunkowo", "Unidirecional") keeps
// the text's size: the row stacks its buttons, each as wide as the column.
TEST(PrintOptionsPage, LongToggleTextsStackTheRowInsteadOfShrinking) {
  ScopedTheme theme;
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.open();
  // The rows are placed by the layout, so the positions below mean something only once the window
  // is up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.screen));
  const QList<QPushButton*> direction{f.page->directionButton(0), f.page->directionButton(1),
                                      f.page->directionButton(2)};
  // Taken before the texts grow, as the size that must still be in use afterwards.
  const int size = QFontInfo(direction[0]->font()).pixelSize();
  EXPECT_GE(size, QFontInfo(AppTheme::current().font(TextRole::bodyMedium)).pixelSize());
  // Short texts stand side by side.
  QTRY_COMPARE_WITH_TIMEOUT(direction[1]->y(), direction[0]->y(), kConditionDeadlineMs);
  // Set on the buttons directly, so no translation is needed to get a text that is too wide for a
  // third of the column.
  for (QPushButton* b : direction) b->setText(QStringLiteral("Jednokierunkowo Jednokierunkowo"));
  QTRY_VERIFY_WITH_TIMEOUT(direction[1]->y() > direction[0]->y() && direction[2]->y() > direction[1]->y(),
                           kConditionDeadlineMs);
  for (QPushButton* b : direction) {
    EXPECT_EQ(QFontInfo(b->font()).pixelSize(), size);
    // At least the hinted width means the long text fits without being cut off.
    EXPECT_GE(b->width(), b->sizeHint().width());
  }
}

TEST(PrintOptionsPage, TheLaserTextFollowsTheEffectiveDirection) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.open();
  QTest::mouseClick(f.page->directionButton(0), Qt::LeftButton);
  // Button 1 is the one that drives to the laser, and its text names the laser at the end of the
  // travel: the upper one when printing upwards, the lower one when printing downwards.
  EXPECT_EQ(f.page->laserButton(1)->text(), f.texts().print_step_confirm_driveToLaser_UpperLaser());
  QTest::mouseClick(f.page->directionButton(1), Qt::LeftButton);
  EXPECT_EQ(f.page->laserButton(1)->text(), f.texts().print_step_confirm_driveToLaser_LowerLaser());
  QTest::mouseClick(f.page->laserButton(1), Qt::LeftButton);
  EXPECT_TRUE(f.options->driveToLaser());
  EXPECT_TRUE(f.page->laserButton(1)->isChecked());
  EXPECT_FALSE(f.page->laserButton(0)->isChecked());
  QTest::mouseClick(f.page->laserButton(0), Qt::LeftButton);
  EXPECT_FALSE(f.options->driveToLaser());
}

TEST(PrintOptionsPage, AStartSwathDisablesTheLaserTogglesAndShowsTheNextNumber) {
  ScopedTheme theme;
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  // Switched on first, so that the button found unchecked further down can only be due to the
  // later start.
  f.options->setDriveToLaser(true);
  f.open();
  EXPECT_TRUE(f.page->laserButton(0)->isEnabled());
  // The stored start counts from 0 and the shown number from 1, so 0 is shown as 1 and 5 as 6.
  EXPECT_EQ(f.page->startSwathValue()->text(), "1");
  const ColorScheme& colors = AppTheme::current().colors();
  // The button as drawn: its background beside the label.
  const auto background = [&] {
    // Column 8 at half height lies inside the outline and before the text, so the pixel is plain
    // background.
    QPushButton* button = f.page->startSwathButton();
    return button->grab().toImage().pixelColor(8, button->height() / 2).rgb();
  };
  EXPECT_EQ(background(), colors.surfaceVariant.rgb()) << "quiet at the first swath";
  // The checks follow without running the event loop, so the page has to update within the
  // setter's change signal.
  f.options->setStartAt(5);
  EXPECT_FALSE(f.page->laserButton(0)->isEnabled());
  EXPECT_FALSE(f.page->laserButton(1)->isEnabled());
  EXPECT_FALSE(f.page->laserButton(1)->isChecked()) << "a later start does not drive to the laser";
  EXPECT_EQ(f.page->startSwathValue()->text(), "6");
  EXPECT_NE(background(), colors.surfaceVariant.rgb()) << "highlighted";
}

// The mode row's label and the start swath's label and value: faded to 38 % of the text colour
// while at their default (CMYK, the first swath), full black otherwise, in both themes.
TEST(PrintOptionsPage, TheModeAndStartSwathTextsFadeAtTheirDefaultAndAreBlackOtherwise) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme theme(brightness);
    OptionsFixture f;
    // The white layer is needed twice: it offers the mode W chosen below, and it keeps the mode
    // row enabled while CMYK is chosen.
    f.file(QStringLiteral("fox"), true);
    f.open();
    QApplication::processEvents();
    const QColor text = AppTheme::current().colors().onSurface;
    QLabel* modeLabel = f.page->modeRow()->findChild<QLabel*>(QStringLiteral("modeLabel"));
    QLabel* swathLabel = f.page->startSwathButton()->findChild<QLabel*>(QStringLiteral("startSwathLabel"));
    QLabel* swathValue = f.page->startSwathValue();
    ASSERT_NE(modeLabel, nullptr);
    ASSERT_NE(swathLabel, nullptr);
    // Polishing comes first so that the style has been applied before the palette is read.
    const auto shown = [](QLabel* label) {
      label->ensurePolished();
      return label->palette().color(QPalette::Active, QPalette::WindowText);
    };
    for (QLabel* label : {modeLabel, swathLabel, swathValue}) {
      SCOPED_TRACE(label->objectName().toStdString());
      // The labels are enabled here, so the fading comes from the default value and not from a
      // disabled control.
      ASSERT_TRUE(label->isEnabled());
      // The tolerance allows for alpha in steps of 1/255: 0.38 becomes 97/255, about 0.3804. rgb()
      // leaves alpha out, so the colour itself is compared separately.
      EXPECT_NEAR(shown(label).alphaF(), 0.38, 0.005);
      EXPECT_EQ(shown(label).rgb(), text.rgb());
    }
    f.options->setPrintMode(PrintMode::W);
    f.options->setStartAt(3);
    QApplication::processEvents();
    for (QLabel* label : {modeLabel, swathLabel, swathValue}) {
      SCOPED_TRACE(label->objectName().toStdString());
      EXPECT_EQ(shown(label), QColor(Qt::black));
    }
    // Only the mode goes back to its default. The start swath is still at 3, so its value has to
    // stay black: the two fade independently.
    f.options->setPrintMode(PrintMode::CMYK);
    QApplication::processEvents();
    EXPECT_NEAR(shown(modeLabel).alphaF(), 0.38, 0.005);
    EXPECT_EQ(shown(swathValue), QColor(Qt::black));
  }
}

// The toggles take the kit's button corners (4): with the 6 of old, the pixel one in from the
// corner still lay outside the outline.
TEST(PrintOptionsPage, TheTogglesHaveTheKitButtonsCornersInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    OptionsFixture f;
    f.file(QStringLiteral("fox"), false);
    f.open();
    const ColorScheme& colors = AppTheme::current().colors();
    // Unchecked toggles are used because the fill of a checked one would change the colour found
    // at the corner.
    for (QPushButton* toggle : {f.page->directionButton(1), f.page->laserButton(1)}) {
      ASSERT_FALSE(toggle->isChecked());
      // As drawn in its place: a widget's own grab fills its whole rectangle with its background first.
      const QImage face = toggle->parentWidget()->grab(toggle->geometry()).toImage();
      // With radius 4 the centre of this pixel is 2.5 * 1.41 = 3.5 from the arc's centre, so it
      // lies within the outline. With radius 6 it would be 4.5 * 1.41 = 6.4 away, outside it.
      const QColor corner = face.pixelColor(1, 1);
      // The sum of the differences in red, green and blue. Smoothing blends the corner pixel, so
      // the test asks which colour it is nearer to and does not expect an exact match.
      const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
      };
      EXPECT_LT(distance(corner, colors.outline), distance(corner, colors.surface))
          << toggle->objectName().toStdString() << ": the outline has begun one pixel in from the corner";
    }
  }
}

// What cannot be used now fades to 38 % of the text colour: the mode's caption and row with a
// single mode, the drive-to-laser toggles after a later start, the start swath without a printer.
TEST(PrintOptionsPage, InactiveTextsFadeTo38PercentOfTheTextColour) {
  ScopedTheme theme;
  OptionsFixture f;
  // Three causes are combined so that one page shows all the faded texts: a file with CMYK alone,
  // a later start swath and no printer.
  f.file(QStringLiteral("fox"), false);
  f.options->setStartAt(5);
  f.printer.set(false, std::nullopt);
  f.open();
  QApplication::processEvents();
  const QColor text = AppTheme::current().colors().onSurface;
  const auto expectFaded = [&](QWidget* widget, QPalette::ColorRole role) {
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(widget->objectName().toStdString());
    EXPECT_FALSE(widget->isEnabled());
    widget->ensurePolished();
    // Qt draws a disabled widget from the palette's Disabled group, so that is the group to read.
    // The role differs because labels use WindowText and buttons ButtonText.
    const QColor shown = widget->palette().color(QPalette::Disabled, role);
    EXPECT_NEAR(shown.alphaF(), 0.38, 0.005);
    EXPECT_EQ(shown.rgb(), text.rgb());
  };
  expectFaded(f.page->modeCaption(), QPalette::WindowText);
  expectFaded(f.page->modeRow()->findChild<QLabel*>(), QPalette::WindowText);
  expectFaded(f.page->laserButton(0), QPalette::ButtonText);
  expectFaded(f.page->startSwathValue(), QPalette::WindowText);
}

// The explaining lines under the controls are quieter than the body text, never smaller.
TEST(PrintOptionsPage, TheCaptionsAreNoSmallerThanTheBodyText) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.options->setStartAt(5);
  f.open();
  QApplication::processEvents();
  // QFontInfo reports the size of the font actually used, so fonts set in points and in pixels can
  // be compared.
  const int body = QFontInfo(AppTheme::current().font(TextRole::bodyMedium)).pixelSize();
  for (const char* name : {"modeCaption", "passesCaption", "directionCaption", "laserCaption", "startSwathCaption"}) {
    SCOPED_TRACE(name);
    auto* caption = f.page->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(caption, nullptr);
    caption->ensurePolished();
    EXPECT_GE(QFontInfo(caption->font()).pixelSize(), body);
  }
}

// The strongest colour of a button's drawing against its face beside the label.
double labelContrast(QPushButton* button) {
  const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QColor face = image.pixelColor(6, image.height() / 2);
  double best = 1;
  // Leaving out 4 pixels on each side keeps the outline and the rounded corners from being taken
  // for text.
  for (int y = 4; y < image.height() - 4; ++y) {
    for (int x = 4; x < image.width() - 4; ++x) best = std::max(best, contrastRatio(image.pixelColor(x, y), face));
  }
  return best;
}

// The outline at the middle of the button's start edge against the surface.
double outlineContrast(QPushButton* button) {
  // Half height keeps clear of the rounded corners, so column 0 is the straight part of the
  // outline.
  const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return contrastRatio(image.pixelColor(0, image.height() / 2), AppTheme::current().colors().surface);
}

// A chosen option that cannot be changed now stays readable (its faded text read 1.2:1 on the
// lime fill), and a disabled option's outline fades with its text instead of staying bright.
TEST(PrintOptionsPage, ADisabledChoiceStaysReadableAndItsOutlineFades) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    ScopedTheme theme(brightness);
    OptionsFixture f;
    f.file(QStringLiteral("fox"), false);
    // A later start disables both laser buttons, and the first one is then the checked one. That
    // gives a disabled chosen button and a disabled unchosen one side by side.
    f.options->setStartAt(5);
    f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.screen));
    QPushButton* direct = f.page->laserButton(0);
    QPushButton* laser = f.page->laserButton(1);
    ASSERT_TRUE(direct->isChecked());
    ASSERT_FALSE(direct->isEnabled());
    EXPECT_GE(labelContrast(direct), kMinTextContrast);
    EXPECT_GE(outlineContrast(direct), kMinIconContrast) << "it still shows as the chosen one";
    ASSERT_FALSE(laser->isEnabled());
    QPushButton* enabled = f.page->directionButton(1);
    ASSERT_TRUE(enabled->isEnabled() && !enabled->isChecked());
    // The faded outline must have less than half the contrast of an enabled one: against 5:1 it
    // has to stay below 2.5:1.
    EXPECT_LT(outlineContrast(laser) * 2, outlineContrast(enabled));
  }
}

TEST(PrintOptionsPage, WithoutAPrinterTheGatedControlsAreGreyed) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.printer.set(false, std::nullopt);
  f.open();
  EXPECT_FALSE(f.page->laserGate()->isEnabled() && f.page->laserButton(0)->isEnabled() &&
               f.page->startSwathButton()->isEnabled());
  // The direction does not depend on a printer, so the press must still reach the model.
  QTest::mouseClick(f.page->directionButton(0), Qt::LeftButton);
  EXPECT_FALSE(f.options->printBidir()) << "the other options stay usable";
}

TEST(PrintOptionsPage, StartSwathDialogStoresWhatIsTyped) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.options->setStartAt(4);
  f.open();
  QTest::mouseClick(f.page->startSwathButton(), Qt::LeftButton);
  auto* dialog = f.screen.findChild<StartSwathDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QLineEdit* edit = dialog->field()->lineEdit();
  EXPECT_EQ(edit->text(), "5");
  // The number is selected when the dialog opens, so typing replaces it without clearing the field
  // first.
  EXPECT_EQ(edit->selectedText(), "5");
  edit->setFocus();
  // Each key press is stored as it is typed: "1" gives index 0, then "12" gives index 11. No
  // confirmation is needed.
  QTest::keyClicks(edit, "12");
  EXPECT_EQ(f.options->startAt(), 11);
  // 0 turns into 1 and starts at the first swath.
  edit->selectAll();
  QTest::keyClicks(edit, "0");
  EXPECT_EQ(edit->text(), "1");
  EXPECT_EQ(f.options->startAt(), 0);
  // An empty field changes nothing.
  f.options->setStartAt(6);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(f.options->startAt(), 6);
  // Beyond what the job message carries: not stored, and the field says so.
  edit->selectAll();
  // 4294967296 is 2^32, and as swath number it becomes index 2^32 - 1, the largest value of an
  // unsigned 32-bit field.
  QTest::keyClicks(edit, "4294967296");
  EXPECT_EQ(f.options->startAt(), 4294967295) << "the highest swath index";
  EXPECT_TRUE(dialog->field()->errorText().isEmpty());
  // Added to the end, this makes 42949672960. The last valid index stays stored and the field
  // shows an error.
  QTest::keyClicks(edit, "0");
  EXPECT_EQ(f.options->startAt(), 4294967295);
  EXPECT_FALSE(dialog->field()->errorText().isEmpty());
  QTest::keyClicks(edit, "99999999999999");
  EXPECT_EQ(f.options->startAt(), 4294967295);
  // Letters and signs do not get in.
  edit->selectAll();
  // The minus sign is refused and leaves the selection in place, so the 7 replaces the old number.
  // The letter is then refused as well.
  QTest::keyClicks(edit, "-7a");
  EXPECT_EQ(edit->text(), "7");
  EXPECT_EQ(f.options->startAt(), 6);
  // Enter closes, keeping the value.
  QPointer<StartSwathDialog> guard(dialog);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  // Carries out the pending deletion. It also ensures that the search further down finds the
  // second dialog and not the first.
  flushDeletes();
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(f.options->startAt(), 6);
  EXPECT_EQ(f.page->startSwathValue()->text(), "7");

  // Reset starts at the first swath again and closes.
  QTest::mouseClick(f.page->startSwathButton(), Qt::LeftButton);
  dialog = f.screen.findChild<StartSwathDialog*>();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
  EXPECT_EQ(f.options->startAt(), 0);
  EXPECT_FALSE(dialog->isVisible());
}

TEST(PrintOptionsPage, TypedStartSwaths) {
  struct Row {
    const char* text;
    std::optional<qint64> startAt;
    bool showOne;
    bool tooLarge;
  };
  // Zero in any spelling starts at index 0 and asks the field to show 1. Leading zeros are
  // ignored, so "007" gives 6. The twenty-digit number exceeds 64 bits and must still be reported
  // as too large, while "12a" is no number and not too large.
  const Row rows[] = {
      {"", std::nullopt, false, false},
      {"0", 0, true, false},
      {"000", 0, true, false},
      {"1", 0, false, false},
      {"6", 5, false, false},
      {"007", 6, false, false},
      {"4294967296", 4294967295, false, false},
      {"4294967297", std::nullopt, false, true},
      {"99999999999999999999", std::nullopt, false, true},
      {"12a", std::nullopt, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const StartSwathEntry entry = readStartSwath(QString::fromLatin1(row.text));
    EXPECT_EQ(entry.startAt, row.startAt);
    EXPECT_EQ(entry.showOne, row.showOne);
    EXPECT_EQ(entry.tooLarge, row.tooLarge);
  }
}

TEST(PrintOptionsPage, TheBannerShowsFromFourDegreesAndTheFifthOnlyWhenAvailable) {
  struct Row {
    int set, measured;
    bool fifth;
    int fifthMeasured;
    bool banner;
  };
  const Row rows[] = {
      {46, 42, false, 46, true},   // 4 degrees
      {46, 43, false, 46, false},  // 3 degrees
      {46, 46, false, 30, false},  // a cold fifth that the printer does not have
      {46, 46, true, 30, true},    // and one that it has
      {46, 50, false, 46, false},  // warmer than set
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.set << " " << row.measured << " " << row.fifth);
    OptionsFixture f;
    f.file(QStringLiteral("fox"), false);
    f.open();
    // Given after open(), so the banner has to appear or stay hidden in response to the printer's
    // notification.
    f.temperatures(row.set, row.measured, row.fifth, row.fifthMeasured);
    EXPECT_EQ(f.page->banner()->isVisible(), row.banner);
    if (row.banner) {
      // The text names the largest shortfall. The first row gives 46 - 42 = 4, and the row with
      // the fifth ink present gives 46 - 30 = 16.
      const qint64 shortfall = std::max(row.set - row.measured, row.fifth ? row.set - row.fifthMeasured : 0);
      EXPECT_EQ(f.page->bannerText()->text(), f.texts().print_step_confirm_inkTempDiff(shortfall));
    }
  }
}

TEST(PrintOptionsPage, TheBannerButtonOpensTheInkTemperatures) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.open();
  // Six degrees below the set value, enough for the banner and its button to be shown.
  f.temperatures(46, 40, false, 46);
  QTest::mouseClick(f.page->bannerButton(), Qt::LeftButton);
  EXPECT_NE(f.screen.findChild<QDialog*>(), nullptr);
}

TEST(PrintOptionsPage, TheEstimateIsWholeMinutesOrADash) {
  PrintTimeEstimate none;
  none.status = PrintTimeEstimate::Status::noFactor;
  EXPECT_EQ(printEstimateText(none, "en"), "–");
  PrintTimeEstimate e;
  // Minutes are rounded down, so 59.9 seconds is still 0 minutes.
  e.seconds = 59.9;
  EXPECT_EQ(printEstimateText(e, "en"), "0 minutes");
  // 93719.5 seconds: 26 hours become 1 day 2 hours, and of the remaining 119.5 seconds only the
  // full minute counts.
  e.seconds = 3600 * 26 + 60 + 59.5;
  EXPECT_EQ(printEstimateText(e, "en"), "1 day 2 hours 1 minute");
  // Units that are zero are left out between the others, so the days and hours do not appear.
  e.seconds = 604800.0 * 2 + 120;
  EXPECT_EQ(printEstimateText(e, "en"), "2 weeks 2 minutes");
  EXPECT_EQ(printEstimateText(e, "de"), "2 Wochen 2 Minuten");

  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.open();
  EXPECT_NE(f.page->estimate()->text(), "–");
  // A custom resolution has no per-swath time.
  k5::filesystem::Filesystem fs = *f.printer.filesystem();
  (*fs.mutable_files())["fox"].set_hdpi(450);
  // The change was made on a copy, so it has to be handed back to the printer before the page can
  // see it.
  f.printer.setFilesystem(fs);
  f.printer.notifyListeners();
  EXPECT_EQ(f.page->estimate()->text(), "–");
}

TEST(PrintOptionsPage, TheSectionStacksWhenNarrowOrTall) {
  struct Row {
    QSize size;
    bool stacked;
  };
  // A width below 380 stacks, and 380 itself does not. Being taller than wide is not enough on its
  // own: 600x601 stacks, but 400x500 and 480x499 stay side by side.
  const Row rows[] = {{{379, 300}, true},  {{380, 300}, false}, {{600, 601}, true},
                      {{400, 500}, false}, {{600, 500}, false}, {{480, 499}, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height());
    EXPECT_EQ(PrintOptionsSection::stacksAt(row.size), row.stacked);
  }
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  // Built directly, without the page, so that its size can be chosen freely. It is declared after
  // the fixture and is therefore destroyed first, which takes it off the screen before the screen
  // goes.
  PrintOptionsSection section(f.printer.filesystem()->files().at("fox"), {f.options.get(), &f.printer, &f.settings},
                              &f.screen);
  f.screen.show();
  section.resize(360, 300);
  section.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(section.stacked());
  EXPECT_LT(section.thumbnail()->geometry().top(), section.card()->geometry().top()) << "preview above the card";
  section.resize(800, 300);
  QCoreApplication::processEvents();
  EXPECT_FALSE(section.stacked());
  EXPECT_LT(section.card()->geometry().left(), section.thumbnail()->geometry().left()) << "card first";
}

TEST(PrintOptionsPage, NarrowWindowsStackTheFileAboveTheOptions) {
  OptionsFixture f;
  f.file(QStringLiteral("fox"), false);
  f.screen.resize(1280, 800);
  f.open();
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.page->narrow());
  EXPECT_EQ(f.page->column()->width(), PrintOptionsPage::kColumnWidth);
  f.screen.resize(640, 900);
  f.page->resize(640, 900);
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.page->narrow());
  // The holder gets half the window's height, less 44 in each direction: 596 wide and 406 high for
  // 640x900.
  EXPECT_EQ(f.page->columnHolder()->size(), QSize(640 - 44, 900 / 2 - 44));
  // The scrolling column is shorter than its holder by the room kept free for the floating button.
  EXPECT_EQ(f.page->column()->height(), 900 / 2 - 44 - PrintOptionsPage::floatingButtonRoom());
  EXPECT_GT(f.page->columnHolder()->geometry().top(), f.page->section()->geometry().top());
}

// The bottom fade lies over the rows and never over the scroll bar, in either direction, so that
// the bar looks the same whenever it was first shown.
TEST(PrintOptionsPage, TheFadeLiesOverTheRowsAndNotTheScrollBar) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    OptionsFixture f;
    f.screen.setLayoutDirection(direction);
    f.file(QStringLiteral("fox"), false);
    f.screen.resize(640, 900);
    f.open();
    f.page->resize(640, 900);
    auto* column = qobject_cast<QScrollArea*>(f.page->column());
    ASSERT_NE(column, nullptr);
    QScrollBar* bar = column->verticalScrollBar();
    // The bar has to be visible first, otherwise the check that the fade does not overlap it would
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), kConditionDeadlineMs);
    auto* fade = column->findChild<QWidget*>(QStringLiteral("printOptionsFade"));
    ASSERT_NE(fade, nullptr);
    // Brought into the column's coordinates, because the bar's own position is relative to its
    // direct parent.
    const QRect barRect(bar->mapTo(column, QPoint(0, 0)), bar->size());
    QTRY_COMPARE_WITH_TIMEOUT(fade->geometry().bottom(), column->viewport()->geometry().bottom(), kConditionDeadlineMs);
    EXPECT_FALSE(fade->geometry().intersects(barRect)) << direction;
    // The viewport excludes the bar, so the same width means that the fade covers the rows fully
    // and stops where the bar begins.
    EXPECT_EQ(fade->width(), column->viewport()->width());
  }
}

}  // namespace
}  // namespace kv::test
