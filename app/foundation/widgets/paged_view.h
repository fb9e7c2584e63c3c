#pragma once
// A horizontally paged view: pages side by side, each as wide as the view, moved by swiping or
// by a controller with animation. Its position is fractional while it moves.
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

namespace kv {

class PagedView;

// Drives one or more page views; the store of a paged flow owns it.
class PageController : public QObject {
  Q_OBJECT
 public:
  explicit PageController(int initialPage = 0, QObject* parent = nullptr);

  bool hasClients() const { return !views_.empty(); }
  int initialPage() const { return initialPage_; }
  // The first attached view's position, or the initial page when none is attached.
  double page() const;

  // Animates every attached view to `index`; `done` runs when the animation ends, at once when no
  // view is attached.
  void animateToPage(int index, int durationMs, const QEasingCurve& curve, std::function<void()> done = {});
  void jumpToPage(int index);

 signals:
  void attached(kv::PagedView* view);
  void detached(kv::PagedView* view);
  // The position of the first attached view changed.
  void positionChanged(double page);
  // A view came to rest on a whole page.
  void settled(int index);

 private:
  friend class PagedView;
  void attach(PagedView* view);
  void detach(PagedView* view);
  std::vector<QPointer<PagedView>> views_;
  int initialPage_;
};

// The ease-in-out curve of page moves: cubic (0.42, 0, 0.58, 1).
QEasingCurve easeInOutCurve();

class PagedView : public QWidget {
  Q_OBJECT
 public:
  explicit PagedView(QWidget* parent = nullptr);
  ~PagedView() override;

  void setController(PageController* controller);
  PageController* controller() const { return controller_; }

  void addPage(QWidget* page);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  QWidget* pageAt(int index) const;
  // Only the first `limit` pages can be shown or reached (negative: all); the others are kept
  // hidden. The position is pulled back inside the limit.
  void setPageLimit(int limit);
  int pageLimit() const { return pageLimit_; }
  // The pages that can be reached: the page count within the limit.
  int reachableCount() const;

  double position() const { return position_; }
  void jumpToPage(int index);
  void animateToPage(int index, int durationMs, const QEasingCurve& curve, std::function<void()> done = {});
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

  void setSwipeEnabled(bool enabled) { swipeEnabled_ = enabled; }
  // A swipe towards a page asks this first; false keeps the view where it is.
  void setPageChangeGuard(std::function<bool(int from, int to)> guard) { guard_ = std::move(guard); }

 signals:
  void positionChanged(double page);
  void settled(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setPosition(double page);
  void layoutPages();
  int clampIndex(int index) const;

  std::vector<QWidget*> pages_;
  int pageLimit_ = -1;
  QPointer<PageController> controller_;
  double position_ = 0;
  QVariantAnimation animation_;
  std::function<void()> animationDone_;
  bool swipeEnabled_ = true;
  std::function<bool(int, int)> guard_;
  bool dragging_ = false;
  double dragStartX_ = 0;
  double dragStartPosition_ = 0;
};

}  // namespace kv
