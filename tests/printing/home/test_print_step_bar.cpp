/*
 * Drives the step bar against a real paged view and the flow, printer and options stores, then
 * reads back each item's computed look, its widget and the flow flags. Tests push state in through
 * the stores or the bar's width, and taps carry it the other way, from an item to the view and the
 * flow state. The look can be read straight after a store change, but tooltips on the item widgets
 * and page animations need turns of the event loop. Tests that switch the theme change the whole
 * application and put the light one back at the end.
 */
#include "printing/home/print_step_bar.h"

#include "home_fixture.h"
#include "support/printer_test_support.h"

#include "foundation/theme.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "printer/printer_model.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace kv::test {
namespace {

// The view is a value member although the screen is its Qt parent. Members of this struct are
// destroyed before those of the base, so the view has left the screen's child list before the
// screen goes.
struct BarFixture : HomeStores {
  BarFixture() {
    view.setParent(&screen);
    // Four pages stand behind three items: during a job the third item borrows the look of
    // steps()[3].
    for (int i = 0; i < 4; ++i) view.addPage(new QWidget);
    view.setController(state.pageController());
    bar = new PrintStepBar({&state, &printer, options.get(), &navigator}, &screen);
    screen.show();
    // The view's first showing restores the current step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.currentIndex() == 0; }, 30000));
  }
  // No layout manages the bar, so a test sets its width directly. The bar is visible, so the
  // resize takes effect at once and item geometry can be read on the next line.
  void width(int w) { bar->resize(w, PrintStepBar::kHeight); }
  // The print step needs a chosen file that the printer knows and that fits: 500 mm high in 800 mm
  // of room.
  void readyToPrint() {
    options->setSelectedFile(QStringLiteral("fox"));
    printer.fileAndRoom(QStringLiteral("fox"), 500, 800);
  }
  // The point (10, 10) lies inside even the narrowest item, which is 48 px wide.
  void click(int index) { QTest::mouseClick(bar->item(index), Qt::LeftButton, {}, QPoint(10, 10)); }
  const AppLocalizations& texts() const { return AppLocalizations::of(QCoreApplication::instance()); }
  PagedView view;
  PrintStepBar* bar = nullptr;
};

struct WidthRow {
  int width;
  int current;
  std::array<int, 3> widths;
  std::array<bool, 3> titles;
  std::array<bool, 3> icons;
};

TEST(PrintStepBar, ItemWidthsTitlesAndIconsByBarWidth) {
  // The rows sit on both sides of two edges. At 450 each item gets a third, 150, and keeps its
  // title; at 449 the other two shrink to 48. At 370 the current item still has 150 and its title,
  // but at 369 it falls to a third, 123, and shows its icon instead.
  const WidthRow rows[] = {
      {1200, 0, {400, 400, 400}, {true, true, true}, {false, false, false}},
      {600, 1, {200, 200, 200}, {true, true, true}, {false, false, false}},
      {450, 1, {150, 150, 150}, {true, true, true}, {false, false, false}},
      {449, 1, {48, 150, 48}, {false, true, false}, {false, false, false}},
      {370, 0, {150, 48, 48}, {true, false, false}, {false, false, false}},
      {369, 0, {123, 48, 48}, {false, false, false}, {true, false, false}},
      {369, 2, {48, 48, 123}, {false, false, false}, {false, false, true}},
  };
  BarFixture f;
  f.readyToPrint();
  for (const WidthRow& row : rows) {
    SCOPED_TRACE(row.width);
    f.state.setCurrentIndex(row.current);
    f.width(row.width);
    for (int i = 0; i < 3; ++i) {
      const StepItemLook look = f.bar->look(i);
      EXPECT_EQ(look.width, row.widths[i]) << i;
      // The widget must really have the width that the look reports, or painting and layout would
      // disagree.
      EXPECT_EQ(f.bar->item(i)->width(), row.widths[i]) << i;
      EXPECT_EQ(look.showsTitle, row.titles[i]) << i;
      EXPECT_EQ(look.showsIcon, row.icons[i]) << i;
      EXPECT_EQ(look.number, i + 1);
    }
  }
}

// In a bar too narrow for three titles the current one takes the room the others leave before
// it is elided ("Progreso de la…" beside 190 empty pixels).
TEST(PrintStepBar, TheTitledItemTakesTheBarsSpareRoomBeforeEliding) {
  BarFixture f;
  // Spanish gives a title longer than the 150 px that the current item gets in the width table, so
  // the item has to grow.
  new AppLocalizationsScope(QStringLiteral("es"), f.bar);
  f.printer.printState(k5::printjob::PRINTING, 3, 10);
  f.state.setCurrentIndex(2);
  QFont font = AppTheme::current().font(TextRole::titleMedium);
  // The measurement uses the bold weight, since a lighter one would give a smaller width and let
  // an elided title pass.
  font.setWeight(QFont::Bold);
  const int title = QFontMetrics(font).horizontalAdvance(f.bar->look(2).title);
  // In this range the other two items are down to 48 px each. That leaves the current one up to
  // 353 px at 449, 304 at 400 and 274 at 370.
  for (const int width : {449, 400, 370}) {
    SCOPED_TRACE(width);
    f.width(width);
    const QWidget* item = f.bar->item(2);
    ASSERT_EQ(f.bar->look(2).title, QStringLiteral("Progreso de la impresión"));
    // Badge, gap and the whole title.
    EXPECT_GE(item->width(), 24 + 8 + title);
    // Growing for the title must not push the items past the end of the bar.
    EXPECT_LE(f.bar->item(0)->width() + f.bar->item(1)->width() + item->width(), width);
    EXPECT_EQ(f.bar->item(0)->width(), 48);
  }
}

TEST(PrintStepBar, ColoursForCurrentEnabledAndDisabledAndTheJobLook) {
  // No file is chosen here, so the third step starts out disabled and carries the reason as its
  // tooltip.
  BarFixture f;
  f.width(1200);
  const QColor primary = AppTheme::current().colors().primary;
  EXPECT_EQ(f.bar->itemCount(), 3);
  EXPECT_EQ(f.bar->look(0).colour, primary);
  EXPECT_EQ(f.bar->look(1).colour, QColor::fromRgba(PrintStepBar::kEnabledColour));
  EXPECT_EQ(f.bar->look(2).colour, QColor::fromRgba(PrintStepBar::kDisabledColour));
  EXPECT_EQ(f.bar->look(2).tooltip, f.texts().main_pageBar_tooltip_noFileSelected());
  EXPECT_EQ(f.bar->item(2)->toolTip(), f.texts().main_pageBar_tooltip_noFileSelected());
  EXPECT_TRUE(f.bar->look(1).tooltip.isEmpty());
  EXPECT_EQ(f.bar->look(0).numberColour,
            QColor::fromRgba(AppTheme::current().colors().brightness == Brightness::dark ? 0xFF191C1B : 0xFF3A535F));
  EXPECT_EQ(f.bar->look(2).title, f.texts().print_step_options_print_button());

  // During a job the print item stands for printing, keeps its number, and is enabled.
  f.printer.printState(k5::printjob::PRINTING, 3, 10);
  // The test runs no event loop turn after the job starts, so the look has to come from the
  // current printer state and not from the last refresh of the widgets.
  const StepItemLook job = f.bar->look(2);
  EXPECT_EQ(job.title, f.texts().print_step_progress_title());
  EXPECT_EQ(job.icon, f.state.steps()[3].icon);
  // The icon comes from the fourth step, but the number stays that of the position: index 2 gives
  // 3.
  EXPECT_EQ(job.number, 3);
  EXPECT_EQ(job.colour, QColor::fromRgba(PrintStepBar::kEnabledColour));
  EXPECT_TRUE(job.tooltip.isEmpty());
}

// The printer notifies once per event; a burst of them costs the bar one refresh, on a later turn
// of the event loop, which shows the state the last event left.
TEST(PrintStepBar, BurstOfPrinterEventsRefreshesTheBarOnce) {
  BarFixture f;
  f.width(1200);
  // Qt sends ToolTipChange whenever a tooltip is set, which makes it a countable trace of a
  // refresh. Returning false lets the event reach the item as usual.
  struct Counter : QObject {
    int refreshes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ToolTipChange) ++refreshes;
      return false;
    }
  } counter;
  f.bar->item(2)->installEventFilter(&counter);
  // The tooltip has to start out filled, because the wait below takes its becoming empty as the
  // sign that the refresh has run.
  ASSERT_EQ(f.bar->item(2)->toolTip(), f.texts().main_pageBar_tooltip_noFileSelected());
  kv::PrinterModel& model = f.printer;  // the model's own notification, as an event gives it
  for (unsigned swath = 1; swath <= 1000; ++swath) {
    k5::printjob::PrintjobUpdate update;
    update.set_printstate(k5::printjob::PRINTING);
    update.mutable_printprogress()->set_currentswath(swath);
    update.mutable_printprogress()->set_totalswaths(1000);
    f.printer.setPrintUpdate(update);
    model.notifyListeners();
  }
  // Control has not returned to the event loop yet. A bar that refreshed inside the notification
  // would already have counted up to 1000.
  EXPECT_EQ(counter.refreshes, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.bar->item(2)->toolTip().isEmpty(); }, 30000));
  EXPECT_EQ(counter.refreshes, 1);
  f.bar->item(2)->removeEventFilter(&counter);
}

// A disabled step is drawn in its grey; the badge's number has one colour per theme, whatever
// state the step is in.
TEST(PrintStepBar, DisabledStepsAreGreyAndTheNumberHasTheThemesColour) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  BarFixture f;
  f.width(1200);
  f.state.setCurrentIndex(0);
  for (const auto& [theme, number] :
       {std::pair{AppTheme::light(), 0xFF3A535Fu}, std::pair{AppTheme::dark(), 0xFF191C1Bu}}) {
    theme.apply(app);
    SCOPED_TRACE(theme.colors().brightness == Brightness::dark ? "dark" : "light");
    // Without a chosen file the third step is disabled, which the grey check below depends on.
    ASSERT_FALSE(f.bar->look(2).enabled);
    EXPECT_EQ(f.bar->look(2).colour, QColor::fromRgba(0xFF707070));
    for (int i = 0; i < f.bar->itemCount(); ++i) EXPECT_EQ(f.bar->look(i).numberColour, QColor::fromRgba(number)) << i;
  }
  // The theme belongs to the application and outlives the fixture, so light is restored for the
  // tests that follow.
  AppTheme::light().apply(app);
}

// The look's colour is checked in two roles: as the title's colour on the bar's background, and as
// the ground under the badge's number.
TEST(PrintStepBar, TitlesAndNumbersOfActiveStepsReadOnTheBarInBothThemes) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  BarFixture f;
  f.width(1200);
  const QColor background = QColor::fromRgba(PrintStepBar::kBackground);
  enum class Situation { noFile, ready, printing };
  // The order matters because the situations build on each other: ready adds the file, printing
  // adds a job on top, and nothing is undone between rounds.
  for (Situation situation : {Situation::noFile, Situation::ready, Situation::printing}) {
    if (situation == Situation::ready) f.readyToPrint();
    if (situation == Situation::printing) f.printer.printState(k5::printjob::PRINTING, 3, 10);
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
      theme.apply(app);
      // Making each of the first two steps current in turn covers a step both in the current
      // colour and in the enabled one.
      for (int current = 0; current < 2; ++current) {
        f.state.setCurrentIndex(current);
        for (int i = 0; i < f.bar->itemCount(); ++i) {
          SCOPED_TRACE(testing::Message() << "dark " << (theme.colors().brightness == Brightness::dark) << " situation "
                                          << static_cast<int>(situation) << " current " << current << " item " << i);
          const StepItemLook look = f.bar->look(i);
          if (!look.enabled) continue;  // an inactive step needs no contrast minimum
          EXPECT_GE(contrastRatio(look.colour, background), 4.5);
          EXPECT_GE(contrastRatio(look.numberColour, look.colour), 4.5);
        }
      }
    }
  }
  AppTheme::light().apply(app);
}

// The focus frame marks where keys act: after a click it is not drawn, also when the focus falls
// on the first step because the clicked widget went away; after a key it is.
TEST(PrintStepBar, NoFocusFrameAfterAClickButAfterAKey) {
  BarFixture f;
  f.width(1200);
  // A widget holds the keyboard focus only while its window is active, so the checks below would
  // mean nothing before that.
  f.screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.screen));
  QWidget* first = f.bar->item(0);
  const QColor primary = AppTheme::current().colors().primary;
  // Renders the item and samples one pixel near the top centre. It counts as frame when the three
  // channel differences from the primary colour add up to less than 40: 10 off in each gives 30
  // and passes, 15 in each gives 45 and does not.
  auto frameShown = [&] {
    const QImage image = first->grab().toImage();
    const QColor top = image.pixelColor(image.width() / 2, 4);
    return std::abs(top.red() - primary.red()) + std::abs(top.green() - primary.green()) +
               std::abs(top.blue() - primary.blue()) <
           40;
  };
  auto* other = new QPushButton(QStringLiteral("Load image"), &f.screen);
  other->move(0, 100);
  other->show();
  QTest::mouseClick(other, Qt::LeftButton);
  other->setFocus(Qt::MouseFocusReason);
  delete other;  // the focus moves on to the first step
  // The focus arrives with a keyboard reason, yet the last input was the mouse. The reason alone
  // must not bring up the frame.
  first->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(first->hasFocus());
  EXPECT_FALSE(frameShown());
  f.click(0);
  EXPECT_FALSE(frameShown());

  // Shift triggers nothing on the step, so the frame can come only from a key having been used.
  QTest::keyClick(first, Qt::Key_Shift);
  EXPECT_TRUE(frameShown());
}

TEST(PrintStepBar, TapsMoveTheViewAndSetTheFlowFlags) {
  BarFixture f;
  f.width(1200);
  f.click(1);
  // Position and animation are both checked, since the view could touch the target while still
  // moving.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.position() == 1.0 && !f.view.isAnimating(); }, 30000));
  f.click(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.position() == 0.0 && !f.view.isAnimating(); }, 30000));

  // No job: the options show and the start button may show again.
  f.readyToPrint();
  // Both flags are raised first so that the tap can be seen to clear them.
  f.state.setPrintProgressShown(true);
  f.state.setPrintStartOpen(true);
  f.click(2);
  EXPECT_FALSE(f.state.printProgressShown());
  EXPECT_FALSE(f.state.printStartOpen());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.position() == 2.0 && !f.view.isAnimating(); }, 30000));

  // A job: the progress shows; the start dialog flag is left alone.
  f.state.setPrintStartOpen(true);
  f.printer.printState(k5::printjob::LOADING);
  // The print step is already current here, so the tap has no page to move to but must still set
  // the flags for the running job.
  f.click(2);
  EXPECT_TRUE(f.state.printProgressShown());
  EXPECT_TRUE(f.state.printStartOpen());
}

TEST(PrintStepBar, ADisabledStepOpensOneHintHoweverOftenTappedAndTapsWorkAfterwards) {
  BarFixture f;
  f.width(1200);
  // The second and third taps come while the first hint is open and must not add another.
  f.click(2);
  f.click(2);
  f.click(2);
  auto hints = f.screen.findChildren<QDialog*>(QStringLiteral("stepHintDialog"));
  ASSERT_EQ(hints.size(), 1);
  EXPECT_TRUE(f.state.checkDialogOpen());
  EXPECT_EQ(PrinterEnvironment::labelText(hints[0], "title"), f.texts().main_pageBar_tooltip_noFileSelected());
  // This hint has no detail of its own, so its text repeats the title.
  EXPECT_EQ(PrinterEnvironment::labelText(hints[0], "text"), f.texts().main_pageBar_tooltip_noFileSelected());
  QTest::mouseClick(hints[0]->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
  EXPECT_FALSE(f.state.checkDialogOpen());
  // Closing clears the flag at once, but the dialog object is expected to be gone only after
  // pending deletions have run.
  flushDeletes();
  EXPECT_TRUE(f.screen.findChildren<QDialog*>(QStringLiteral("stepHintDialog")).isEmpty());

  // The no-limit hint carries its detail text.
  f.options->setSelectedFile(QStringLiteral("fox"));
  f.printer.fileAndRoom(QStringLiteral("fox"), 500, 800);
  // Empty drive parameters leave the printer without an upper limit, which now blocks the step
  // although the file would fit.
  f.printer.setDriveParams({});
  f.printer.notifyListeners();
  f.click(2);
  hints = f.screen.findChildren<QDialog*>(QStringLiteral("stepHintDialog"));
  ASSERT_EQ(hints.size(), 1);
  EXPECT_EQ(PrinterEnvironment::labelText(hints[0], "title"), f.texts().main_pageBar_tooltip_noUpperLimit());
  EXPECT_EQ(PrinterEnvironment::labelText(hints[0], "text"), f.texts().main_pageBar_tooltip_noUpperLimit_content());

  // The bar is rebuilt while the hint is open: the flag still clears when the hint goes.
  delete f.bar;
  f.bar = new PrintStepBar({&f.state, &f.printer, f.options.get(), &f.navigator}, &f.screen);
  EXPECT_TRUE(f.state.checkDialogOpen());
  hints[0]->reject();
  EXPECT_FALSE(f.state.checkDialogOpen());
  flushDeletes();
  f.width(1200);
  // A child created under a parent that is already visible stays hidden until it is shown.
  f.bar->show();
  f.click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.view.position() == 1.0 && !f.view.isAnimating(); }, 30000));
}

TEST(PrintStepBar, TheIndicatorFollowsThePagesUnderTheItems) {
  BarFixture f;
  f.readyToPrint();
  f.width(900);
  EXPECT_EQ(f.bar->indicator()->height(), 2);
  EXPECT_EQ(f.bar->indicator()->geometry().left(), f.bar->item(0)->geometry().left());
  // The jump has no animation, so the indicator can be read at once. Each item is 300 px wide in a
  // 900 px bar, which puts the indicator two item widths further right.
  f.view.jumpToPage(2);
  EXPECT_EQ(f.bar->indicator()->geometry().left(), f.bar->item(2)->geometry().left());
  EXPECT_EQ(f.bar->indicator()->width(), f.bar->item(2)->width());
}

}  // namespace
}  // namespace kv::test
