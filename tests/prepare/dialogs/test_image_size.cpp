// The image size dialog driven by keys and clicks: the size examples as one table, the close
// that commits what was typed, the edge sizes, the resolution line and the low-resolution warning.
#include "dialogs/dialog_fixture.h"

#include "foundation/app_settings.h"
#include "foundation/theme.h"
#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "support/languages.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/number_field.h"
#include "prepare/dialogs/image_size.h"
#include "prepare/store/prepare_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kv::test {
namespace {

// The dialog stores a typed size when the field loses focus. The event is sent straight to the
// edit and handled before the call returns, so a test can check the store on the next line without
// moving the real focus.
void leave(QLineEdit* edit) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}

// Replaces the whole content of the field by key events, so the dialog sees each intermediate text
// as it would from a user. It leaves the focus in the field: a test that needs the typed axis
// stored has to call leave() or close the dialog.
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    // Typing an empty string sends no key at all and would leave the old text standing, so the
    // selection is deleted with Backspace instead.
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, text);
  }
}

// Each test starts from an image of 1000 x 500 mm at 72 dpi, with no custom size and the aspect
// lock on. The 2:1 shape makes the locked axis easy to follow: a width of 500 gives a height of
// 250.
class ImageSizeTest : public ::testing::Test {
 protected:
  ImageSizeTest() {
    state.setImageDpi(std::make_pair<qint64, qint64>(72, 72));
    state.setNaturalWidth(1000);
    state.setNaturalHeight(500);
  }
  // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function with a
  // result. A failed opening therefore still reaches the lookup, and the tests that check the
  // pointer do so before using it.
  ImageSizeDialog* open() {
    EXPECT_TRUE(openImageSizeDialog(window.screen.get(), {&state, &settings, &window.navigator}));
    return window.dialog<ImageSizeDialog>("imageSizeDialog");
  }
  static QLineEdit* widthEdit(ImageSizeDialog* d) { return d->inputs()->widthField()->field()->lineEdit(); }
  static QLineEdit* heightEdit(ImageSizeDialog* d) { return d->inputs()->heightField()->field()->lineEdit(); }

  DialogWindow window;
  AppSettings settings;
  // The callback handed to the store has an empty body, so the Done it receives is never
  // completed.
  PrepareState state{[](QObject*, Native::Done<RwLockVintrel>) {}};
};

// One row of the table. The typed text is in the row's unit while the expected sizes are whole
// millimetres, and std::nullopt means that no custom size is stored on that axis.
struct SizeCase {
  const char* name;
  Unit unit;
  const char* shownWidth;  // before typing
  const char* typed;
  std::optional<qint64> heightWhileTyping;
  std::optional<qint64> widthAfterLeaving;
  const char* resolutionAfter;
};

TEST_F(ImageSizeTest, TheSizeExamples) {
  // The resolution is the image's dpi times natural size over used size. For 15.5 cm the width is
  // 155 mm and the height 155 * 500 / 1000 = 77.5, stored as 78; the width gives 72 * 1000 / 155 =
  // 464.52 and the rounded height only 461.54, so the larger one is shown. For 10 inch the width
  // is 254 mm and 72 * 1000 / 254 = 283.46.
  const std::vector<SizeCase> cases = {
      {"500 mm", Unit::mm, "1000", "500", 250, 500, "Effective PPI: 144.00"},
      {"15.5 cm", Unit::cm, "100.0", "15.5", 78, 155, "Effective PPI: 464.52"},
      {"comma as point", Unit::cm, "100.0", "15,5", 78, 155, "Effective PPI: 464.52"},
      {"10 inch", Unit::deimalInch, "39.37007874015748", "10", 127, 254, "Effective PPI: 283.46"},
      {"fraction inch unit reads decimals", Unit::fractInch, "39.37007874015748", "20", 254, 508,
       "Effective PPI: 141.73"},
      {"empty: natural", Unit::mm, "1000", "", std::nullopt, 1000, "Effective PPI: 72.00"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.setUnit(c.unit);
    // The rows share one store, so the sizes left by the previous row are cleared before opening.
    // Otherwise the first checks would not find the natural width and 72.00.
    state.setCustomWidth(std::nullopt);
    state.setCustomHeight(std::nullopt);
    ImageSizeDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->resolutionLine()->text(), "Effective PPI: 72.00");
    EXPECT_EQ(widthEdit(dialog)->text(), c.shownWidth);
    typeInto(widthEdit(dialog), c.typed);
    // Under the lock the other axis follows every key, so it is already final here. An emptied
    // field gives no size to scale from, and the height stays unset.
    EXPECT_EQ(state.customHeight(), c.heightWhileTyping);
    EXPECT_EQ(state.customWidth(), std::nullopt) << "the typed axis is stored only on leaving";
    leave(widthEdit(dialog));
    // Leaving an emptied field stores the natural 1000 rather than no value, which is why the last
    // row expects a number here but nothing while typing.
    EXPECT_EQ(state.customWidth(), c.widthAfterLeaving);
    EXPECT_EQ(dialog->resolutionLine()->text(), c.resolutionAfter);
    // The dialog is dismissed and its pending events are run before the next row asks for a dialog
    // under the same object name.
    dialog->reject();
    drainEvents();
  }
}

TEST_F(ImageSizeTest, FieldLabelsCarryTheUnitSign) {
  const std::vector<std::pair<Unit, QString>> cases = {{Unit::mm, "Width (mm)"},
                                                       {Unit::cm, "Width (cm)"},
                                                       {Unit::fractInch, "Width (\")"},
                                                       {Unit::deimalInch, "Width (\")"}};
  // The dialog is opened once, before the loop, so the labels have to follow a change of unit
  // while it is open. Reading them only at opening would fail from the first unit that differs.
  ImageSizeDialog* dialog = open();
  for (const auto& [unit, label] : cases) {
    settings.setUnit(unit);
    EXPECT_EQ(dialog->inputs()->widthField()->field()->labelWidget()->text(), label);
  }
  // The loop ends on an inch unit, so the height label is checked against that last setting.
  EXPECT_EQ(dialog->inputs()->heightField()->field()->labelWidget()->text(), "Height (\")");
}

TEST_F(ImageSizeTest, CloseAndEscapeCommitWhatWasTyped) {
  ImageSizeDialog* dialog = open();
  typeInto(widthEdit(dialog), "500");
  // Only the height has reached the store at this point; the typed 500 still lives in the field.
  // Closing has to add the width, or the store would keep a height of 250 beside the natural width
  // of 1000.
  ASSERT_EQ(state.customHeight(), 250);
  QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
  EXPECT_EQ(state.customWidth(), 500) << "with the height already moved, dropping the width distorts the print";
  EXPECT_EQ(state.customHeight(), 250);

  // The second half starts from the stored 500 x 250 and types the other axis: a height of 100
  // moves the width to 100 * 1000 / 500 = 200. Escape must then commit the height just as the
  // close button commits the width.
  dialog = open();
  typeInto(heightEdit(dialog), "100");
  EXPECT_EQ(state.customWidth(), 200);
  QTest::keyClick(heightEdit(dialog), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(state.customHeight(), 100);
}

// The lock's box keeps its 65 x 65 in every script: its label scales where the script's lines are
// taller (ja, ko), so that the toggle (40 x 40) and its focus ring stay whole inside the box.
TEST_F(ImageSizeTest, TheLockStaysWholeInItsBoxInEveryScript) {
  for (const char* language : {"en", "de", "ja", "ko", "ar"}) {
    SCOPED_TRACE(language);
    // A bare widget with its own localization scope stands in for the dialog window, so every
    // language gets freshly built inputs and no layout is carried over from the one before.
    QWidget screen;
    new AppLocalizationsScope(QString::fromLatin1(language), &screen);
    auto* inputs = new ImageSizeInputs({&state, &settings, &window.navigator}, &screen);
    screen.resize(600, 200);
    screen.show();
    // Positions are final only once the window is exposed and laid out; before that the geometry
    // checks below would read default values.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QToolButton* lock = inputs->lockButton();
    QWidget* box = lock->parentWidget();
    EXPECT_EQ(box->height(), 65);
    EXPECT_EQ(lock->size(), QSize(40, 40));
    EXPECT_GE(lock->y(), 0);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1. A toggle of 40 in a
    // box of 65 therefore passes with y from 0 to 25, where its bottom is 64.
    EXPECT_LE(lock->geometry().bottom(), box->height() - 1);
  }
}

TEST_F(ImageSizeTest, WithoutTheLockTheOtherAxisStaysAndTheLockShowsTheStore) {
  ImageSizeDialog* dialog = open();
  QToolButton* lock = dialog->inputs()->lockButton();
  EXPECT_TRUE(lock->isChecked());
  // The click has to change both the store and the button's own checked state, so the two are
  // compared after it.
  QTest::mouseClick(lock, Qt::LeftButton);
  EXPECT_FALSE(state.lockAspect());
  EXPECT_FALSE(lock->isChecked());
  typeInto(widthEdit(dialog), "500");
  EXPECT_EQ(state.customHeight(), std::nullopt);
  leave(widthEdit(dialog));
  EXPECT_EQ(state.customWidth(), 500);
  // The width gives 72 * 1000 / 500 = 144 and the untouched height 72 * 500 / 500 = 72. With the
  // lock off the axes differ, and the line shows the larger value.
  EXPECT_EQ(dialog->resolutionLine()->text(), "Effective PPI: 144.00") << "the larger of the two axes";
  QTest::mouseClick(lock, Qt::LeftButton);
  EXPECT_TRUE(state.lockAspect());
}

TEST_F(ImageSizeTest, RevertSetsTheNaturalSizeAndTheHighlightFollows) {
  // A size other than the natural one is stored before opening, so the field is highlighted from
  // the start.
  state.setCustomWidth(400);
  state.setCustomHeight(200);
  ImageSizeDialog* dialog = open();
  EXPECT_TRUE(dialog->inputs()->widthField()->highlighted());
  EXPECT_EQ(dialog->revertButton()->toolTip(), "Revert to original image size");
  QTest::mouseClick(dialog->revertButton(), Qt::LeftButton);
  // Revert writes the natural size as custom values instead of clearing them. The highlight still
  // goes out, so it depends on the difference from the natural size and not on whether a custom
  // size is stored.
  EXPECT_EQ(state.customWidth(), 1000);
  EXPECT_EQ(state.customHeight(), 500);
  EXPECT_EQ(widthEdit(dialog)->text(), "1000");
  EXPECT_FALSE(dialog->inputs()->widthField()->highlighted());
}

TEST_F(ImageSizeTest, ASizeBeyondTheIntegerRangeIsUnreadable) {
  // With the lock off only the width is involved, so the result shows how the typed axis alone is
  // read. The twenty digits exceed the largest qint64, about 9.22e18.
  state.setLockAspect(false);
  ImageSizeDialog* dialog = open();
  typeInto(widthEdit(dialog), "99999999999999999999");
  leave(widthEdit(dialog));
  EXPECT_EQ(state.customWidth(), 1000) << "an unreadable size falls back to the natural one";
  EXPECT_EQ(widthEdit(dialog)->text(), "1000");
}

TEST_F(ImageSizeTest, NaturalSizeZeroChangesNothingUnderTheLock) {
  // The locked height is the typed width times natural height over natural width. With a natural
  // width of 0 that ratio does not exist, so the height must stay unset rather than take a value
  // from a division by zero.
  state.setNaturalWidth(0);
  ImageSizeDialog* dialog = open();
  typeInto(widthEdit(dialog), "500");
  EXPECT_EQ(state.customHeight(), std::nullopt);
  EXPECT_EQ(dialog->resolutionLine()->text(), "") << "no resolution of an image without width";
}

TEST_F(ImageSizeTest, UsedSizeZeroLeavesTheResolutionUndefined) {
  ImageSizeDialog* dialog = open();
  typeInto(widthEdit(dialog), "0");
  // Zero is a readable size, unlike an empty field: it scales the height to 0 * 500 / 1000 = 0 and
  // is stored as 0 instead of falling back to the natural size.
  EXPECT_EQ(state.customHeight(), 0);
  leave(widthEdit(dialog));
  EXPECT_EQ(state.customWidth(), 0);
  // The used size is the divisor, so a stored 0 gives no resolution, and the line is hidden rather
  // than showing an infinite number.
  EXPECT_FALSE(effectiveResolution(state).has_value());
  EXPECT_FALSE(dialog->resolutionLine()->isVisible());
}

TEST_F(ImageSizeTest, EffectiveResolutionIsUndefinedWithoutItsInputs) {
  // No custom size is set, so the natural size counts as the used size and the result is the
  // image's own 72. Dereferencing needs a value, which the fixture's complete inputs provide.
  EXPECT_NEAR(*effectiveResolution(state), 72.0, 1e-9);
  state.setImageDpi(std::nullopt);
  EXPECT_FALSE(effectiveResolution(state).has_value());
  // The dpi is put back first, so that the missing height is the only reason for the second empty
  // result.
  state.setImageDpi(std::make_pair<qint64, qint64>(72, 72));
  state.setNaturalHeight(std::nullopt);
  EXPECT_FALSE(effectiveResolution(state).has_value());
}

TEST_F(ImageSizeTest, WarningBelowOneHundredWithTextOnlyOnWideScreens) {
  // The custom size is a hundred times the natural one on both axes, so the effective resolution
  // is the dpi divided by 100. That allows steps of 0.01: 9999 gives 99.99 and still warns, 10000
  // gives exactly 100 and does not.
  state.setCustomWidth(100000);
  state.setCustomHeight(50000);
  struct Case {
    qint64 dpi;
    bool shown;
    const char* text;
  };
  const std::vector<Case> cases = {{9999, true, "Effective PPI: 99.99 (100+ PPI recommended!)"}, {10000, false, ""}};
  auto* warning = new LowResolutionWarning({&state, &settings, &window.navigator}, window.screen.get());
  warning->show();
  for (const Case& c : cases) {
    state.setImageDpi(std::make_pair(c.dpi, c.dpi));
    EXPECT_EQ(warning->isVisible(), c.shown) << c.dpi;
    EXPECT_EQ(warning->text(), c.text) << c.dpi;
  }
  state.setImageDpi(std::make_pair<qint64, qint64>(50, 50));
  EXPECT_EQ(warning->text(), "Effective PPI: 0.50 (100+ PPI recommended!)");
  // At a width of 700 the text gives way to the info button, and at 1200 it comes back. The change
  // happens through events, so they are run before each check.
  window.screen->resize(700, 800);
  drainEvents();
  EXPECT_EQ(warning->text(), "") << "narrow: only the info button";
  EXPECT_TRUE(warning->infoButton()->isVisible());
  {
    // The info sign takes the warning's text colour: drawn black it read 2.9:1 on the red.
    const QImage sign = warning->infoButton()->icon().pixmap(QSize(24, 24)).toImage();
    // The sample sits halfway between the sign's left edge and its centre, on the disc and beside
    // the letter. It has to be opaque, since the contrast of a translucent pixel would depend on
    // what lies behind it.
    const QColor disc = sign.pixelColor(sign.width() / 4, sign.height() / 2);
    ASSERT_EQ(disc.alpha(), 255);
    EXPECT_GE(contrastRatio(disc, AppTheme::current().colors().error), kMinTextContrast) << disc.name().toStdString();
  }
  QTest::mouseClick(warning->infoButton(), Qt::LeftButton);
  ASSERT_NE(warning->infoButton()->openDialog(), nullptr);
  EXPECT_EQ(warning->infoButton()->openDialog()->objectName(), "infoDialog");
  window.screen->resize(1200, 800);
  drainEvents();
  EXPECT_FALSE(warning->text().isEmpty());
}

// The warning's explanation closes with the window's own close label, in every language.
TEST_F(ImageSizeTest, TheWarningsExplanationClosesWithTheLocalizedCloseLabel) {
  // At a hundred times the natural size, 50 dpi comes to 0.50, far below the limit of 100, so the
  // warning and its info button are present in every language.
  state.setCustomWidth(100000);
  state.setCustomHeight(50000);
  state.setImageDpi(std::make_pair<qint64, qint64>(50, 50));
  auto* scope = window.screen->findChild<AppLocalizationsScope*>();
  ASSERT_NE(scope, nullptr);
  for (const char* language : {"de", "fr", "ja", "ar"}) {
    SCOPED_TRACE(language);
    scope->setLanguage(QString::fromLatin1(language));
    auto* warning = new LowResolutionWarning({&state, &settings, &window.navigator}, window.screen.get());
    warning->show();
    QTest::mouseClick(warning->infoButton(), Qt::LeftButton);
    InfoDialog* dialog = warning->infoButton()->openDialog();
    ASSERT_NE(dialog, nullptr);
    const AppLocalizations& texts = AppLocalizations::of(window.screen.get());
    EXPECT_EQ(dialog->titleLabel()->text(), texts.prepare_lowDPIWarn_dia_title());
    EXPECT_EQ(dialog->closeButton()->text(), texts.general_close());
    // Without this check the test would also pass if the language never changed, because both
    // sides of the comparison above would then be the English word.
    EXPECT_NE(dialog->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
    // The dialog is closed and its warning deleted within each round, so the next language starts
    // with a single new warning on the shared screen.
    dialog->close();
    delete warning;
    drainEvents();
  }
}

// The text keeps its wider inset at its start: right to left at the right, where it met the
// window's edge.
TEST_F(ImageSizeTest, TheWarningsTextKeepsItsInsetAtTheStartSide) {
  state.setCustomWidth(100000);
  state.setCustomHeight(50000);
  state.setImageDpi(std::make_pair<qint64, qint64>(50, 50));
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    window.screen->setLayoutDirection(direction);
    window.screen->resize(1200, 800);
    auto* warning = new LowResolutionWarning({&state, &settings, &window.navigator}, window.screen.get());
    warning->show();
    drainEvents();
    auto* text = warning->findChild<QLabel*>(QStringLiteral("warningText"));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isVisible());
    // QRect::right() is the last column inside the rectangle, so the distance from the right edge
    // is width - 1 - right. In a warning 300 wide, a text ending at column 287 gives 300 - 1 - 287
    // = 12, the same inset as a left of 12.
    const int start =
        direction == Qt::LeftToRight ? text->geometry().left() : warning->width() - 1 - text->geometry().right();
    EXPECT_EQ(start, 12) << direction;
    delete warning;
  }
  window.screen->setLayoutDirection(Qt::LeftToRight);
}

TEST(SizeFieldText, FormsAndReading) {
  // Millimetres are written without decimals, the other units as decimal numbers that keep a ".0":
  // 1000 mm is 100.0 cm, and 254 mm is 254 / 25.4 = 10.0 inch.
  EXPECT_EQ(sizeFieldText(1000, Unit::mm), "1000");
  EXPECT_EQ(sizeFieldText(1000, Unit::cm), "100.0");
  EXPECT_EQ(sizeFieldText(155, Unit::cm), "15.5");
  EXPECT_EQ(sizeFieldText(254, Unit::deimalInch), "10.0");
  EXPECT_EQ(sizeFieldText(std::nullopt, Unit::mm), "");
  EXPECT_EQ(readSizeField("15.9", Unit::mm), 15) << "cut towards zero";
  EXPECT_EQ(readSizeField("abc", Unit::mm), std::nullopt);
  EXPECT_EQ(readSizeField("", Unit::cm), std::nullopt);
  // This overflows a double, while the twenty digits on the next line fit a double but not a
  // qint64. Both limits have to end in no value rather than in a wrapped or clamped size.
  EXPECT_EQ(readSizeField("1e400", Unit::mm), std::nullopt);
  EXPECT_EQ(readSizeField("99999999999999999999", Unit::mm), std::nullopt);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The word above the lock stands whole in every language, however long it is there.
TEST_F(ImageSizeTest, TheLockWordStandsWholeInEachLanguage) {
  auto* scope = window.screen->findChild<AppLocalizationsScope*>();
  ASSERT_NE(scope, nullptr);
  for (const char* language : {"en", "de", "nl", "ja", "ar"}) {
    SCOPED_TRACE(language);
    scope->setLanguage(QString::fromLatin1(language));
    ImageSizeDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    drainEvents();
    auto* label = dialog->findChild<QLabel*>("lockLabel");
    ASSERT_NE(label, nullptr);
    // The contents rectangle leaves out the label's margins, so the comparison is between the room
    // left for the text and the width the text needs in the label's own font.
    EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
        << label->text().toStdString();
    dialog->reject();
    drainEvents();
  }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The effective resolution is written with the separators of the language it is shown in: "7.20"
// read as seven hundred and twenty where "." groups thousands.
TEST_F(ImageSizeTest, TheEffectiveResolutionTakesTheLocalesDecimalSeparator) {
  auto* scope = window.screen->findChild<AppLocalizationsScope*>();
  ASSERT_NE(scope, nullptr);
  // Wide enough for the warning to show its text. On a narrow screen it would be empty and the
  // comparison would fail for a reason unrelated to separators.
  window.screen->resize(1280, 800);
  inEveryLanguage(*scope, settings, [&](const QString& code) {
    // Both widgets are built inside the callback, after the language was set, and destroyed at its
    // end. No custom size is set, so each shows the image's own 72 with two decimals, which is
    // also low enough for the warning.
    EffectiveResolutionLine line({&state, &settings, &window.navigator}, window.screen.get());
    LowResolutionWarning warning({&state, &settings, &window.navigator}, window.screen.get());
    const QString shown = formatDecimal(code, 72, 2);
    EXPECT_EQ(line.text(), AppLocalizations::of(&line).prepare_DPI(shown));
    EXPECT_EQ(warning.text(), AppLocalizations::of(&warning).prepare_lowDPIWarn(shown));
  });
}

}  // namespace
}  // namespace kv::test
