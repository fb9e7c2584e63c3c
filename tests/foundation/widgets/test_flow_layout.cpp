#include "foundation/widgets/flow_layout.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Three 100 x 40 boxes, 10 apart, in a row `width` wide.
struct Row {
  explicit Row(int width, Qt::LayoutDirection direction) {
    host.setLayoutDirection(direction);
    auto* flow = new FlowLayout(&host, 10, 5);
    for (auto*& box : boxes) {
      box = new QWidget(&host);
      box->setFixedSize(100, 40);
      flow->addWidget(box);
    }
    host.resize(width, 200);
    flow->setGeometry(QRect(0, 0, width, 200));
  }
  QWidget host;
  QWidget* boxes[3] = {};
};

TEST(FlowLayout, RowsStartAtTheStartEdgeOfTheLayoutDirection) {
  struct Case {
    Qt::LayoutDirection direction;
    int width;
    QPoint positions[3];
  };
  const Case cases[] = {
      {Qt::LeftToRight, 500, {{0, 0}, {110, 0}, {220, 0}}},
      {Qt::RightToLeft, 500, {{400, 0}, {290, 0}, {180, 0}}},
      // Too narrow for three: the third wraps to the start of the next row.
      {Qt::LeftToRight, 250, {{0, 0}, {110, 0}, {0, 45}}},
      {Qt::RightToLeft, 250, {{150, 0}, {40, 0}, {150, 45}}},
  };
  for (const Case& c : cases) {
    Row row(c.width, c.direction);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(row.boxes[i]->pos(), c.positions[i]) << c.width << " " << c.direction << " box " << i;
    }
  }
}

}  // namespace
}  // namespace kv::test
