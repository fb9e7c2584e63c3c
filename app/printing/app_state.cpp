/*
 * Keeps the current workflow step in line with the page view and announces changes to it and to
 * the print flags. Page movement arrives as signals from the page controller. Without a position
 * listener a settled page becomes current directly; with one, positions go to the listener and the
 * index waits for settleOn. Both paths are muted while a newly attached view is put back on the
 * current step.
 */
#include "printing/app_state.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyphs.h"
#include "l10n/app_localizations.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kv {
namespace {

class PlaceholderBox : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {400, 400}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF455A64), 2));
    // The 2-wide pen is centred on its path, so an inset of 1 keeps the whole stroke inside: a
    // 400-wide box draws its edges at 1 and 399.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
  }
};

}  // namespace

QWidget* makePlaceholderBox(QWidget* parent) { return new PlaceholderBox(parent); }

AppState::AppState(QObject* parent) : QObject(parent) {
  steps_ = {
      {[](const AppLocalizations& t) { return t.print_step_selectImage_title(); }, glyph::photoPrints,
       makePlaceholderBox, 0},
      {[](const AppLocalizations& t) { return t.control_title(); }, glyph::openWith, makePlaceholderBox, 1},
      {[](const AppLocalizations& t) { return t.print_step_options_print_button(); }, glyph::tune, makePlaceholderBox,
       2},
      {[](const AppLocalizations& t) { return t.print_step_progress_title(); }, glyph::print, makePlaceholderBox, 3},
  };
  connect(&pageController_, &PageController::attached, this, &AppState::onAttached);
  connect(&pageController_, &PageController::settled, this, &AppState::onSettled);
  connect(&pageController_, &PageController::positionChanged, this, &AppState::onPositionChanged);
}

void AppState::setStepBody(int index, std::function<QWidget*(QWidget*)> body) {
  // An index outside the steps or an empty body leaves the existing page builder in place.
  if (index < 0 || index >= static_cast<int>(steps_.size()) || !body) return;
  steps_[static_cast<size_t>(index)].body = std::move(body);
}

void AppState::setCurrentIndex(int index) {
  if (currentIndex_ == index) return;
  currentIndex_ = index;
  emit changed();
}

void AppState::goToPage(int index, std::function<void()> done) {
  pageController_.animateToPage(index, kPageAnimationMs, easeInOutCurve(), std::move(done));
}

void AppState::onAttached(PagedView* view) {
  // After the view's first frame: show the step that was current, without animation; the first
  // showing makes step 0 current.
  QPointer<PagedView> guarded(view);
  QTimer::singleShot(0, this, [this, guarded] {
    if (!guarded) return;
    // Page signals raised by the jump must neither change the index nor reach the position
    // listener.
    restoring_ = true;
    guarded->jumpToPage(currentIndex_ < 0 ? 0 : currentIndex_);
    restoring_ = false;
    // onSettled was muted during the jump, so the first showing has to set the index itself. A
    // later view finds it already set and causes no notice.
    if (currentIndex_ == -1) {
      currentIndex_ = 0;
      emit changed();
    }
  });
}

void AppState::onSettled(int index) {
  if (restoring_ || positionListener_) return;
  setCurrentIndex(index);
}

void AppState::onPositionChanged(double page) {
  if (restoring_ || !positionListener_) return;
  positionListener_(page);
}

// Notifies even when the index stays the same, unlike setCurrentIndex, since the print start flag
// may have changed. Settling on 2 clears that flag; settling on 3 keeps it.
void AppState::settleOn(int index) {
  currentIndex_ = index;
  if (index <= kPrintStepIndex) printStartOpen_ = false;
  emit changed();
}

void AppState::setPrintProgressShown(bool shown) {
  if (printProgressShown_ == shown) return;
  printProgressShown_ = shown;
  emit changed();
}

void AppState::setCheckDialogOpen(bool open) {
  if (checkDialogOpen_ == open) return;
  checkDialogOpen_ = open;
  emit changed();
}

void AppState::setPrintStartOpen(bool open) {
  if (printStartOpen_ == open) return;
  printStartOpen_ = open;
  emit changed();
}

}  // namespace kv
