#pragma once
// A pager with a strip of section titles above swipeable pages; a section without content is
// shown greyed and cannot be chosen.
#include "foundation/widgets/paged_view.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedLayout;

namespace kv {

struct PagerSection {
  QString title;
  QWidget* body = nullptr;  // owned by the pager once passed
  bool enabled = true;
};

class SectionTitleStrip;

class SectionPager : public QWidget {
  Q_OBJECT
 public:
  // At least one section must be enabled.
  explicit SectionPager(std::vector<PagerSection> sections, QWidget* parent = nullptr);

  int sectionCount() const { return static_cast<int>(sections_.size()); }
  const PagerSection& section(int index) const { return sections_[static_cast<size_t>(index)]; }
  void setSectionEnabled(int index, bool enabled);
  std::optional<int> firstEnabledSection() const;

  // The view's page position, fractional while it moves.
  double pagePosition() const;
  // The section whose title is highlighted: the page the view rests on, none in between.
  std::optional<int> highlightedSection() const;
  QColor titleColor(int index) const;
  QRectF indicatorRect() const;

  // Taps on an enabled section's title do this.
  void jumpToSection(int index);

  PagedView* pagedView() const { return view_; }
  SectionTitleStrip* titleStrip() const { return strip_; }

 signals:
  void sectionShown(int index);

 private:
  friend class SectionTitleStrip;
  void ensureEnabledPage();

  std::vector<PagerSection> sections_;
  std::vector<QStackedLayout*> pageStacks_;
  PageController controller_;
  PagedView* view_;
  SectionTitleStrip* strip_;
};

// The 48-high title strip with its indicator.
class SectionTitleStrip : public QWidget {
  Q_OBJECT
 public:
  explicit SectionTitleStrip(SectionPager* pager);
  QSize sizeHint() const override { return {400, 48}; }
  QRectF cellRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SectionPager* pager_;
};

}  // namespace kv
