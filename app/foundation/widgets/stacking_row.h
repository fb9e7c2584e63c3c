#pragma once
// A row of controls of equal shares that stacks them, each the full width, when one of them
// would not fit its share: a long translation makes the row taller instead of its text smaller.
#include <QLayout>
#include <QList>

namespace kv {

class StackingRowLayout : public QLayout {
 public:
  explicit StackingRowLayout(QWidget* parent = nullptr, int spacing = 6);
  ~StackingRowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // Whether the items stand one above the other at `width` (the layout's whole width).
  bool stacksAt(int width) const;

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int spacing_;
};

}  // namespace kv
