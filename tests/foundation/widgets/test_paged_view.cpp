/*
 * Checks a paged view moved by a PageController, by direct calls and by mouse swipes. A position
 * is a page index that may be fractional on the way, and it is held within the pages that can be
 * reached. Animations need the event loop, so tests wait for them to finish before they read the
 * final position.
 */
#include "foundation/widgets/paged_view.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Four pages in a view 400 wide. The controller is declared first, so it is destroyed last and
// outlives the view attached to it.
struct Fixture {
  kv::PageController controller{0};
  kv::PagedView view;
  Fixture() {
    for (int i = 0; i < 4; ++i) view.addPage(new QWidget);
    view.resize(400, 300);
    view.setController(&controller);
    view.show();
  }
};

TEST(PageController, AnimatingWithoutAViewCompletesAtOnce) {
  kv::PageController controller;
  bool done = false;
  controller.animateToPage(2, 300, kv::easeInOutCurve(), [&] { done = true; });
  // With no view there is nothing to animate, so the callback has run before animateToPage()
  // returns; a caller that waits for it is not left hanging.
  EXPECT_TRUE(done);
  EXPECT_FALSE(controller.hasClients());
}

TEST(PagedView, AnimatesThroughFractionalPositionsAndSettles) {
  Fixture f;
  // Connected before the animation starts, so that no step is missed.
  QSignalSpy settled(&f.controller, &kv::PageController::settled);
  std::vector<double> positions;
  QObject::connect(&f.controller, &kv::PageController::positionChanged, [&](double p) { positions.push_back(p); });
  bool done = false;
  f.controller.animateToPage(2, 60, kv::easeInOutCurve(), [&] { done = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
  EXPECT_EQ(f.view.position(), 2.0);
  ASSERT_FALSE(positions.empty());
  // A value strictly between start and target proves that the view moved through the pages and did
  // not jump.
  EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](double p) { return p > 0 && p < 2; }));
  ASSERT_EQ(settled.count(), 1);
  EXPECT_EQ(settled.at(0).at(0).toInt(), 2);
  EXPECT_EQ(f.view.pageAt(2)->geometry().x(), 0);
  // Pages lie side by side: (3 - 2) * 400 = 400, just outside the view to the right.
  EXPECT_EQ(f.view.pageAt(3)->geometry().x(), 400);
}

TEST(PagedView, JumpAndClampAndDetach) {
  auto f = std::make_unique<Fixture>();
  // Index 9 is past the end and is held at the last page, 3.
  f->view.jumpToPage(9);
  EXPECT_EQ(f->view.position(), 3.0);
  EXPECT_TRUE(f->controller.hasClients());
  EXPECT_EQ(f->controller.page(), 3.0);
  kv::PageController* controller = &f->controller;
  QSignalSpy detached(controller, &kv::PageController::detached);
  f->view.setController(nullptr);
  EXPECT_EQ(detached.count(), 1);
  EXPECT_FALSE(controller->hasClients());
}

TEST(PagedView, SwipeTurnsOnePageUnlessTheGuardRefuses) {
  Fixture f;
  // The guard is given the page to be left and the page to be entered; this one refuses only page
  // 2.
  f.view.setPageChangeGuard([](int, int to) { return to != 2; });
  QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(300, 150));
  // 150 of 400 pixels to the left is 0.375 of a page, enough to turn to the next one.
  QTest::mouseMove(&f.view, QPoint(150, 150));
  QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view.isAnimating(); }, 30000));
  EXPECT_EQ(f.view.position(), 1.0);
  QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(300, 150));
  QTest::mouseMove(&f.view, QPoint(150, 150));
  QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view.isAnimating(); }, 30000));
  // The same swipe would now lead from page 1 to page 2, which the guard refuses, so the view
  // settles back on 1.
  EXPECT_EQ(f.view.position(), 1.0);
}

TEST(PagedView, PageLimitStopsSwipesAndJumpsAndKeepsThePages) {
  Fixture f;
  // Pages 0 and 1 stay reachable. The others are hidden but still counted and kept, so the jump to
  // 3 below ends at 1.
  f.view.setPageLimit(2);
  EXPECT_EQ(f.view.reachableCount(), 2);
  EXPECT_EQ(f.view.pageCount(), 4);
  EXPECT_FALSE(f.view.pageAt(2)->isVisible());
  f.view.jumpToPage(3);
  EXPECT_EQ(f.view.position(), 1.0);
  // A swipe past the last reachable page stays there.
  QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(300, 150));
  QTest::mouseMove(&f.view, QPoint(100, 150));
  QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(100, 150));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view.isAnimating(); }, 30000));
  EXPECT_EQ(f.view.position(), 1.0);
  // Narrowing the limit under the position pulls the view back and reports where it rests.
  QSignalSpy settled(&f.view, &kv::PagedView::settled);
  f.view.setPageLimit(1);
  // The position was 1 and the last reachable page is now 0. The move is immediate, so no wait is
  // needed.
  EXPECT_EQ(f.view.position(), 0.0);
  ASSERT_EQ(settled.count(), 1);
  EXPECT_EQ(settled.at(0).at(0).toInt(), 0);
  QWidget* third = f.view.pageAt(2);
  // A limit of -1 lifts the restriction; the same page widget comes back, not a new one.
  f.view.setPageLimit(-1);
  EXPECT_EQ(f.view.pageAt(2), third);
  EXPECT_TRUE(third->isVisible());
}

}  // namespace
}  // namespace kv::test
