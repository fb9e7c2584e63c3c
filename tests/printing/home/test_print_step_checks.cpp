/*
 * Exercises the checks that decide, while the page view moves, whether the print step shows a
 * hint, opens the start dialog or does nothing. Simulated drags move the view, its position
 * reaches the checks through the flow state, and the tests count the visible dialogs and read the
 * flags. The current index changes only when a held settling action is run, so a test must settle
 * after a swipe before it relies on the index. Flags for an open hint and an open start flow are
 * shared state that keeps dialogs from piling up.
 */
#include "printing/home/print_step_checks.h"

#include "home_fixture.h"
#include "support/printer_test_support.h"

#include "foundation/log.h"
#include "l10n/app_localizations.h"
#include "printing/home/print_step_switcher.h"
#include "printing/home/step_page_view.h"
#include "printing/main_page.h"
#include "printing/print_start.h"

#include <QPushButton>
#include <QTest>

#include <limits>

namespace kv::test {
namespace {

// The main page as installed: its page view on the flow store's controller, with the checks
// listening and their settling delay held until the test lets it run.
struct ChecksFixture : HomeStores {
  ChecksFixture() {
    state.setStepBody(kPrintStepIndex, [this](QWidget* parent) {
      return new PrintStepSwitcher({&state, &pages}, parent);
    });
    PrintStepChecksStores services;
    services.appState = &state;
    services.printer = &printer;
    services.options = options.get();
    services.navigator = &navigator;
    // The checks get the dialog opener as a callback, so a start dialog in these tests is the real
    // one, working on the fixture's stores.
    services.openPrintStart = [this](QWidget* context) -> QDialog* {
      PrintStartStores start;
      start.options = options.get();
      start.printer = &printer;
      start.appState = &state;
      start.navigator = &navigator;
      return openPrintStartDialog(context, start);
    };
    // Nothing runs here: the delay is recorded for later inspection and the action waits in the
    // queue until settle() is called.
    services.later = [this](int ms, std::function<void()> action) {
      delays.push_back(ms);
      pending.push_back(std::move(action));
    };
    checks = std::make_unique<PrintStepChecks>(std::move(services));
    page = new MainPage({&state, &printer, options.get(), &settings, &actions, &navigator, nullptr}, &screen);
    // At 1000 px wide, one pixel of drag moves the position by 0.001 of a page, which the
    // threshold test counts on.
    page->resize(1000, 800);
    screen.resize(1000, 800);
    screen.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.currentIndex() == 0; }, 30000));
  }
  // Runs before the members and the base stores are destroyed. A hint that is deleted clears its
  // flag in the flow state, so the state must still exist at that point.
  ~ChecksFixture() {
    for (QDialog* d : screen.findChildren<QDialog*>()) delete d;
  }
  PagedView* view() const { return page->pagedView(); }
  void readyToPrint(std::uint64_t heightMm = 500, std::int64_t roomMm = 800) {
    options->setSelectedFile(QStringLiteral("fox"));
    printer.fileAndRoom(QStringLiteral("fox"), heightMm, roomMm);
  }
  // Lets the held settling timers run.
  void settle() {
    // The queue is taken out before anything runs, so an action that schedules another one neither
    // disturbs this loop nor runs in the same round.
    auto run = std::move(pending);
    pending.clear();
    for (auto& action : run) action();
  }
  void waitForRest() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view()->isAnimating(); }, 30000));
  }
  // A drag on the page view through `xs`, released at the last one.
  void drag(int fromX, std::initializer_list<int> xs, bool release = true) {
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(fromX, 300));
    int last = fromX;
    for (int x : xs) {
      QTest::mouseMove(view(), QPoint(x, 300));
      last = x;
    }
    if (release) {
      QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(last, 300));
      waitForRest();
    }
  }
  // The drag covers 600 of 1000 px, more than half a page, so the view goes on to the next page
  // when released.
  void swipeLeft() { drag(900, {700, 500, 300}); }
  // Onto the print step by swipes, settled there.
  void onPrintStep() {
    swipeLeft();
    settle();
    swipeLeft();
    settle();
    ASSERT_EQ(state.currentIndex(), kPrintStepIndex);
    ASSERT_EQ(startDialogs(), 0) << "arriving opens no start dialog";
  }
  QList<QDialog*> hints() const {
    QList<QDialog*> shown;
    for (QDialog* d : screen.findChildren<QDialog*>(QStringLiteral("stepHintDialog"))) {
      // A closed dialog can remain a child of the screen until its deletion runs, so only visible
      // ones count.
      if (d->isVisible()) shown << d;
    }
    return shown;
  }
  int startDialogs() const {
    int n = 0;
    for (auto* d : screen.findChildren<PrintStartDialog*>()) n += d->isVisible() ? 1 : 0;
    return n;
  }
  QString hintTitle() const {
    return hints().isEmpty() ? QString() : PrinterEnvironment::labelText(hints().front(), "title");
  }
  const AppLocalizations& texts() const { return AppLocalizations::of(&screen); }

  // Destroyed with this struct's members, before the base's stores that it points into and listens
  // to.
  std::unique_ptr<PrintStepChecks> checks;
  MainPage* page = nullptr;
  std::vector<std::function<void()>> pending;
  // Unlike the queue, this is not emptied by settle(), so it holds the delays of the whole test.
  std::vector<int> delays;
};

TEST(PrintStepChecks, ArrivingChecksAndADragOnTheSettledPrintStepOpensTheStartDialog) {
  ChecksFixture f;
  LogCapture log;
  f.readyToPrint();
  f.swipeLeft();
  f.settle();
  EXPECT_EQ(f.state.currentIndex(), 1);
  f.swipeLeft();
  // The view has come to rest on page 2 while the flow state still says 1, because the settling
  // action is still held.
  EXPECT_EQ(f.view()->position(), 2.0);
  EXPECT_EQ(f.state.currentIndex(), 1) << "the index holds until the page has rested";
  EXPECT_EQ(f.startDialogs(), 0);
  EXPECT_TRUE(f.hints().isEmpty());
  f.settle();
  EXPECT_EQ(f.state.currentIndex(), 2);
  EXPECT_TRUE(std::all_of(f.delays.begin(), f.delays.end(), [](int ms) { return ms == kSettleDelayMs; }));
  // A drag on the settled print step starts a print, once.
  f.drag(500, {520, 560, 600}, false);
  EXPECT_EQ(f.startDialogs(), 1);
  EXPECT_TRUE(f.state.printStartOpen());
  EXPECT_EQ(log.count("starting print"), 1);
}

TEST(PrintStepChecks, OneHintPerSwipeAndNoStartDialogWhileItIsOpen) {
  ChecksFixture f;
  f.readyToPrint();
  f.onPrintStep();
  f.options->setSelectedFile(std::nullopt);  // the current print step keeps its page
  // Six moves mean six chances to open a hint; the flag raised by the first keeps the others
  // quiet.
  f.drag(100, {120, 140, 160, 180, 200, 220}, false);
  EXPECT_EQ(f.hints().size(), 1);
  EXPECT_EQ(f.hintTitle(), f.texts().main_pageBar_tooltip_noFileSelected());
  EXPECT_EQ(f.startDialogs(), 0);
  EXPECT_TRUE(f.state.checkDialogOpen());
  // After the release the view slides back over 220 px and reports more positions, which must not
  // open anything either.
  QTest::mouseRelease(f.view(), Qt::LeftButton, {}, QPoint(220, 300));
  f.waitForRest();
  EXPECT_EQ(f.hints().size(), 1);
  EXPECT_EQ(f.startDialogs(), 0);
}

TEST(PrintStepChecks, AHintClosedByEscapeLetsTheNextOneOpen) {
  ChecksFixture f;
  f.readyToPrint();
  f.onPrintStep();
  f.options->setSelectedFile(std::nullopt);
  f.drag(100, {150});  // a short drag springs back to the print step
  ASSERT_EQ(f.hints().size(), 1);
  QDialog* first = f.hints().front();
  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_FALSE(f.state.checkDialogOpen());
  flushDeletes();
  EXPECT_TRUE(f.hints().isEmpty());
  // The same drag as before, so a flag left behind by Escape would show up here as a missing hint.
  f.drag(100, {150});
  EXPECT_EQ(f.hints().size(), 1) << "a closed hint does not silence the next";
}

TEST(PrintStepChecks, TheHintsButtonClosesItAndClearsThePrintStartFlag) {
  ChecksFixture f;
  f.readyToPrint();
  f.onPrintStep();
  f.options->setSelectedFile(std::nullopt);
  f.drag(100, {150});
  ASSERT_EQ(f.hints().size(), 1);
  // Raised by hand, because no start dialog opened in this test; the hint's button has to clear it
  // along with the hint's own flag.
  f.state.setPrintStartOpen(true);
  QTest::mouseClick(f.hints().front()->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
  EXPECT_FALSE(f.state.printStartOpen());
  EXPECT_FALSE(f.state.checkDialogOpen());
}

TEST(PrintStepChecks, TheHintsFlagClearsHoweverTheHintEnds) {
  struct Row {
    const char* how;
    std::function<void(QDialog*)> end;
  };
  const Row rows[] = {
      {"close button",
       [](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("closeButton"), Qt::LeftButton); }},
      {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"window close", [](QDialog* d) { d->close(); }},
      {"deletion", [](QDialog* d) { delete d; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    // Fresh stores for each row keep a flag stuck by one way of closing from spoiling the next.
    HomeStores s;
    s.screen.show();
    QDialog* dialog = openPrintStepHint({QStringLiteral("Title"), {}}, s.state, &s.navigator, nullptr, true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(s.state.checkDialogOpen());
    // One of the rows deletes the dialog, so the pointer must not be used after this; the flow
    // state alone is checked.
    row.end(dialog);
    EXPECT_FALSE(s.state.checkDialogOpen());
  }
  // Nowhere to open it: no dialog and no stuck flag.
  HomeStores s;
  RootNavigator none;
  EXPECT_EQ(openPrintStepHint({QStringLiteral("Title"), {}}, s.state, &none, nullptr, true), nullptr);
  EXPECT_FALSE(s.state.checkDialogOpen());
}

TEST(PrintStepChecks, AFileOneMillimetreTooHighGivesTheHintAndAnExactOnePasses) {
  struct Row {
    std::uint64_t heightMm;
    bool hint;
  };
  for (const Row& row : {Row{801, true}, Row{800, false}}) {
    SCOPED_TRACE(row.heightMm);
    ChecksFixture f;
    f.readyToPrint(500, 800);
    // The print step is reached with a file that fits, and the height changes only afterwards, so
    // the drag is what meets the new value. With 800 mm of room, 801 gives the hint and 800 opens
    // the start dialog.
    f.onPrintStep();
    f.readyToPrint(row.heightMm, 800);
    f.drag(100, {150});
    EXPECT_EQ(f.hints().size(), row.hint ? 1 : 0);
    if (row.hint) {
      EXPECT_EQ(f.hintTitle(), f.texts().main_pageBar_tooltip_imageTooLarge());
    }
    EXPECT_EQ(f.startDialogs(), row.hint ? 0 : 1);
  }
}

TEST(PrintStepChecks, NoUpperLimitGivesItsHintAlsoFromTheTopLeft) {
  ChecksFixture f;
  f.readyToPrint();
  f.onPrintStep();
  k5::settings::Settings settings;
  settings.mutable_printstartposition()->set_value(k5::settings::PRINT_START_TOP_LEFT);
  f.printer.setSettings(settings);
  k5::control::DriveParams params;
  // These parameters carry a lower limit and no upper one. The lower limit and the top left start
  // position must not stand in for it.
  params.mutable_verticalhardlowerlimit()->set_data(0);
  f.printer.setDriveParams(params);
  f.printer.notifyListeners();
  f.drag(100, {150});
  ASSERT_EQ(f.hints().size(), 1);
  EXPECT_EQ(f.hintTitle(), f.texts().main_pageBar_tooltip_noUpperLimit());
  EXPECT_EQ(PrinterEnvironment::labelText(f.hints().front(), "text"),
            f.texts().main_pageBar_tooltip_noUpperLimit_content());
}

TEST(PrintStepChecks, NoStartDialogWhileAJobLoadsPrintsOrPauses) {
  for (auto state : {k5::printjob::LOADING, k5::printjob::PRINTING, k5::printjob::PAUSED, k5::printjob::DONE}) {
    SCOPED_TRACE(state);
    ChecksFixture f;
    f.readyToPrint();
    f.onPrintStep();
    f.printer.printState(state, 1, 10);
    f.drag(100, {150});
    // A finished job no longer counts as running, so the drag opens the start dialog again. In the
    // other three states it opens neither dialog nor hint.
    EXPECT_EQ(f.startDialogs(), state == k5::printjob::DONE ? 1 : 0);
    EXPECT_TRUE(f.hints().isEmpty());
  }
}

TEST(PrintStepChecks, SettlingOnThePrintStepClearsThePrintStartFlag) {
  ChecksFixture f;
  f.readyToPrint();
  f.swipeLeft();
  f.settle();
  f.state.setPrintStartOpen(true);
  // The swipe passes the positions that would normally run the checks, but the raised flag holds
  // them back and stays up until the page settles.
  f.swipeLeft();
  EXPECT_TRUE(f.state.printStartOpen());
  EXPECT_EQ(f.startDialogs(), 0) << "no checks while the start flow is open";
  f.settle();
  EXPECT_EQ(f.state.currentIndex(), 2);
  EXPECT_FALSE(f.state.printStartOpen());
}

TEST(PrintStepChecks, ASettlingTimerForAPageTheViewHasLeftDoesNothing) {
  ChecksFixture f;
  f.readyToPrint();
  f.swipeLeft();
  ASSERT_FALSE(f.pending.empty());
  f.drag(300, {700, 900});  // back to the first page before the timer runs
  // The action queued for page 1 runs now, when the view is back on page 0. It has to compare the
  // page with where the view is, or the index would become 1.
  f.settle();
  EXPECT_EQ(f.state.currentIndex(), 0);
}

TEST(PrintStepChecks, ThePositionAboveOnePointOneRunsTheChecks) {
  ChecksFixture f;
  f.readyToPrint();
  f.onPrintStep();
  f.options->setSelectedFile(std::nullopt);
  // 1000 px wide: 900 px back from page 2 is 1.1 (a hair below in binary), 899 px is 1.101.
  f.drag(0, {900}, false);
  EXPECT_LE(f.view()->position(), kPrintStepThreshold);
  EXPECT_TRUE(f.hints().isEmpty());
  // One pixel back towards the print step lifts the position just over the threshold, and that
  // single move opens the hint.
  QTest::mouseMove(f.view(), QPoint(899, 300));
  EXPECT_GT(f.view()->position(), kPrintStepThreshold);
  EXPECT_EQ(f.hints().size(), 1);
  QTest::mouseRelease(f.view(), Qt::LeftButton, {}, QPoint(899, 300));
  f.waitForRest();
  // The listener itself, at the threshold and just above it.
  for (QDialog* d : f.hints()) d->reject();
  // The comparison is strict: the threshold itself runs no checks, the slightest step above it
  // does.
  f.checks->onPosition(1.1);
  EXPECT_TRUE(f.hints().isEmpty());
  f.checks->onPosition(1.1001);
  EXPECT_EQ(f.hints().size(), 1);
}

// Room is signed and file height unsigned, so a plain cast either way gives wrong answers: a room
// of -1 would turn into a huge one, and a height of maxRoom + 1 would turn negative and seem to
// fit.
TEST(PrintStepChecks, TheTooHighCheckComparesWithoutWrapping) {
  constexpr auto maxRoom = std::numeric_limits<std::int64_t>::max();
  constexpr auto minRoom = std::numeric_limits<std::int64_t>::min();
  constexpr auto hugeFile = std::numeric_limits<std::uint64_t>::max();
  struct Row {
    std::int64_t roomMm;
    std::uint64_t heightMm;
    PrintStepBlock block;
  };
  const Row rows[] = {
      {-1, 0, PrintStepBlock::imageTooLarge},  // a negative room holds nothing
      {minRoom, 0, PrintStepBlock::imageTooLarge},
      {0, 0, PrintStepBlock::none},
      {maxRoom, hugeFile, PrintStepBlock::imageTooLarge},  // beyond the signed range
      {maxRoom, static_cast<std::uint64_t>(maxRoom), PrintStepBlock::none},
      {maxRoom, static_cast<std::uint64_t>(maxRoom) + 1, PrintStepBlock::imageTooLarge},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.roomMm << " " << row.heightMm);
    PrintStepInputs in;
    in.selectedFile = QStringLiteral("fox");
    // An upper limit has to be present, so that its absence is not the reason for a block and the
    // height comparison decides.
    in.upperLimit = 1;
    in.maxImageHeightMm = row.roomMm;
    in.knownFiles[QStringLiteral("fox")] = row.heightMm;
    EXPECT_EQ(printStepBlock(in), row.block);
  }
}

TEST(PrintStepChecks, WithoutTheChecksTheIndexFollowsEverySettledPage) {
  HomeStores s;
  PagedView view(&s.screen);
  for (int i = 0; i < 3; ++i) view.addPage(new QWidget);
  view.setController(s.state.pageController());
  s.screen.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.state.currentIndex() == 0; }, 30000));
  view.jumpToPage(2);
  // No settling is needed here: with no checks listening, the index follows the page at once.
  EXPECT_EQ(s.state.currentIndex(), 2);
  {
    // Both callbacks stay empty, as this block moves no page and looks only at the listener being
    // attached and removed with the object's lifetime.
    PrintStepChecksStores services{&s.state, &s.printer, s.options.get(), &s.navigator, {}, {}};
    PrintStepChecks checks(services);
    EXPECT_TRUE(s.state.hasPositionListener());
  }
  EXPECT_FALSE(s.state.hasPositionListener()) << "the checks detach when they go";
}

}  // namespace
}  // namespace kv::test
