// The drawn machine and the control page as a user drives them: limit buttons during a job, the
// print start position button, the overlays by state and firmware, the layouts by width.
#include "support/languages.h"
#include "support/page_fixture.h"
#include "support/recording_printer_model.h"
#include "support/text_recorder.h"
#include "support/widget_test_support.h"

#include "controls/immediate_adjustment_controls.h"
#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/ui_time.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/glyphs.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "printer/protocol/factories.h"
#include "printing/machine/axis_control.h"
#include "printing/machine/axis_steps.h"
#include "printing/machine/busy_greyscale.h"
#include "printing/machine/continuous_axis_slider.h"
#include "printing/machine/control_page.h"
#include "printing/machine/glyph_button.h"
#include "printing/machine/machine_info_panel.h"
#include "printing/machine/machine_view.h"
#include "printing/machine/vertical_limits.h"
#include "printing/machine/wall_distance.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>

#include <QAbstractButton>
#include <QLocale>
#include <QPushButton>
#include <QTest>

namespace kv::test {
namespace {

// Feeds the view states as the printer would report them, while the recording base keeps what the
// view sends. Each method except height() sets its values first and notifies once at the end, so
// listeners do not see half of a change.
class MachineModel : public RecordingPrinterModel {
 public:
  // Builds a new update on each call, so leaving out the job also removes the job state of an
  // earlier report.
  void report(k5::OperationState op, std::optional<k5::printjob::PrintjobState> job = std::nullopt) {
    setOpState(op);
    k5::printjob::PrintjobUpdate update;
    if (job) update.set_printstate(*job);
    setPrintUpdate(update);
    notifyListeners();
  }
  // Replaces the whole set of parameters: an empty argument removes both limits.
  void limits(k5::control::DriveParams params) {
    setDriveParams(std::move(params));
    notifyListeners();
  }
  // Works on a copy of the current settings, so the other settings keep their values. A value that
  // differs from the saved one makes the position temporary.
  void startPosition(k5::settings::PrintStartPosition value, k5::settings::PrintStartPosition saved) {
    k5::settings::Settings s = settings();
    s.mutable_printstartposition()->set_value(value);
    s.mutable_printstartposition()->set_savedvalue(saved);
    setSettings(s);
    notifyListeners();
  }
  // Does not call notifyListeners(): the view has to follow the position through the position's
  // own signal.
  void height(qint64 v) { setVerticalPosition(v); }
};

// A connected, idle printer with firmware 2.1.18 and an upper limit of 2500 mm, plus the stores
// the widgets need. Tests create widgets as children of window, which then owns and deletes them.
struct Fixture {
  Fixture() {
    window.resize(900, 700);
    // Owned by the window; tests find it again with findChild to switch the language.
    new AppLocalizationsScope(QStringLiteral("en"), &window);
    printer.set(true, QStringLiteral("2.1.18"));
    k5::control::DriveParams params;
    *params.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(2500000);
    printer.limits(params);
    printer.report(k5::IDLE);
  }
  // Hands out pointers to the fixture's own members, so nothing built from them may outlive the
  // fixture.
  PrinterStores stores() {
    PrinterStores s;
    s.printer = &printer;
    s.settings = loaded.settings.get();
    s.time = &time;
    s.navigator = &navigator;
    return s;
  }
  LoadedSettings loaded;
  MachineModel printer;
  ManualUiTime time;
  RootNavigator navigator;
  // Declared last and therefore destroyed first: the child widgets go while the printer, the
  // settings and the clock they point to still exist.
  QWidget window;
};

// Tries both ways of pressing a button, mouse and keyboard, since a grey effect alone would change
// the look and still let the click through.
TEST(MachineViewWidget, LimitButtonsAreGreyAndInertWhileAJobIsActive) {
  for (auto job : {k5::printjob::PRINTING, k5::printjob::PAUSED, k5::printjob::LOADING}) {
    Fixture f;
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(700, 600);
    f.window.show();
    f.printer.report(k5::PRINTING, job);
    EXPECT_TRUE(view->upperLimitBox()->busy());
    EXPECT_TRUE(view->lowerLimitBox()->busy());
    EXPECT_NE(dynamic_cast<GreyscaleEffect*>(view->upperLimitBox()->graphicsEffect()), nullptr);
    QTest::mouseClick(view->upperLimitButton(), Qt::LeftButton);
    QTest::mouseClick(view->lowerLimitButton(), Qt::LeftButton);
    view->lowerLimitButton()->setFocus();
    QTest::keyClick(view->lowerLimitButton(), Qt::Key_Space);
    EXPECT_TRUE(f.printer.commands.empty());
    f.printer.report(k5::IDLE, k5::printjob::DONE);
    EXPECT_FALSE(view->upperLimitBox()->busy());
    QTest::mouseClick(view->lowerLimitButton(), Qt::LeftButton);
    // Exactly one command in total: the button works again, and the presses made during the job
    // were not kept and sent later.
    EXPECT_EQ(f.printer.commands.size(), 1u);
  }
}

// The current value differs from the saved one, so the button is red and a press acts at once
// instead of opening the dialog. From top left it switches to bottom left.
TEST(MachineViewWidget, ATemporaryStartPositionIsRedAndOnePressSwitchesToTheOther) {
  Fixture f;
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(700, 600);
  f.window.show();
  f.printer.startPosition(k5::settings::PRINT_START_TOP_LEFT, k5::settings::PRINT_START_BOTTOM_LEFT);
  GlyphButton* button = view->startPositionButton();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->glyphColor(), QColor(0xF4, 0x43, 0x36));
  EXPECT_EQ(button->rotation(), 90);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Change the print start position"));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(f.printer.commands.size(), 1u);
  const auto& sent = f.printer.commands[0].settingsprintstartposition();
  EXPECT_EQ(sent.value(), k5::settings::PRINT_START_BOTTOM_LEFT);
  // Only the current value goes out; the command carries no saved value.
  EXPECT_FALSE(sent.has_savedvalue());
}

// Checked in a wide and in a tall window, because the head's size and place follow from both
// dimensions.
TEST(MachineViewWidget, TheStartPositionButtonIs32PixelsOnTheHeadsRightEdge) {
  for (const QSize size : {QSize(700, 600), QSize(400, 900)}) {
    Fixture f;
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(size);
    f.window.show();
    QApplication::processEvents();
    GlyphButton* button = view->startPositionButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->size(), QSize(32, 32));
    EXPECT_EQ(button->glyphPixelSize(), 32);
    // The geometry counts from the drawing's corner and the button from the view's, so the head is
    // moved by the drawing's offset before the two are compared.
    const QRectF head = view->shownGeometry().head.translated(view->drawingRect().topLeft());
    const QRect placed = button->geometry();
    // QRect::right() is the last column inside, one less than left plus width; QRectF::right() is
    // the edge itself. The added 1 makes them comparable.
    EXPECT_NEAR(placed.right() + 1, head.right(), 1.0) << "against the head's right edge";
    EXPECT_GE(placed.left(), head.left()) << "on the head, not beside it";
    EXPECT_NEAR(placed.top() + placed.height() / 2.0, head.center().y(), 1.0);
  }
}

// The head's texts lie on the head but above its row of nozzle squares (the drawing's lowest 16
// of 100 rows), where they would be unreadable.
TEST(MachineViewWidget, TheHeadsTextsStandAboveItsNozzles) {
  for (const QSize size : {QSize(700, 600), QSize(400, 900), QSize(1280, 800)}) {
    Fixture f;
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(size);
    f.window.show();
    QApplication::processEvents();
    const QRectF head = view->shownGeometry().head.translated(view->drawingRect().topLeft());
    TextRecorder recorder(size.width(), size.height());
    view->render(&recorder);
    int onHead = 0;
    std::vector<qreal> lengths;
    for (const TextRecorder::Item& item : recorder.items()) {
      // y is the text's baseline, so the tested point is moved one pixel right and up, into the
      // letters. Text starting exactly on the head's edge is then assigned to the right side.
      if (item.text.trimmed().isEmpty() || !head.contains(QPointF(item.x + 1, item.y - 1))) continue;
      ++onHead;
      // In a head 100 high the baseline may be at most 84.5 below the top: 100 less the 16 rows of
      // nozzles, plus half a pixel for rounding.
      EXPECT_LE(item.y, head.bottom() - 0.16 * head.height() + 0.5)
          << item.text.toStdString() << " in a head " << head.height() << " high at " << size.width();
      if (item.text.contains(QStringLiteral("mm"))) lengths.push_back(item.y);
    }
    EXPECT_GE(onHead, 4) << "two icons and two lengths";
    // The distance below the height, its digits clear of the line above.
    ASSERT_EQ(lengths.size(), 2u);
    // Painting order need not run from top to bottom, so the baselines are sorted to put the upper
    // line first.
    std::sort(lengths.begin(), lengths.end());
    // The lower baseline less the height of a capital is about the top of its digits, which must
    // stay at least one pixel below the upper baseline.
    EXPECT_GE(lengths[1] - QFontMetricsF(view->font()).capHeight(), lengths[0] + 1) << size.width();
  }
}

// The drawing is a side view with the wall on the left in either direction: the arrow at the
// head's wall distance points at the wall also in a right-to-left window.
TEST(MachineViewWidget, TheWallDistanceArrowPointsAtTheWallInEitherDirection) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    Fixture f;
    f.window.setLayoutDirection(direction);
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(700, 600);
    f.window.show();
    QApplication::processEvents();
    TextRecorder recorder(700, 600);
    view->render(&recorder);
    const QString drawn = recorder.visual();
    EXPECT_TRUE(drawn.contains(glyphText(glyph::arrowBack))) << direction;
    // Finding the back arrow is not enough: a layout that swaps the arrows by direction would show
    // this one in one of the two runs.
    EXPECT_FALSE(drawn.contains(glyphText(glyph::arrowForward))) << direction;
  }
}

// In right-to-left text a leading minus takes the direction of the line and moves to the other
// side of its digits. The isolate characters U+2068 and U+2069 around number and unit prevent
// that.
TEST(MachineViewWidget, SignedLengthsAreIsolatedForRightToLeftLabels) {
  Fixture f;
  // Only the settings' locale becomes Arabic, the scope stays English: isolation must not depend
  // on the language of the label.
  f.loaded.settings->setLocale(QStringLiteral("ar"));
  f.printer.height(2400000);  // close under the upper limit: a negative maximum image height
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(700, 600);
  f.window.show();
  const QString text = view->maxImageHeightText();
  // Numbers are written with Latin digits and the plain minus in every locale.
  EXPECT_TRUE(text.contains(QChar(0x2068) + QLatin1Char('-'))) << "the minus leads its isolated number";
  EXPECT_TRUE(text.endsWith(QStringLiteral(" mm") + QChar(0x2069)));
}

// In every language each limit reads its label, ": " and the value ("Distance: " also in French),
// and the head's lengths take the locale's own groups and decimal separator ("1\u202f250,0 mm").
TEST(MachineViewWidget, TheLabelsAndLengthsTakeEachLanguagesForms) {
  for (const QString& code : translatedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    Fixture f;
    f.loaded.settings->setLocale(code);
    // The language is set in both places, in the settings for number formats and in the scope for
    // label texts. With one alone, labels and numbers could come from two languages.
    f.window.findChild<AppLocalizationsScope*>()->setLanguage(code);
    f.printer.height(1250000);
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(700, 600);
    f.window.show();
    const AppLocalizations& texts = AppLocalizations::of(view);
    const QString upper = view->upperTextLine();
    EXPECT_TRUE(upper.contains(texts.control_main_distance() + QStringLiteral(": "))) << upper.toStdString();
    EXPECT_TRUE(upper.contains(texts.control_main_height() + QStringLiteral(": "))) << upper.toStdString();
    TextRecorder recorder(700, 600);
    view->render(&recorder);
    QString painted;
    // Joins the recorded pieces, because one length may reach the recorder in several items.
    for (const TextRecorder::Item& item : recorder.items()) painted += item.text;
    // The reported 1250000 is 1250 mm, shown with one decimal.
    EXPECT_TRUE(painted.contains(formatDecimal(code, 1250, 1) + QStringLiteral(" mm"))) << painted.toStdString();
    if (code == QStringLiteral("fr")) {
      EXPECT_TRUE(upper.contains(QStringLiteral("Distance: "))) << upper.toStdString();
      EXPECT_TRUE(painted.contains(QStringLiteral("1\u202f250,0 mm"))) << painted.toStdString();
    }
  }
}

// The counterpart of the temporary position: current and saved value agree, so the button has the
// primary colour and a press opens the dialog without sending a command.
TEST(MachineViewWidget, TheSavedStartPositionOpensTheDialogAndOldFirmwareHasNoButton) {
  Fixture f;
  // Stays registered for the rest of the run: it only records.
  static std::vector<k5::settings::PrintStartPosition> opened;
  opened.clear();
  auto controls = std::make_unique<ImmediateAdjustmentControls>();
  controls->openPrintStartPosition = [](k5::settings::PrintStartPosition current, PrinterStores, QWidget*) {
    opened.push_back(current);
  };
  ServiceLocator& locator = serviceLocator();
  // The locator is shared by the whole test program. If controls are already registered they stay
  // in place, the callback above does not run, and the check on opened is skipped.
  const bool had = locator.isRegistered<ImmediateAdjustmentControls>();
  if (!had) locator.registerSingleton<ImmediateAdjustmentControls>(std::move(controls));
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(700, 600);
  f.window.show();
  f.printer.startPosition(k5::settings::PRINT_START_BOTTOM_LEFT, k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_EQ(view->startPositionButton()->glyphColor(), AppTheme::current().colors().primary);
  EXPECT_EQ(view->startPositionButton()->rotation(), 270);
  QTest::mouseClick(view->startPositionButton(), Qt::LeftButton);
  EXPECT_TRUE(f.printer.commands.empty());
  if (!had) {
    EXPECT_EQ(opened, (std::vector{k5::settings::PRINT_START_BOTTOM_LEFT}));
  }
  // One release below the fixture's 2.1.18 the button has to disappear from a view that is already
  // on screen.
  f.printer.set(true, QStringLiteral("2.1.17"));
  EXPECT_FALSE(view->startPositionButton()->isVisible());
}

// Moves the head from its first position to 2490 mm, 10 mm under the limit, where too little
// travel is left for an image and the maximum turns negative.
TEST(MachineViewWidget, ANegativeMaximumHeightIsInTheErrorColourAndPositionsRebuild) {
  Fixture f;
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(700, 600);
  f.window.show();
  // geometry() here is the view's own and returns the target layout, not the widget rectangle of
  // QWidget. shownGeometry() is the layout as currently animated.
  EXPECT_GE(view->geometry().maxImageHeight, 0);
  EXPECT_EQ(view->maxImageHeightColor(), QColor(Qt::black));
  const QRectF before = view->geometry().head;
  f.printer.height(2490000);  // the position's own signal, no changed()
  EXPECT_LT(view->geometry().head.top(), before.top());
  EXPECT_LT(view->geometry().maxImageHeight, 0);
  EXPECT_EQ(view->maxImageHeightColor(), AppTheme::current().colors().error);
  EXPECT_TRUE(view->maxImageHeightText().startsWith(QStringLiteral("max. image height")));
}

TEST(MachineViewWidget, TheNoticeNeedsAMissingUpperLimitAndAWideWindow) {
  for (int width : {649, 650}) {
    Fixture f;
    f.window.resize(width, 700);
    f.printer.limits({});
    auto* view = new MachineView(f.stores(), &f.window);
    // The view is 40 narrower than the window, at 609 and 610, so the limit of 650 must be
    // measured on the window and not on the view.
    view->resize(width - 40, 600);
    f.window.show();
    EXPECT_EQ(view->notice()->isVisible(), width >= 650) << width;
  }
}

// Every opaque pixel of the button's icon, in the colour asked for.
void expectIconIn(const QAbstractButton* button, const QColor& color, const char* what) {
  const QImage icon = button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
  int opaque = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb pixel = icon.pixel(x, y);
      // Pixels on smoothed edges are partly transparent and may have lost exact colour values, so
      // only fully opaque ones are compared.
      if (qAlpha(pixel) < 255) continue;
      ++opaque;
      ASSERT_EQ(QColor(pixel).rgb(), color.rgb()) << what << " at " << x << "," << y;
    }
  }
  // An empty icon would pass the loop without a single comparison.
  EXPECT_GT(opaque, 0) << what;
}

// The two notices of a missing upper limit, the machine view's and the control page's banner,
// write and draw their sign in the theme's colour on error, on its error colour.
TEST(MachineViewWidget, TheMissingLimitNoticesTakeTheThemesColourOnError) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    // Comes before the fixture, so the widgets are built under this theme and are gone before it
    // is restored.
    ScopedTheme theme(brightness);
    Fixture f;
    f.printer.limits({});
    auto* view = new MachineView(f.stores(), &f.window);
    view->resize(860, 560);
    auto* panel = new VerticalLimitsPanel(f.stores(), &f.window);
    panel->setGeometry(0, 570, 860, 100);
    f.window.show();
    ASSERT_TRUE(view->notice()->isVisible());
    ASSERT_TRUE(panel->bannerShown());
    const ColorScheme& colors = AppTheme::current().colors();
    auto* noticeText = view->notice()->findChild<QLabel*>();
    ASSERT_NE(noticeText, nullptr);
    for (QLabel* text : {noticeText, panel->textLabel()}) {
      // A style may set the palette only when the widget is polished, so this makes sure the
      // colour read next is the final one.
      text->ensurePolished();
      EXPECT_EQ(text->palette().color(text->foregroundRole()).rgb(), colors.onError.rgb())
          << text->text().toStdString();
    }
    expectIconIn(view->noticeInfo(), colors.onError, "the machine view's notice");
    expectIconIn(panel->infoButton(), colors.onError, "the limits banner");
    // The matching colours could still be hard to read; this checks the theme's pair itself in
    // both brightnesses.
    EXPECT_GE(contrastRatio(colors.onError, colors.error), kMinTextContrast);
  }
}

// The explanations behind the machine's info buttons close with a localized button: the missing
// limit notice with the close label, the limits banner and the initialization with a confirmation.
TEST(MachineViewWidget, TheInfoButtonsExplanationsCloseWithALocalizedButton) {
  Fixture f;
  f.window.findChild<AppLocalizationsScope*>()->setLanguage(QStringLiteral("de"));
  f.printer.limits({});
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(860, 560);
  auto* panel = new VerticalLimitsPanel(f.stores(), &f.window);
  panel->setGeometry(0, 570, 860, 100);
  auto* init = new InitializeDeviceDialog(f.stores(), &f.window);
  f.window.show();
  const AppLocalizations& german = AppLocalizations::of(&f.window);
  const std::vector<std::pair<InfoButton*, QString>> cases = {
      {view->noticeInfo(), german.general_close()},
      {panel->infoButton(), german.general_ok()},
      {init->infoButton(), german.general_ok()},
  };
  for (const auto& [button, label] : cases) {
    SCOPED_TRACE(button->title().toStdString());
    button->click();
    // Readable straight after the click, so the dialog must open without blocking the caller.
    InfoDialog* dialog = button->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->closeButton()->text(), label);
    // If the German text were missing and English used instead, the comparison above would agree
    // with itself; this one would not.
    EXPECT_NE(dialog->closeButton()->text(), QStringLiteral("Close"));
    dialog->close();
  }
  EXPECT_EQ(german.general_close(), QStringLiteral("Schlie\u00dfen"));
}

// What a user sees: the faint logo behind the machine, a readable maximum height along the strip,
// the limit texts at the right.
TEST(MachineViewWidget, PaintsTheFaintLogoTheHeightLabelAndTheLimitTexts) {
  Fixture f;
  k5::control::DriveParams params;
  *params.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(2500000);
  *params.mutable_verticalsoftlowerlimit() = protocol::makeNullableInt(400000);
  f.printer.limits(params);
  auto* view = new MachineView(f.stores(), &f.window);
  view->resize(700, 600);
  f.window.show();
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect d = view->drawingRect();
  // Counts the pixels of an area that pass the test. The area is cut to the image first, because
  // reading a pixel outside a QImage is invalid.
  const auto count = [&](const QRect& area, auto&& test) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
      for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
        n += test(QColor(image.pixel(x, y))) ? 1 : 0;
      }
    }
    return n;
  };
  const auto dark = [](const QColor& c) { return c.red() < 110 && c.green() < 110 && c.blue() < 110; };

  // The logo in the background colour at 95 %, the group at half opacity, over the drawing's fill.
  const ColorScheme& colors = AppTheme::current().colors();
  const QColor fill = colors.onInverseSurface;
  const QColor logo = colors.background;
  // The two opacities multiply to 0.475. A fill of 40 under a logo of 240 would give 40 + 200 *
  // 0.475 = 135.
  const double alpha = 0.95 * 0.5;
  const auto mix = [&](int under, int over) { return under + (over - under) * alpha; };
  const QColor faint(qRound(mix(fill.red(), logo.red())), qRound(mix(fill.green(), logo.green())),
                     qRound(mix(fill.blue(), logo.blue())));
  const int logoPixels = count(d, [&](const QColor& c) {
    return std::abs(c.red() - faint.red()) <= 8 && std::abs(c.green() - faint.green()) <= 8 &&
           std::abs(c.blue() - faint.blue()) <= 8;
  });
  // More than a fifth of the drawing must show the mixed colour within 8 steps per channel, so a
  // missing, opaque or tiny logo fails.
  EXPECT_GT(logoPixels, d.width() * d.height() / 5);
  // No opaque grey sheet over the drawing.
  const auto midGrey = [](const QColor& c) {
    // Exactly equal channels in the middle range mark a neutral grey, the sign of a sheet laid
    // over the drawing.
    return c.red() == c.green() && c.green() == c.blue() && c.red() > 100 && c.red() < 160;
  };
  EXPECT_LT(count(d, midGrey), d.width() * d.height() / 20);

  // The turned label fills much of the strip, not a dot.
  const QRect strip(MachineView::kMargin, d.top(), MachineView::kStripWidth, d.height());
  EXPECT_GT(count(strip, dark), 300);

  // Both limits' texts stand left of the gap of 48 at the right.
  const MachineGeometry& g = view->geometry();
  ASSERT_TRUE(g.upperTexts && g.lowerTexts);
  // Only left and width of this rectangle are used, the right half of the drawing less the gap;
  // each check below brings its own y and height.
  const QRect right(d.left() + d.width() / 2, 0, d.width() / 2 - 48, 0);
  // Anchors count from the drawing's top, the image from the view's, hence the added offset.
  const int upperY = d.top() + qRound(g.upperTexts->anchorY);
  const int lowerY = d.top() + qRound(g.lowerTexts->anchorY);
  EXPECT_GT(count(QRect(right.left(), upperY - 20, right.width(), 20), dark), 100);
  // The lower texts hang below their anchor over the height of the head, while the upper ones
  // stand above theirs.
  EXPECT_GT(count(QRect(right.left(), lowerY, right.width(), qRound(g.h)), dark), 100);
  // d.right() - 47 is the first column of the gap, as right() is itself the last column inside. No
  // dark pixel may appear in the 40 columns from there.
  EXPECT_EQ(count(QRect(d.right() - 47, upperY - 20, 40, 20), dark), 0);
}

// The duration depends on whether M changed in the latest rebuild. A move of the head keeps M and
// takes the longer time; a higher limit changes M and takes the shorter one, and the next move is
// back to the longer.
TEST(MachineViewWidget, PartsAnimateIn200MsOr50WhenTheTotalHeightChanged) {
  Fixture f;
  auto* view = new MachineView(f.stores(), &f.window);
  EXPECT_EQ(view->animationMs(), MachineView::kResizedAnimationMs);  // the first build counts
  view->resize(700, 600);
  f.window.show();
  const std::int64_t m = view->geometry().M;
  f.printer.height(1300000);
  EXPECT_EQ(view->geometry().M, m);
  EXPECT_EQ(view->animationMs(), MachineView::kAnimationMs);
  EXPECT_TRUE(view->animating());
  k5::control::DriveParams higher;
  *higher.mutable_verticalsoftupperlimit() = protocol::makeNullableInt(3600000);
  f.printer.limits(higher);
  EXPECT_GT(view->geometry().M, m);
  EXPECT_EQ(view->animationMs(), MachineView::kResizedAnimationMs);
  f.printer.height(1400000);
  EXPECT_EQ(view->animationMs(), MachineView::kAnimationMs);
  // The animation belongs to the view: hidden, it stops and the parts stand at their places.
  view->hide();
  // The jump to the end matters: a view shown again later must not continue from a half-finished
  // position.
  EXPECT_FALSE(view->animating());
  EXPECT_EQ(view->shownGeometry().head, view->geometry().head);
}

// One printer state with the overlay it must bring up. error is kept apart from overlay because
// both can apply at once, as with an error on old firmware.
struct PageCase {
  const char* name;
  bool connected;
  const char* firmware;
  k5::OperationState op;
  ControlPage::Overlay overlay;
  bool error;
};

// The firmware boundary lies between 2.1.2 and 2.1.3. A disconnected printer gets the firmware
// overlay as well, even though its version would do.
TEST(ControlPageOverlay, StateAndFirmwareChooseTheOverlayAndTheContent) {
  using O = ControlPage::Overlay;
  const PageCase cases[] = {
      {"uninitialized", true, "2.1.3", k5::UNINITIALIZED, O::initialize, false},
      {"initializing", true, "2.1.3", k5::INIT, O::initializing, false},
      {"referenced", true, "2.1.18", k5::INIT_REF_DONE, O::referenced, false},
      {"idle", true, "2.1.3", k5::IDLE, O::none, false},
      {"printing", true, "2.1.3", k5::PRINTING, O::none, false},
      {"error", true, "2.1.3", k5::ERROR, O::none, true},
      {"error on old firmware", true, "2.1.2", k5::ERROR, O::firmware, true},
      {"old firmware", true, "2.1.2", k5::IDLE, O::firmware, false},
      {"disconnected", false, "2.1.3", k5::IDLE, O::firmware, false},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.printer.set(c.connected, QString::fromLatin1(c.firmware));
    // The state is reported before the page exists, so the page has to read it on construction and
    // cannot wait for a change.
    f.printer.report(c.op);
    auto* page = new ControlPage(f.stores(), &f.window);
    page->resize(900, 700);
    f.window.show();
    EXPECT_EQ(page->overlay(), c.overlay);
    EXPECT_EQ(page->showsError(), c.error);
    // isVisibleTo asks whether the content is hidden within the page, which keeps the answer
    // independent of the windows above it.
    EXPECT_EQ(page->content()->isVisibleTo(page), !c.error);
    // Under an overlay nothing beneath takes input, the keyboard included.
    EXPECT_EQ(page->content()->isEnabled(), c.overlay == O::none);
    if (c.overlay != O::none) {
      ASSERT_NE(page->overlayWidget(), nullptr);
      // The overlay must cover the page completely, or clicks at the edge would reach what lies
      // beneath.
      EXPECT_EQ(page->overlayWidget()->geometry(), page->rect());
    }
  }
}

// Tries to get past the notice by keyboard: focus set directly on a step button, then Tab to
// wherever focus goes, with Space pressed at both.
TEST(ControlPageOverlay, UnderTheFirmwareNoticeKeysMoveNothing) {
  Fixture f;
  f.printer.set(true, QStringLiteral("2.1.2"));
  auto* page = new ControlPage(f.stores(), &f.window);
  page->resize(900, 700);
  f.window.show();
  QWidget* any = page->stepPanel(true)->findChild<QAbstractButton*>();
  ASSERT_NE(any, nullptr);
  any->setFocus();
  QTest::keyClick(any, Qt::Key_Space);
  QTest::keyClick(page, Qt::Key_Tab);
  // No widget may hold the focus here, for example while the window is inactive, and the page then
  // takes the key.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page, Qt::Key_Space);
  EXPECT_TRUE(f.printer.commands.empty());
  // Commands and datagrams are recorded separately, so both lists must be empty to show that
  // nothing was sent.
  EXPECT_TRUE(f.printer.datagrams.empty());
}

// Tests each boundary from both sides: 545 is the first width with the step panels beside the
// picture, 650 the first without the limits panel. From 650 the machine view's own notice takes
// over.
TEST(ControlPageLayout, WidthsChooseTheLayoutAndTheLimitsPanel) {
  struct Row {
    int width;
    bool wide;
    bool limits;
  };
  for (const Row r : {Row{544, false, true}, Row{545, true, true}, Row{649, true, true}, Row{650, true, false}}) {
    SCOPED_TRACE(r.width);
    Fixture f;
    auto* content = new ControlPageContent(f.stores(), &f.window);
    f.window.resize(r.width, 800);
    content->resize(r.width, 800);
    f.window.show();
    // Lets pending layout events run; the rectangles read below could otherwise be those from
    // before the resize.
    QApplication::processEvents();
    EXPECT_EQ(content->wide(), r.wide);
    EXPECT_EQ(content->limitsPanel()->isVisible(), r.limits);
    EXPECT_TRUE(content->distanceToggle()->isVisible());
    const QRect x = content->stepBox(false)->geometry();
    const QRect y = content->stepBox(true)->geometry();
    const QRect picture = content->picture()->geometry();
    if (r.wide) {
      EXPECT_LT(x.right(), picture.left());
      EXPECT_GT(y.left(), picture.right());
    } else {
      // In the narrow layout the panels stand under the picture, x within 40 pixels of the left
      // edge and y within 40 of the right.
      EXPECT_GT(x.top(), picture.bottom());
      EXPECT_LT(x.left(), 40);
      EXPECT_GT(y.right(), r.width - 40);
    }
  }
}

// Qt mirrors layouts in a right-to-left window, but the picture is not mirrored, so the step
// panels have to keep their sides to match it.
TEST(ControlPageLayout, StepPanelsTakeTheRowsHeightAndKeepTheirSidesRightToLeft) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const QSize size : {QSize(1200, 800), QSize(500, 900)}) {
      SCOPED_TRACE(testing::Message() << direction << " " << size.width());
      Fixture f;
      f.window.setLayoutDirection(direction);
      auto* content = new ControlPageContent(f.stores(), &f.window);
      f.window.resize(size);
      content->resize(size);
      f.window.show();
      QApplication::processEvents();
      const QRect x = content->stepBox(false)->geometry();
      const QRect y = content->stepBox(true)->geometry();
      const QRect picture = content->picture()->geometry();
      EXPECT_LT(x.center().x(), y.center().x()) << "x at the left, y at the right";
      if (content->wide()) {
        EXPECT_LT(x.right(), picture.left());
        EXPECT_GT(y.left(), picture.right());
        // The whole row's height: the picture's column plus the wall-distance controls below it.
        EXPECT_GT(x.height(), picture.height());
        EXPECT_EQ(x.height(), y.height());
      } else {
        // The 2 pixels allow for rounding when the free height is divided.
        EXPECT_GE(x.height(), picture.height() - 2) << "the row shares the free height with the picture";
      }
      // The slider takes what the buttons and the two 8 px gaps leave.
      int buttons = 0;
      // Sums the heights of the parents, because each button sits in a container that takes the
      // space in the column.
      for (GlyphButton* b : content->stepPanel(true)->visibleButtons()) buttons += b->parentWidget()->height();
      // A panel 600 high with 200 of buttons must leave the slider at least 600 - 200 - 16 - 2 =
      // 382.
      EXPECT_GE(content->stepPanel(true)->slider()->height(), y.height() - buttons - 16 - 2);
    }
  }
}

// Complements the limit buttons' test for the step panels, where a paused job counts as active
// too. Each button is tried by mouse and by Space.
TEST(ControlPageLayout, APausedJobGreysTheStepPanelsAndNothingIsSent) {
  Fixture f;
  auto* content = new ControlPageContent(f.stores(), &f.window);
  content->resize(900, 700);
  f.window.show();
  f.printer.report(k5::PAUSED, k5::printjob::PAUSED);
  for (bool vertical : {false, true}) {
    BusyGreyscale* box = content->stepBox(vertical);
    EXPECT_TRUE(box->busy());
    EXPECT_FALSE(content->stepPanel(vertical)->isEnabled());
    for (QAbstractButton* b : content->stepPanel(vertical)->findChildren<QAbstractButton*>()) {
      QTest::mouseClick(b, Qt::LeftButton);
      b->setFocus();
      QTest::keyClick(b, Qt::Key_Space);
    }
  }
  EXPECT_TRUE(f.printer.commands.empty());
  EXPECT_TRUE(f.printer.datagrams.empty());
}

// The setting is switched while the page is on screen, in both directions. picture() is asked
// again after each switch, because the old pointer need not refer to the picture now shown.
TEST(ControlPageLayout, Use3dControlSwapsThePicture) {
  Fixture f;
  auto* content = new ControlPageContent(f.stores(), &f.window);
  content->resize(900, 700);
  f.window.show();
  EXPECT_NE(qobject_cast<MachineView*>(content->picture()), nullptr);
  f.loaded.settings->setUse3dControl(true);
  EXPECT_NE(qobject_cast<MachineInfoPanel*>(content->picture()), nullptr);
  f.loaded.settings->setUse3dControl(false);
  EXPECT_NE(qobject_cast<MachineView*>(content->picture()), nullptr);
}

// Grey is the weighted luminance with 0.2126 for red and 0.0722 for blue: 255 gives 54 and 18.
TEST(BusyGreyscaleEffect, LuminanceInEveryChannel) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  image.setPixel(1, 0, qRgba(0, 0, 255, 128));
  const QImage grey = GreyscaleEffect::greyscale(image);
  EXPECT_EQ(qRed(grey.pixel(0, 0)), 54);
  EXPECT_EQ(qGreen(grey.pixel(0, 0)), 54);
  // The half-transparent pixel is weighted by its full blue of 255. Working on premultiplied
  // values would start from 128 and give about 9.
  EXPECT_EQ(qBlue(grey.pixel(1, 0)), 18);
  EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 128);
}

}  // namespace
}  // namespace kv::test
