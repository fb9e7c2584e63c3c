/*
 * Drives a SectionPager through real widgets and checks it only through what it reports or paints:
 * page position, title colours, cell and indicator rectangles, and rendered pixels or text. The
 * helper sections() turns a list of enabled flags into labelled sections, and Pager gives the
 * pager built from them a size and shows it before a test clicks or measures. Input goes either to
 * the title strip as taps or to the inner paged view as a swipe or direct jump, and the pager must
 * keep position, highlight and indicator in step with both. Disabled sections are followed through
 * refused taps, the fallback to another page and the hiding of their content.
 */
#include "foundation/widgets/section_pager.h"

#include "foundation/theme.h"
#include "support/text_recorder.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Titles and bodies are numbered by index, so {false, true} gives a disabled "Section 0" and an
// enabled "Section 1". The labels are created without a parent and handed over as raw pointers.
std::vector<PagerSection> sections(std::vector<bool> enabled) {
  std::vector<PagerSection> out;
  for (size_t i = 0; i < enabled.size(); ++i) {
    out.push_back({QStringLiteral("Section %1").arg(i), new QLabel(QStringLiteral("body %1").arg(i)), enabled[i]});
  }
  return out;
}

// The pager is resized and shown in the constructor because the tests derive cell and indicator
// positions from the strip's actual width.
struct Pager {
  SectionPager pager;
  explicit Pager(std::vector<bool> enabled) : pager(sections(std::move(enabled))) {
    pager.resize(400, 300);
    pager.show();
  }
  // The rectangle is in the strip's own coordinates, which is what QTest::mouseClick expects when
  // the strip is the target.
  QPoint cellCentre(int i) const { return pager.titleStrip()->cellRect(i).center().toPoint(); }
};

TEST(SectionPager, StartsOnTheFirstEnabledSectionAndIgnoresTapsOnDisabledTitles) {
  Pager p({false, true, true});
  EXPECT_EQ(p.pager.pagePosition(), 1.0);
  EXPECT_EQ(p.pager.highlightedSection(), std::optional<int>(1));
  QTest::mouseClick(p.pager.titleStrip(), Qt::LeftButton, {}, p.cellCentre(0));
  // Position is read straight after the click, with no event loop in between, so a tap has to move
  // the page synchronously. The same holds for the tap on section 2 below.
  EXPECT_EQ(p.pager.pagePosition(), 1.0);
  QTest::mouseClick(p.pager.titleStrip(), Qt::LeftButton, {}, p.cellCentre(2));
  EXPECT_EQ(p.pager.pagePosition(), 2.0);
  EXPECT_EQ(p.pager.titleColor(2), AppTheme::current().readable().accent);
  EXPECT_NE(p.pager.titleColor(1), p.pager.titleColor(2));
  EXPECT_NE(p.pager.titleColor(0), p.pager.titleColor(1));  // disabled grey differs from enabled grey
}

// The titles as drawn: the current, an enabled and a disabled one, each readable on the strip.
TEST(SectionPager, EveryTitleReadsOnTheStripInBothThemes) {
  for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
    // The theme is applied before the pager is built, so that the title colours come from the
    // theme whose surface they are measured against.
    theme.apply(nullptr);
    Pager p({true, true, false});
    QImage strip(p.pager.titleStrip()->size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and rendering with DrawChildren alone leaves out the
    // window background. The fill supplies the surface the titles are compared with.
    strip.fill(theme.colors().surface);
    p.pager.titleStrip()->render(&strip, {}, {}, QWidget::DrawChildren);
    for (int i = 0; i < 3; ++i) {
      const QColor title = p.pager.titleColor(i);
      EXPECT_GE(contrastRatio(title, theme.colors().surface), kMinTextContrast) << "title " << i;
      // The pixel strongest against the strip in the title's cell is the title's colour.
      const QRect cell = p.pager.titleStrip()->cellRect(i).toRect().adjusted(0, 0, 0, -6);
      // A contrast ratio of 1 means identical colours, the lowest possible value, so any differing
      // pixel raises it.
      double strongest = 1;
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
          strongest = std::max(strongest, contrastRatio(strip.pixelColor(x, y), theme.colors().surface));
      EXPECT_GE(strongest, kMinTextContrast) << "title " << i << " as drawn";
    }
  }
  // The applied theme outlives this test, so light is put back for the tests that follow.
  AppTheme::light().apply(nullptr);
}

TEST(SectionPager, IndicatorIsAQuarterCellCentredAtThePagePosition) {
  Pager p({true, true, true, true});
  const double cell = p.pager.titleStrip()->width() / 4.0;
  ASSERT_EQ(p.pager.titleStrip()->height(), 48);
  QRectF bar = p.pager.indicatorRect();
  // On a strip 400 wide, for example, a cell is 100, the bar 25 wide and its centre at 50. After
  // the jump to section 2 the centre is 2 * 100 + 50 = 250.
  EXPECT_DOUBLE_EQ(bar.width(), cell / 4);
  EXPECT_DOUBLE_EQ(bar.height(), 4);
  EXPECT_DOUBLE_EQ(bar.center().x(), cell / 2);

  p.pager.jumpToSection(2);
  bar = p.pager.indicatorRect();
  EXPECT_DOUBLE_EQ(bar.center().x(), cell * 2 + cell / 2);
}

// Right to left the pages run from the right (the paged view mirrors them), and the titles, the
// indicator and the taps on the titles with them.
TEST(SectionPager, RightToLeftTheFirstTitleAndItsIndicatorStandAtTheRight) {
  Pager p({true, true, true});
  // The direction changes after the pager is already shown, so the rectangles must follow the
  // current direction and not one fixed at construction.
  p.pager.setLayoutDirection(Qt::RightToLeft);
  const double cell = p.pager.titleStrip()->width() / 3.0;
  EXPECT_DOUBLE_EQ(p.pager.titleStrip()->cellRect(0).left(), cell * 2);
  EXPECT_DOUBLE_EQ(p.pager.indicatorRect().center().x(), cell * 2 + cell / 2);
  // This point lies in the leftmost cell. With three cells mirrored, that cell belongs to index 2,
  // and the indicator has to end up there too.
  QTest::mouseClick(p.pager.titleStrip(), Qt::LeftButton, {}, QPoint(static_cast<int>(cell / 2), 20));
  EXPECT_EQ(p.pager.pagePosition(), 2.0) << "the leftmost title is the last section's";
  EXPECT_DOUBLE_EQ(p.pager.indicatorRect().center().x(), cell / 2);
}

// A title the strip paints reads as a label's does right to left: ".korVane" keeps its dot at
// the name's start and the brackets stay around "(USB)".
TEST(SectionPager, RightToLeftTitlesKeepTheirLatinRunsInOrder) {
  std::vector<PagerSection> titled;
  // The Hebrew word makes the title a right-to-left paragraph. The dot and the brackets have no
  // direction of their own, so they are what would move if the runs were ordered wrongly.
  titled.push_back({QStringLiteral("\u05e7\u05d5\u05d1\u05e6\u05d9 .korVane"), new QLabel, true});
  titled.push_back({QStringLiteral("\u05db\u05d5\u05e0\u05df (USB)"), new QLabel, true});
  SectionPager pager(std::move(titled));
  pager.setLayoutDirection(Qt::RightToLeft);
  pager.resize(800, 300);
  pager.show();
  TextRecorder recorder(800, 60);
  pager.titleStrip()->render(&recorder);
  // The painted output is examined because the title string itself contains both runs whatever the
  // strip does with them.
  const QString drawn = recorder.visual();
  EXPECT_TRUE(drawn.contains(QStringLiteral(".korVane"))) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains(QStringLiteral("(USB)"))) << drawn.toStdString();
}

TEST(SectionPager, BetweenPagesNoTitleIsHighlightedAndTheIndicatorFollows) {
  Pager p({true, true, true});
  // The checks inside the handler run only for a position strictly between 0 and 1. This flag
  // proves they ran at all; otherwise the test could pass without testing anything.
  bool sawBetween = false;
  QObject::connect(p.pager.pagedView(), &PagedView::positionChanged, [&](double position) {
    if (position > 0 && position < 1) {
      sawBetween = true;
      EXPECT_FALSE(p.pager.highlightedSection().has_value());
      const double cell = p.pager.titleStrip()->width() / 3.0;
      // With cells 100 wide, position 0.5 puts the centre at 50 + 50 = 100, the border between the
      // first two titles.
      EXPECT_NEAR(p.pager.indicatorRect().center().x(), cell * position + cell / 2, 1e-9);
    }
  });
  // A swipe held halfway, as a user's finger would: the position lies between the first two pages.
  PagedView* view = p.pager.pagedView();
  // Dragging from three quarters to one quarter of the width moves the finger left by half a page,
  // which gives position 0.5.
  const QPointF start(view->width() * 0.75, view->height() / 2.0);
  const QPointF halfway(view->width() * 0.25, view->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  // In a move event no button changes, hence NoButton, but the left one is still listed as held.
  // The release below is the reverse: left changes and none remains held.
  QMouseEvent move(QEvent::MouseMove, halfway, view->mapToGlobal(halfway), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  EXPECT_NEAR(view->position(), 0.5, 1e-9);
  bool done = false;
  // Connected before the release is sent, so the signal is caught even if it is emitted during
  // that call.
  QObject::connect(view, &PagedView::settled, [&](int) { done = true; });
  QMouseEvent release(QEvent::MouseButtonRelease, halfway, view->mapToGlobal(halfway), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
  // The wait runs the event loop, which the settling after the release may need; 30 seconds is
  // only the upper limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
  EXPECT_TRUE(sawBetween);
  EXPECT_EQ(p.pager.highlightedSection(), std::optional<int>(1));
}

TEST(SectionPager, ComingToRestOnADisabledSectionJumpsToTheFirstEnabled) {
  Pager p({true, true, false});
  // The jump goes to the paged view directly, bypassing the title strip and the pager's own
  // jumpToSection.
  p.pager.pagedView()->jumpToPage(2);  // as a swipe would end there
  EXPECT_EQ(p.pager.pagePosition(), 0.0);

  p.pager.jumpToSection(1);
  p.pager.setSectionEnabled(1, false);  // the shown section loses its content
  // Section 0 is again the first enabled one, so losing the shown section takes the same fallback
  // as landing on a disabled one.
  EXPECT_EQ(p.pager.pagePosition(), 0.0);
}

TEST(SectionPager, DisabledSectionsPageIsEmpty) {
  std::vector<PagerSection> list = sections({true, false});
  // The pointer is taken before the list is moved into the pager, since the moved-from vector can
  // no longer be relied on to hold it.
  QWidget* hiddenBody = list[1].body;
  SectionPager pager(std::move(list));
  pager.resize(400, 300);
  pager.show();
  EXPECT_FALSE(hiddenBody->isVisible());
  pager.setSectionEnabled(1, true);
  pager.jumpToSection(1);
  // Enabling must bring back the very widget passed in at construction, not just make the page
  // reachable.
  EXPECT_TRUE(hiddenBody->isVisible());
}

}  // namespace
}  // namespace kv::test
