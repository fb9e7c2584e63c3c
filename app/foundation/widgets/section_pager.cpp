/*
 * Ties a painted title strip to a paged view through one number, the view's page position, from
 * which the title colours and the indicator bar are computed at each repaint. A tap on the strip
 * goes through jumpToSection to the view, whose positionChanged signal repaints the strip; when
 * the view settles, a disabled page is left for an enabled one. The enabled flags in sections_
 * decide what can be reached, and pageStacks_ runs parallel to sections_ by index.
 */
#include "foundation/widgets/section_pager.h"

#include "foundation/bidi_text.h"
#include "foundation/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

namespace {

// The strip's sizeHint in the header repeats this number, so the two change together.
constexpr int kStripHeight = 48;
constexpr int kStripGap = 8;
constexpr double kIndicatorHeight = 4;

// Gives 0 when no section is enabled, because the controller needs some starting page;
// firstEnabledSection reports that case as empty instead.
int firstEnabledIndex(const std::vector<PagerSection>& sections) {
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    if (sections[static_cast<size_t>(i)].enabled) return i;
  }
  return 0;
}

}  // namespace

// sections_ is declared before controller_, so the starting page is looked up in the filled
// member; the parameter has already been moved from.
SectionPager::SectionPager(std::vector<PagerSection> sections, QWidget* parent)
    : QWidget(parent), sections_(std::move(sections)), controller_(firstEnabledIndex(sections_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kStripGap);
  strip_ = new SectionTitleStrip(this);
  layout->addWidget(strip_);
  view_ = new PagedView(this);
  view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(view_, 1);

  for (PagerSection& section : sections_) {
    auto* page = new QWidget;
    auto* stack = new QStackedLayout(page);
    stack->addWidget(new QWidget);  // what a section without content shows
    if (section.body != nullptr) stack->addWidget(section.body);
    // Index 0 is the blank page and 1 the body, so a disabled section keeps its body in the stack,
    // hidden, until it is enabled.
    stack->setCurrentIndex(section.enabled && section.body != nullptr ? 1 : 0);
    pageStacks_.push_back(stack);
    view_->addPage(page);
  }
  view_->setController(&controller_);

  connect(view_, &PagedView::positionChanged, strip_, qOverload<>(&QWidget::update));
  connect(view_, &PagedView::settled, this, [this](int index) {
    strip_->update();
    ensureEnabledPage();
    if (section(static_cast<int>(std::lround(pagePosition()))).enabled) emit sectionShown(index);
  });
}

void SectionPager::setSectionEnabled(int index, bool enabled) {
  if (index < 0 || index >= sectionCount()) return;
  PagerSection& s = sections_[static_cast<size_t>(index)];
  if (s.enabled == enabled) return;
  s.enabled = enabled;
  QStackedLayout* stack = pageStacks_[static_cast<size_t>(index)];
  // A count of 1 means that no body was given: enabling such a section still shows the blank page.
  stack->setCurrentIndex(enabled && stack->count() > 1 ? 1 : 0);
  // Disabling the section in view moves the view to the first enabled one.
  ensureEnabledPage();
  strip_->update();
}

std::optional<int> SectionPager::firstEnabledSection() const {
  for (int i = 0; i < sectionCount(); ++i) {
    if (sections_[static_cast<size_t>(i)].enabled) return i;
  }
  return std::nullopt;
}

double SectionPager::pagePosition() const { return view_->position(); }

std::optional<int> SectionPager::highlightedSection() const {
  const double position = pagePosition();
  const double whole = std::round(position);
  // The comparison is exact: at 1.0 section 1 is highlighted, at 1.02 none is.
  if (position != whole) return std::nullopt;
  return static_cast<int>(whole);
}

QColor SectionPager::titleColor(int index) const {
  // Every title reads on the surface: the accent's readable form for the current one, the plain
  // text colour for the others and the readable grey for disabled ones.
  const AppTheme& theme = AppTheme::current();
  // An empty optional equals no index, so no title takes the accent while the pages move.
  if (highlightedSection() == index) return theme.readable().accent;
  return section(index).enabled ? theme.colors().onSurface : theme.readable().disabled;
}

QRectF SectionPager::indicatorRect() const {
  const double cell = sectionCount() > 0 ? static_cast<double>(strip_->width()) / sectionCount() : 0;
  const double barWidth = cell / 4;
  // Centres the bar in its cell: for a strip 400 wide with 4 sections, the cell is 100 and the bar
  // 25, so position 1 gives 137.5, which mirrors to 237.5.
  double left = cell * pagePosition() + (cell - barWidth) / 2;
  // The pages run from the right in a right-to-left window, and so do their titles.
  if (isRightToLeft()) left = strip_->width() - left - barWidth;
  return {left, strip_->height() - kIndicatorHeight, barWidth, kIndicatorHeight};
}

void SectionPager::jumpToSection(int index) {
  if (index < 0 || index >= sectionCount() || !section(index).enabled) return;
  view_->jumpToPage(index);
}

void SectionPager::ensureEnabledPage() {
  // Halves round away from zero, so 1.5 counts as page 2.
  const int nearest = static_cast<int>(std::lround(pagePosition()));
  if (nearest >= 0 && nearest < sectionCount() && section(nearest).enabled) return;
  // With no section enabled there is nowhere to go, and the view stays where it is.
  if (const auto first = firstEnabledSection()) view_->jumpToPage(*first);
}

SectionTitleStrip::SectionTitleStrip(SectionPager* pager) : QWidget(pager), pager_(pager) {
  setFixedHeight(kStripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF SectionTitleStrip::cellRect(int index) const {
  const int count = pager_->sectionCount();
  const double cell = count > 0 ? static_cast<double>(width()) / count : 0;
  // Mirrors by place: of three sections, index 0 takes place 2 on the right. This has to agree
  // with the mirroring in indicatorRect, or the bar would sit under another title.
  const int place = isRightToLeft() ? count - 1 - index : index;
  return {cell * place, 0, cell, static_cast<double>(height())};
}

void SectionTitleStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = AppTheme::current();
  QFont font = theme.font(TextRole::titleSmall);
  font.setWeight(QFont::Bold);
  p.setFont(font);
  for (int i = 0; i < pager_->sectionCount(); ++i) {
    p.setPen(pager_->titleColor(i));
    // The bottom is cut by the bar's height, so the title is centred in the space above it.
    p.drawText(cellRect(i).adjusted(4, 0, -4, -kIndicatorHeight), Qt::AlignCenter | Qt::TextSingleLine,
               bidi::paintedText(pager_->section(i).title, layoutDirection()));
  }
  const QRectF bar = pager_->indicatorRect();
  QPainterPath path;
  const double r = 2;
  // Only the top corners are rounded; the bottom ones stay square on the strip's edge.
  path.moveTo(bar.left(), bar.bottom());
  path.lineTo(bar.left(), bar.top() + r);
  path.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
  path.lineTo(bar.right() - r, bar.top());
  path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
  path.lineTo(bar.right(), bar.bottom());
  path.closeSubpath();
  p.fillPath(path, theme.colors().primary);
}

void SectionTitleStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < pager_->sectionCount(); ++i) {
    // Tests the same rectangles that the titles are painted in, so mirrored titles need no extra
    // handling; jumpToSection turns down disabled ones.
    if (cellRect(i).contains(event->position())) {
      pager_->jumpToSection(i);
      return;
    }
  }
}

}  // namespace kv
