#include "foundation/widgets/section_pager.h"

#include "foundation/theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kv {
namespace {

std::vector<PagerSection> sections(std::vector<bool> enabled) {
  std::vector<PagerSection> out;
  for (size_t i = 0; i < enabled.size(); ++i) {
    out.push_back({QStringLiteral("Section %1").arg(i), new QLabel(QStringLiteral("body %1").arg(i)), enabled[i]});
  }
  return out;
}

struct Pager {
  SectionPager pager;
  explicit Pager(std::vector<bool> enabled) : pager(sections(std::move(enabled))) {
    pager.resize(400, 300);
    pager.show();
  }
  QPoint cellCentre(int i) const { return pager.titleStrip()->cellRect(i).center().toPoint(); }
};

TEST(SectionPager, StartsOnTheFirstEnabledSectionAndIgnoresTapsOnDisabledTitles) {
  Pager p({false, true, true});
  EXPECT_EQ(p.pager.pagePosition(), 1.0);
  EXPECT_EQ(p.pager.highlightedSection(), std::optional<int>(1));
  QTest::mouseClick(p.pager.titleStrip(), Qt::LeftButton, {}, p.cellCentre(0));
  EXPECT_EQ(p.pager.pagePosition(), 1.0);
  QTest::mouseClick(p.pager.titleStrip(), Qt::LeftButton, {}, p.cellCentre(2));
  EXPECT_EQ(p.pager.pagePosition(), 2.0);
  EXPECT_EQ(p.pager.titleColor(2), AppTheme::current().colors().primary);
  EXPECT_NE(p.pager.titleColor(1), AppTheme::current().colors().primary);
  EXPECT_NE(p.pager.titleColor(0), p.pager.titleColor(1));  // disabled grey differs from enabled grey
}

TEST(SectionPager, IndicatorIsAQuarterCellCentredAtThePagePosition) {
  Pager p({true, true, true, true});
  const double cell = p.pager.titleStrip()->width() / 4.0;
  ASSERT_EQ(p.pager.titleStrip()->height(), 48);
  QRectF bar = p.pager.indicatorRect();
  EXPECT_DOUBLE_EQ(bar.width(), cell / 4);
  EXPECT_DOUBLE_EQ(bar.height(), 4);
  EXPECT_DOUBLE_EQ(bar.center().x(), cell / 2);

  p.pager.jumpToSection(2);
  bar = p.pager.indicatorRect();
  EXPECT_DOUBLE_EQ(bar.center().x(), cell * 2 + cell / 2);
}

TEST(SectionPager, BetweenPagesNoTitleIsHighlightedAndTheIndicatorFollows) {
  Pager p({true, true, true});
  bool sawBetween = false;
  QObject::connect(p.pager.pagedView(), &PagedView::positionChanged, [&](double position) {
    if (position > 0 && position < 1) {
      sawBetween = true;
      EXPECT_FALSE(p.pager.highlightedSection().has_value());
      const double cell = p.pager.titleStrip()->width() / 3.0;
      EXPECT_NEAR(p.pager.indicatorRect().center().x(), cell * position + cell / 2, 1e-9);
    }
  });
  // A swipe held halfway, as a user's finger would: the position lies between the first two pages.
  PagedView* view = p.pager.pagedView();
  const QPointF start(view->width() * 0.75, view->height() / 2.0);
  const QPointF halfway(view->width() * 0.25, view->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  QMouseEvent move(QEvent::MouseMove, halfway, view->mapToGlobal(halfway), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  EXPECT_NEAR(view->position(), 0.5, 1e-9);
  bool done = false;
  QObject::connect(view, &PagedView::settled, [&](int) { done = true; });
  QMouseEvent release(QEvent::MouseButtonRelease, halfway, view->mapToGlobal(halfway), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_TRUE(sawBetween);
  EXPECT_EQ(p.pager.highlightedSection(), std::optional<int>(1));
}

TEST(SectionPager, ComingToRestOnADisabledSectionJumpsToTheFirstEnabled) {
  Pager p({true, true, false});
  p.pager.pagedView()->jumpToPage(2);  // as a swipe would end there
  EXPECT_EQ(p.pager.pagePosition(), 0.0);

  p.pager.jumpToSection(1);
  p.pager.setSectionEnabled(1, false);  // the shown section loses its content
  EXPECT_EQ(p.pager.pagePosition(), 0.0);
}

TEST(SectionPager, DisabledSectionsPageIsEmpty) {
  std::vector<PagerSection> list = sections({true, false});
  QWidget* hiddenBody = list[1].body;
  SectionPager pager(std::move(list));
  pager.resize(400, 300);
  pager.show();
  EXPECT_FALSE(hiddenBody->isVisible());
  pager.setSectionEnabled(1, true);
  pager.jumpToSection(1);
  EXPECT_TRUE(hiddenBody->isVisible());
}

}  // namespace
}  // namespace kv
