#include "foundation/widgets/stacking_row.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// A control whose text asks for `hint` px.
class Box : public QWidget {
 public:
  Box(int hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
  QSize sizeHint() const override { return {hint_, 40}; }
  QSize minimumSizeHint() const override { return {20, 40}; }

 private:
  int hint_;
};

// Three boxes in a row 300 wide, 6 apart: shares of 96.
struct Row {
  explicit Row(int hint, Qt::LayoutDirection direction = Qt::LeftToRight) {
    host.setLayoutDirection(direction);
    layout = new StackingRowLayout(&host, 6);
    for (auto*& box : boxes) {
      box = new Box(hint, &host);
      layout->addWidget(box);
    }
    layout->setGeometry(QRect(0, 0, 300, layout->heightForWidth(300)));
  }
  QWidget host;
  StackingRowLayout* layout = nullptr;
  QWidget* boxes[3] = {};
};

TEST(StackingRowLayout, SideBySideInEqualSharesWhileEachFitsAndStackedAtFullWidthOnceOneDoesNot) {
  struct Case {
    const char* name;
    int hint;
    bool stacked;
  };
  for (const Case c : {Case{"fits", 90, false}, Case{"exactly a share", 96, false}, Case{"one px over", 97, true}}) {
    SCOPED_TRACE(c.name);
    Row row(c.hint);
    EXPECT_EQ(row.layout->stacksAt(300), c.stacked);
    EXPECT_EQ(row.layout->heightForWidth(300), c.stacked ? 3 * 40 + 2 * 6 : 40);
    for (int i = 0; i < 3; ++i) {
      const QRect g = row.boxes[i]->geometry();
      EXPECT_EQ(g, c.stacked ? QRect(0, i * 46, 300, 40) : QRect(i * 102, 0, 96, 40)) << i;
    }
  }
}

// Right to left the first control stands at the right; stacked, the row needs no more width than
// its widest control's minimum, so it never pushes its column wider.
TEST(StackingRowLayout, RightToLeftStartsAtTheRightAndTheMinimumIsOneControl) {
  Row row(50, Qt::RightToLeft);
  EXPECT_GT(row.boxes[0]->x(), row.boxes[2]->x());
  EXPECT_EQ(row.boxes[0]->geometry().right(), 299);
  EXPECT_EQ(row.layout->minimumSize(), QSize(20, 40));
  EXPECT_EQ(row.layout->sizeHint(), QSize(3 * 50 + 2 * 6, 40));
}

}  // namespace
}  // namespace kv::test
