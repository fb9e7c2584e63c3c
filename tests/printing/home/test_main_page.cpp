/*
 * Drives the main page and its print step through real mouse events and store changes, and reads
 * back what is visible. A test changes the printer, the options or the settings, and the page
 * answers with another floating button, another number of reachable steps or another view. Two
 * pure functions, for the choice of the button and for the ranges of the progress values, are
 * tested without widgets. Movements between steps run through the event loop, so the tests wait
 * for arrival or rest before they look at positions.
 */
#include "printing/main_page.h"

#include "home_fixture.h"
#include "support/fakes.h"

#include "foundation/app_settings.h"
#include "printing/home/main_top_bar.h"
#include "printing/home/print_step_switcher.h"
#include "printing/home/step_page_view.h"
#include "printing/options/print_options_page.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QPushButton>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <QProgressBar>
#include <QTest>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

using k5::printjob::PrintjobState;

// A main page on a visible screen, resting on step 0. The page is a child of the screen, which the
// base declares last, so it is destroyed before the stores it points to. No builders are set in
// the step pages here; a test that needs the real print options sets up its own stores.
struct PageFixture : HomeStores {
  PageFixture() {
    state.setStepBody(kPrintStepIndex, [this](QWidget* parent) {
      return new PrintStepSwitcher({&state, &pages}, parent);
    });
    page = new MainPage({&state, &printer, options.get(), &settings, &actions, &navigator, nullptr}, &screen);
    page->resize(1200, 800);
    screen.show();
    // The 30 seconds are a limit and not a delay: the wait ends as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.currentIndex() == 0; }, 30000));
  }
  // Meets both conditions of the print step: a file is selected, and it fits. With 800 mm of room
  // the upper limit becomes 800 * 1000 + 230000 = 1030000, and the file needs 500 mm of that room.
  void readyToPrint() {
    options->setSelectedFile(QStringLiteral("fox"));
    printer.fileAndRoom(QStringLiteral("fox"), 500, 800);
  }
  // Waits for the arrival callback, because a check made right after goToPage could still see the
  // old step.
  void goTo(int step) {
    bool arrived = false;
    state.goToPage(step, [&] { arrived = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrived; }, 30000));
  }
  // Drags 600 pixels to the left, half the width of the page, then waits for the view to settle,
  // so that position() is a whole step when the caller reads it.
  void swipeLeft() {
    PagedView* view = page->pagedView();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(900, 300));
    QTest::mouseMove(view, QPoint(300, 300));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isAnimating(); }, 30000));
  }
  MainPage* page = nullptr;
};

// The print button belongs to step 2 alone, and only while no job is under way (NONE or DONE) and
// no start dialog is open. The pause button is its counterpart on the other steps and needs
// PRINTING; an open start dialog makes no difference to it, as the row for step 1 shows.
TEST(MainPage, FloatingButtonByStepPrintStateAndStartDialog) {
  struct Row {
    int step;
    PrintjobState state;
    bool startOpen;
    FloatingButton button;
  };
  const Row rows[] = {
      {2, k5::printjob::NONE, false, FloatingButton::print},
      {2, k5::printjob::DONE, false, FloatingButton::print},
      {2, k5::printjob::NONE, true, FloatingButton::none},
      {2, k5::printjob::LOADING, false, FloatingButton::none},
      {2, k5::printjob::PRINTING, false, FloatingButton::none},
      {2, k5::printjob::PAUSED, false, FloatingButton::none},
      {0, k5::printjob::PRINTING, false, FloatingButton::pause},
      {1, k5::printjob::PRINTING, true, FloatingButton::pause},
      {3, k5::printjob::PRINTING, false, FloatingButton::pause},
      {1, k5::printjob::PAUSED, false, FloatingButton::none},
      {0, k5::printjob::LOADING, false, FloatingButton::none},
      {0, k5::printjob::NONE, false, FloatingButton::none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.step << " " << row.state << " " << row.startOpen);
    EXPECT_EQ(floatingButtonFor(row.step, row.state, row.startOpen), row.button);
  }
}

// The ring shows current by total, held between 0 and 1: 5 of 20 gives 0.25, and 40 of 20 gives
// 1.0 instead of 2. A total of 0 gives 0.0, so nothing is divided by zero.
TEST(MainPage, RingAndIndexingValuesStayInRange) {
  k5::printjob::PrintjobProgress progress;
  EXPECT_EQ(pauseRingFraction(progress), 0.0);
  progress.set_currentswath(5);
  progress.set_totalswaths(0);
  EXPECT_EQ(pauseRingFraction(progress), 0.0);
  progress.set_totalswaths(20);
  EXPECT_EQ(pauseRingFraction(progress), 0.25);
  progress.set_currentswath(40);
  EXPECT_EQ(pauseRingFraction(progress), 1.0);

  // An empty result means that no bar is shown: nothing reported, indexing complete, or not a
  // number. A negative value still shows the bar, at 0.
  EXPECT_FALSE(indexingBarValue(std::nullopt));
  EXPECT_FALSE(indexingBarValue(1.0));
  EXPECT_FALSE(indexingBarValue(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(indexingBarValue(-0.5), 0.0);
  EXPECT_EQ(indexingBarValue(0.4), 0.4);
}

TEST(MainPage, ShowsTheFloatingButtonsAndTheIndexingBar) {
  PageFixture f;
  EXPECT_EQ(f.page->floatingButton(), FloatingButton::none);
  EXPECT_FALSE(f.page->indexingBar()->isVisible());
  f.printer.setIndexingProgress(0.5);
  f.printer.notifyListeners();
  EXPECT_TRUE(f.page->indexingBar()->isVisible());
  // The bar counts in thousandths, so 0.5 stands at 500.
  EXPECT_EQ(f.page->indexingBar()->value(), 500);
  f.printer.setIndexingProgress(1.0);
  f.printer.notifyListeners();
  EXPECT_FALSE(f.page->indexingBar()->isVisible());

  f.readyToPrint();
  f.goTo(2);
  EXPECT_EQ(f.page->floatingButton(), FloatingButton::print);
  EXPECT_TRUE(f.page->floatingButtonWidget()->isVisible());
  // The step has not changed; the start of the print alone takes the print button away.
  f.printer.printState(k5::printjob::PRINTING, 2, 8);
  EXPECT_EQ(f.page->floatingButton(), FloatingButton::none);
  f.goTo(1);
  EXPECT_EQ(f.page->floatingButton(), FloatingButton::pause);
  // Asked for again after the change, since the widget belongs to the button now in force.
  QWidget* pause = f.page->floatingButtonWidget();
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->objectName(), "pauseButton");
  EXPECT_TRUE(pause->isVisible());
}

TEST(MainPage, ADoubleClickOnThePrintButtonOpensOneStartDialog) {
  PageFixture f;
  int opened = 0;
  // The page holds a pointer to the actions, so a callback set after its construction still
  // counts. The returned dialog tells the page how long the print button has to stay away.
  f.actions.openPrintStart = [&](QWidget* context) {
    ++opened;
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("printStartDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
  };
  f.readyToPrint();
  f.goTo(2);
  QWidget* button = f.page->floatingButtonWidget();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  // These presses come while the dialog of the first click is open and must not open a second one.
  QTest::mouseDClick(button, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(f.page->floatingButton(), FloatingButton::none);
  // Closed: the button is back and opens the next one.
  f.screen.findChild<QDialog*>(QStringLiteral("printStartDialog"))->close();
  // A dialog with WA_DeleteOnClose is deleted later by the event loop. Running the pending deletes
  // here makes sure it is gone before the button is checked.
  flushDeletes();
  ASSERT_EQ(f.page->floatingButton(), FloatingButton::print);
  QTest::mouseClick(f.page->floatingButtonWidget(), Qt::LeftButton);
  EXPECT_EQ(opened, 2);
}

// The part of `w` not clipped away by its parents, in `top`'s coordinates.
QRect unclippedRect(const QWidget* w, const QWidget* top) {
  // Starts in the widget's own coordinates; each round below moves the rectangle one level up.
  QRect r = w->rect();
  for (const QWidget* at = w; at != top && at->parentWidget(); at = at->parentWidget()) {
    // The shift has to come before the cut, as the parent's rect is in the parent's coordinates. A
    // control 40 high at y 580 in a parent 600 high keeps 20. Once nothing is left the rectangle
    // stays empty, and an empty one intersects nothing.
    r = r.translated(at->pos()) & at->parentWidget()->rect();
  }
  return r;
}

// Scroll bars count as well, being sliders, so the column's own bar must keep clear of the print
// button too.
bool takesInput(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QLineEdit*>(w);
}

// Runs 4 locales by 6 sizes, 24 pages in all. Longer texts wrap differently and Arabic mirrors the
// page, so a layout that keeps clear in one combination may collide in another.
TEST(MainPage, NoControlOfThePrintStepLiesUnderThePrintButton) {
  const QSize sizes[] = {{1280, 800}, {1000, 600}, {800, 800}, {640, 900}, {480, 900}, {640, 700}};
  for (const char* locale : {"en", "ar", "ja", "de"}) {
    for (const QSize size : sizes) {
      const std::string at =
          std::string(locale) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      // Every combination gets fresh stores and a fresh screen, so neither a scroll position nor a
      // selected file carries over.
      HomeStores s;
      // The locale and the direction are set before the page is built, so its texts and layout
      // start out with them.
      new AppLocalizationsScope(QString::fromLatin1(locale), &s.screen);
      s.screen.setLayoutDirection(l10n::layoutDirectionFor(QString::fromLatin1(locale)));
      // The real options page stands here, as its controls are what could lie under the button.
      s.pages.options = [&s](QWidget* parent) -> QWidget* {
        return new PrintOptionsPage({s.options.get(), &s.printer, &s.settings, &s.navigator}, parent);
      };
      s.state.setStepBody(kPrintStepIndex, [&s](QWidget* parent) {
        return new PrintStepSwitcher({&s.state, &s.pages}, parent);
      });
      auto* page = new MainPage({&s.state, &s.printer, s.options.get(), &s.settings, &s.actions, &s.navigator, nullptr},
                                &s.screen);
      s.screen.resize(size);
      page->resize(size);
      s.screen.show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return s.state.currentIndex() == 0; }, 30000)) << at;
      s.options->setSelectedFile(QStringLiteral("fox"));
      s.printer.fileAndRoom(QStringLiteral("fox"), 500, 800);
      bool arrived = false;
      s.state.goToPage(kPrintStepIndex, [&] { arrived = true; });
      ASSERT_TRUE(QTest::qWaitFor([&] { return arrived; }, 30000)) << at;
      // Lets pending layout work finish, since the rectangles below are read from the live
      // geometry.
      drainEvents();
      QWidget* print = page->floatingButtonWidget();
      ASSERT_NE(print, nullptr) << at;
      ASSERT_TRUE(print->isVisible()) << at;
      auto* options = page->findChild<PrintOptionsPage*>();
      ASSERT_NE(options, nullptr) << at;
      // Together with the checks above, this keeps the loop from passing merely because there was
      // no button or no file's options to compare.
      ASSERT_TRUE(options->showsFile()) << at;
      const QRect button = unclippedRect(print, page);
      // The column scrolled to its start and to its end.
      QScrollBar* bar = options->column()->verticalScrollBar();
      // When the whole column fits, minimum and maximum are equal and the same position is checked
      // twice.
      for (const int scrolled : {bar->minimum(), bar->maximum()}) {
        bar->setValue(scrolled);
        drainEvents();
        for (QWidget* w : page->findChildren<QWidget*>()) {
          // isAncestorOf is false for the widget itself, so the button is excluded separately from
          // its children. A control scrolled out of sight still counts as visible to Qt; its empty
          // rectangle clears it below.
          if (w == print || !w->isVisible() || !takesInput(w) || print->isAncestorOf(w)) continue;
          const QRect shown = unclippedRect(w, page);
          EXPECT_FALSE(shown.intersects(button))
              << at << " scrolled to " << scrolled << ": " << w->metaObject()->className() << " "
              << w->objectName().toStdString() << " under the print button";
        }
      }
    }
  }
}

TEST(MainPage, OfflineHasOnePageAndDoesNotSwipe) {
  PageFixture f;
  f.settings.setOfflineMode(true);
  // Offline leaves step 0 as the only reachable page, so the swipe has nowhere to go and must
  // spring back to 0.
  EXPECT_EQ(f.page->pagedView()->reachableCount(), 1);
  f.swipeLeft();
  EXPECT_EQ(f.page->pagedView()->position(), 0.0);
  f.settings.setOfflineMode(false);
  EXPECT_EQ(f.page->pagedView()->reachableCount(), 2);  // the print step is still closed
}

// The reachable count is the number of steps from the left that a swipe may enter. With no file it
// is 2, so the second swipe ends where it began, on step 1; a file that fits raises it to 3.
TEST(MainPage, NoSwipeOntoADisabledStepAndThePrintStepOpensWhenReady) {
  PageFixture f;
  f.swipeLeft();
  EXPECT_EQ(f.page->pagedView()->position(), 1.0);
  f.swipeLeft();
  EXPECT_EQ(f.page->pagedView()->position(), 1.0);
  EXPECT_EQ(f.state.currentIndex(), 1);
  f.readyToPrint();
  EXPECT_EQ(f.page->pagedView()->reachableCount(), 3);
  f.swipeLeft();
  EXPECT_EQ(f.page->pagedView()->position(), 2.0);
  EXPECT_EQ(f.state.currentIndex(), 2);
  // The current print step keeps its page after its file goes.
  f.options->setSelectedFile(std::nullopt);
  EXPECT_EQ(f.page->pagedView()->reachableCount(), 3);
  // The page at step 2 must still be the switcher and not a replacement for a closed step, or the
  // user would lose the page being looked at.
  EXPECT_NE(qobject_cast<PrintStepSwitcher*>(f.page->pagedView()->pageAt(2)), nullptr);
}

// The operation state swaps the two views. The workflow is hidden for the update and comes back
// with IDLE.
TEST(MainPage, UpdatingShowsOnlyTheUpdateView) {
  PageFixture f;
  EXPECT_TRUE(f.page->workflow()->isVisible());
  f.printer.setOpState(k5::UPDATING);
  f.printer.notifyListeners();
  EXPECT_TRUE(f.page->updateView()->isVisible());
  EXPECT_FALSE(f.page->workflow()->isVisible());
  f.printer.setOpState(k5::IDLE);
  f.printer.notifyListeners();
  EXPECT_TRUE(f.page->workflow()->isVisible());
}

TEST(PrintStepSwitcher, FollowsTheProgressFlagWithASlide) {
  HomeStores s;
  PrintStepSwitcher switcher({&s.state, &s.pages}, nullptr);
  switcher.resize(600, 400);
  // With no duration the switch is finished when the setter returns, so the geometry can be
  // checked without running the event loop.
  switcher.setSwitchMs(0);
  switcher.show();
  EXPECT_FALSE(switcher.showsProgress());
  EXPECT_EQ(switcher.optionsPage()->geometry(), QRect(0, 0, 600, 400));
  EXPECT_FALSE(switcher.progressPage()->isVisible());
  s.state.setPrintProgressShown(true);
  EXPECT_TRUE(switcher.showsProgress());
  EXPECT_EQ(switcher.progressPage()->geometry(), QRect(0, 0, 600, 400));
  EXPECT_FALSE(switcher.optionsPage()->isVisible());
  // Animated: midway the progress page stands between the right edge and its place.
  switcher.setSwitchMs(PrintStepSwitcher::kSwitchMs);
  s.state.setPrintProgressShown(false);
  // The slide begins inside the setter, but its end comes through the event loop, hence the wait.
  EXPECT_TRUE(switcher.isSwitching());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !switcher.isSwitching(); }, 30000));
  EXPECT_EQ(switcher.optionsPage()->geometry(), QRect(0, 0, 600, 400));
  EXPECT_FALSE(switcher.progressPage()->isVisible());
}

// A print started from the print button: the focus on the options page that slides out lands on
// the progress page's first Tab stop (where it shows), never on a page out of sight.
TEST(PrintStepSwitcher, TheFocusOfThePageThatGoesLandsOnTheOneThatComes) {
  HomeStores s;
  // Makes a page builder whose page holds a single button, named so that the test can find it. The
  // name is kept as a pointer, which is fine for the string literals passed below.
  const auto pageWith = [](const char* name) {
    return [name](QWidget* parent) {
      auto* page = new QWidget(parent);
      auto* layout = new QVBoxLayout(page);
      auto* button = new QPushButton(QString::fromLatin1(name), page);
      button->setObjectName(QString::fromLatin1(name));
      layout->addWidget(button);
      return page;
    };
  };
  s.pages.options = pageWith("printButton");
  s.pages.progress = pageWith("pauseButton");
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // A focusable button ahead of the switcher. If the focus were merely passed along when its page
  // hides, it could end up here instead of on the pause button.
  auto* before = new QPushButton(QStringLiteral("Menu"), &window);
  layout->addWidget(before);
  auto* switcher = new PrintStepSwitcher({&s.state, &s.pages}, &window);
  layout->addWidget(switcher);
  window.resize(600, 400);
  switcher->setSwitchMs(0);
  window.show();
  // A widget reports hasFocus only in the active window, so the window is activated before the
  // focus is set.
  window.activateWindow();
  auto* print = switcher->optionsPage()->findChild<QPushButton*>(QStringLiteral("printButton"));
  print->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return print->hasFocus(); }, 30000));
  s.state.setPrintProgressShown(true);
  auto* pause = switcher->progressPage()->findChild<QPushButton*>(QStringLiteral("pauseButton"));
  // On failure the message names the widget that got the focus instead.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pause->hasFocus(); }, 30000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

}  // namespace
}  // namespace kv::test
