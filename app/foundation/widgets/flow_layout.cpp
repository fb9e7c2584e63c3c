/*
 * Places items in rows that wrap at the available width, like words in a paragraph. One routine,
 * arrange, both measures for heightForWidth and places for setGeometry, so the height asked for
 * and the rows shown follow the same rules. The layout owns the items it lists until takeAt hands
 * one out.
 */
#include "foundation/widgets/flow_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace kv {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// The height of 0 does no harm: rows break on the width alone, and nothing is placed.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything is the natural size; the height follows from heightForWidth.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    if (width > 0) width += hSpacing_;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  const QWidget* owner = parentWidget();
  const Qt::LayoutDirection direction = owner ? owner->layoutDirection() : QGuiApplication::layoutDirection();
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // QRect::right() is x + width - 1, hence the + 1. In an area 100 wide with spacing 8, items of
    // 40 take 0 to 40 and 48 to 88; a third would end at 136 and wraps. The first item of a row
    // stays even when it is too wide, so no empty row appears.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    // Rows fill from the start edge: the right one in a right-to-left layout.
    if (apply) item->setGeometry(QStyle::visualRect(direction, area, QRect(QPoint(x, y), hint)));
    x += hint.width() + hSpacing_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  // y already holds the top margin, so without items this is just the two margins.
  return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace kv
