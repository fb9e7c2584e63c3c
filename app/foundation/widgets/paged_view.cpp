/*
 * Shows pages side by side at a fractional position and lets one controller move several such
 * views together. Jumps, animation steps and drags all go through setPosition, which clamps to the
 * reachable pages, lays them out and reports a change. A move that ends on a whole page then emits
 * settled. The controller passes on positions from its first view only, but settled from each one.
 * Pages should be added before the controller is set, because its initial page is clamped to those
 * present at that moment.
 */
#include "foundation/widgets/paged_view.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace kv {

QEasingCurve easeInOutCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

PageController::PageController(int initialPage, QObject* parent) : QObject(parent), initialPage_(initialPage) {}

double PageController::page() const {
  for (const auto& view : views_) {
    if (view) return view->position();
  }
  return initialPage_;
}

void PageController::attach(PagedView* view) {
  views_.emplace_back(view);
  // Views driven together would each report the same move, so only the front one is passed on. The
  // check runs at each signal, so the next view takes over once the front one is detached.
  connect(view, &PagedView::positionChanged, this, [this, view](double p) {
    if (!views_.empty() && views_.front() == view) emit positionChanged(p);
  });
  connect(view, &PagedView::settled, this, &PageController::settled);
  emit attached(view);
}

// Entries whose view is already gone are dropped along with this one. The disconnect keeps a view
// that is attached again later from being reported twice.
void PageController::detach(PagedView* view) {
  views_.erase(
      std::remove_if(views_.begin(), views_.end(), [view](const QPointer<PagedView>& v) { return !v || v == view; }),
      views_.end());
  disconnect(view, nullptr, this, nullptr);
  emit detached(view);
}

void PageController::animateToPage(int index, int durationMs, const QEasingCurve& curve, std::function<void()> done) {
  std::vector<PagedView*> live;
  for (const auto& v : views_) {
    if (v) live.push_back(v);
  }
  if (live.empty()) {
    if (done) done();
    return;
  }
  // `done` runs once, when the first view's animation ends.
  for (size_t i = 0; i < live.size(); ++i) live[i]->animateToPage(index, durationMs, curve, i == 0 ? done : nullptr);
}

void PageController::jumpToPage(int index) {
  for (const auto& v : views_) {
    if (v) v->jumpToPage(index);
  }
}

PagedView::PagedView(QWidget* parent) : QWidget(parent) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(0.0);
  connect(&animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { setPosition(v.toDouble()); });
  // Rests exactly on the whole page and reports it before the callback runs. The callback is taken
  // out of the member first, so it may itself start another animation with its own callback.
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    const int index = clampIndex(static_cast<int>(std::lround(position_)));
    setPosition(index);
    emit settled(index);
    if (auto done = std::exchange(animationDone_, nullptr)) done();
  });
}

PagedView::~PagedView() {
  animation_.stop();
  if (controller_) controller_->detach(this);
}

void PagedView::setController(PageController* controller) {
  if (controller_ == controller) return;
  if (controller_) controller_->detach(this);
  controller_ = controller;
  if (controller_) {
    // Set before attaching, so that listeners to attached already see the starting page. With no
    // pages yet, an initial page of 2 becomes 0.
    position_ = clampIndex(controller_->initialPage());
    controller_->attach(this);
  }
  layoutPages();
}

void PagedView::addPage(QWidget* page) {
  page->setParent(this);
  pages_.push_back(page);
  page->show();
  layoutPages();
}

QWidget* PagedView::pageAt(int index) const {
  if (index < 0 || index >= pageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int PagedView::reachableCount() const { return pageLimit_ < 0 ? pageCount() : std::min(pageLimit_, pageCount()); }

void PagedView::setPageLimit(int limit) {
  if (limit == pageLimit_) return;
  pageLimit_ = limit;
  // With five pages and the view at 3.0, a limit of 2 leaves pages 0 and 1 reachable, so the view
  // moves to 1.0 and settles there. A position already inside only needs the pages shown or hidden
  // anew.
  const double inside = std::clamp(position_, 0.0, static_cast<double>(std::max(0, reachableCount() - 1)));
  if (inside != position_) {
    animation_.stop();
    setPosition(inside);
    emit settled(clampIndex(static_cast<int>(std::lround(inside))));
  } else {
    layoutPages();
  }
}

// The inner max keeps the upper bound at 0 when no page is reachable, as std::clamp needs a range
// that isn't reversed.
int PagedView::clampIndex(int index) const { return std::clamp(index, 0, std::max(0, reachableCount() - 1)); }

void PagedView::jumpToPage(int index) {
  animation_.stop();
  const int target = clampIndex(index);
  setPosition(target);
  emit settled(target);
}

void PagedView::animateToPage(int index, int durationMs, const QEasingCurve& curve, std::function<void()> done) {
  animation_.stop();
  // Stopping midway emits no finished signal, so the interrupted move's callback is run here,
  // before the new one is stored.
  if (auto previous = std::exchange(animationDone_, nullptr)) previous();
  const int target = clampIndex(index);
  // A move with nothing to animate still settles and calls back, so callers need no separate case
  // for it.
  if (durationMs <= 0 || position_ == target) {
    setPosition(target);
    emit settled(target);
    if (done) done();
    return;
  }
  animationDone_ = std::move(done);
  animation_.setStartValue(position_);
  animation_.setEndValue(static_cast<double>(target));
  animation_.setDuration(durationMs);
  animation_.setEasingCurve(curve);
  animation_.start();
}

void PagedView::setPosition(double page) {
  const double limit = std::max(0, reachableCount() - 1);
  page = std::clamp(page, 0.0, limit);
  if (page == position_) {
    layoutPages();
    return;
  }
  position_ = page;
  layoutPages();
  emit positionChanged(position_);
}

void PagedView::layoutPages() {
  const int w = width();
  const int h = height();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < pageCount(); ++i) {
    // At width 400 and position 1.25, page 1 lies at -100 and page 2 at 300; right to left the
    // signs are swapped.
    const double offset = (i - position_) * w;
    const int x = static_cast<int>(std::lround(rtl ? -offset : offset));
    QWidget* page = pages_[static_cast<size_t>(i)];
    page->setGeometry(x, 0, w, h);
    page->setVisible(i < reachableCount());
  }
}

void PagedView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPages();
}

void PagedView::mousePressEvent(QMouseEvent* event) {
  if (!swipeEnabled_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // A press catches a moving page where it is, and the drag continues from that fractional
  // position.
  animation_.stop();
  dragging_ = true;
  dragStartX_ = event->position().x();
  dragStartPosition_ = position_;
}

void PagedView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || width() <= 0) return QWidget::mouseMoveEvent(event);
  // Measured in pages: dragging 100 pixels to the left in a view 400 wide adds 0.25, or subtracts
  // it right to left.
  double delta = (dragStartX_ - event->position().x()) / width();
  if (layoutDirection() == Qt::RightToLeft) delta = -delta;
  setPosition(dragStartPosition_ + delta);
}

void PagedView::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  const int from = clampIndex(static_cast<int>(std::lround(dragStartPosition_)));
  // A swipe of a fifth of the width turns the page.
  const double moved = position_ - dragStartPosition_;
  // From page 1, letting go at 1.25 leads to page 2, while 1.15 slides back to 1. The guard is
  // asked only when the page would really change.
  int to = from;
  if (moved > 0.2) to = from + 1;
  if (moved < -0.2) to = from - 1;
  to = clampIndex(to);
  if (to != from && guard_ && !guard_(from, to)) to = from;
  animateToPage(to, 300, easeInOutCurve());
}

}  // namespace kv
