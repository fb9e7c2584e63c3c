/*
 * Measures and places its items in one routine, arrange, which returns the height for a width and
 * sets geometries only when asked, so heightForWidth and setGeometry follow the same rules.
 * stacksAt picks row or column from the items' size hints. Empty items, such as those of hidden
 * widgets, take neither a share nor spacing.
 */
#include "foundation/widgets/stacking_row.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kv {

StackingRowLayout::StackingRowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
StackingRowLayout::~StackingRowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void StackingRowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* StackingRowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// The caller owns the item it takes.
QLayoutItem* StackingRowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

bool StackingRowLayout::stacksAt(int width) const {
  const QMargins m = contentsMargins();
  int shown = 0;
  int widest = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    ++shown;
    widest = std::max(widest, item->sizeHint().width());
  }
  if (shown < 2) return false;
  // Two items at width 306 with spacing 6 and no margins get 150 each, so a hint of 151 stacks
  // them.
  const int share = (width - m.left() - m.right() - spacing_ * (shown - 1)) / shown;
  return widest > share;
}

// The rectangle's height can be 0, since arrange works from the width alone.
int StackingRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// Stacked is the least it needs: the widest item's minimum.
QSize StackingRowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) {
    // The height is that of the tallest minimum, not of the whole stack; heightForWidth supplies
    // the stacked height.
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Side by side, every item at the widest one's width.
QSize StackingRowLayout::sizeHint() const {
  int shown = 0;
  QSize widest;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    ++shown;
    widest = widest.expandedTo(item->sizeHint());
  }
  const QMargins m = contentsMargins();
  // At exactly this width each share equals the widest hint, so stacksAt still answers false.
  const int width = shown * widest.width() + std::max(0, shown - 1) * spacing_;
  return {width + m.left() + m.right(), widest.height() + m.top() + m.bottom()};
}

void StackingRowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int StackingRowLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) shown << item;
  }
  if (shown.isEmpty()) return m.top() + m.bottom();
  // Takes the full width, not the area's, because stacksAt subtracts the margins itself.
  const bool stacked = stacksAt(rect.width());
  const auto heightOf = [](const QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  };
  int y = area.top();
  if (stacked) {
    for (QLayoutItem* item : shown) {
      const int h = heightOf(item, area.width());
      if (apply) item->setGeometry(QRect(area.left(), y, area.width(), h));
      y += h + spacing_;
    }
    // The loop also added spacing after the last item, which is taken back here.
    return y - spacing_ - area.top() + m.top() + m.bottom();
  }
  const int count = static_cast<int>(shown.size());
  const int share = (area.width() - spacing_ * (count - 1)) / count;
  int rowHeight = 0;
  for (const QLayoutItem* item : shown) rowHeight = std::max(rowHeight, heightOf(item, share));
  const bool rightToLeft = parentWidget() != nullptr && parentWidget()->layoutDirection() == Qt::RightToLeft;
  int x = area.left();
  for (int i = 0; i < count; ++i) {
    // The last share takes what the division left over.
    const int w = i == count - 1 ? area.right() + 1 - x : share;
    if (apply) {
      const QRect cell(x, y, w, rowHeight);
      // Cells are computed left to right and mirrored within the area only when placed.
      shown[i]->setGeometry(rightToLeft ? QStyle::visualRect(Qt::RightToLeft, area, cell) : cell);
    }
    x += w + spacing_;
  }
  return rowHeight + m.top() + m.bottom();
}

}  // namespace kv
