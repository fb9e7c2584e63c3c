/*
 * Holds two pages in the same area and slides between them as the app state changes. One number
 * drives the layout: the animation feeds it to the placing method, which sets the position,
 * visibility and focus of both pages. A resize repeats the placing with the number last used, so a
 * slide under way keeps its progress.
 */
#include "printing/home/print_step_switcher.h"

#include "foundation/service_locator.h"
#include "foundation/widgets/paged_view.h"
#include "printing/app_state.h"

#include <QApplication>

#include <cmath>

namespace kv {

PrintStepSwitcher::PrintStepSwitcher(PrintStepSwitcherStores stores, QWidget* parent)
    : QWidget(parent), state_(&storeOrLocated(stores.appState)) {
  setObjectName(QStringLiteral("printStepSwitcher"));
  PrintStepPages& pages = storeOrLocated(stores.pages);
  // Without a registered builder a placeholder stands in, so both pages exist from here on.
  options_ = pages.options ? pages.options(this) : makePlaceholderBox(this);
  progress_ = pages.progress ? pages.progress(this) : makePlaceholderBox(this);
  // A builder might not have used the parent it was given, so it is set again here.
  options_->setParent(this);
  progress_->setParent(this);
  options_->setObjectName(options_->objectName().isEmpty() ? QStringLiteral("printOptionsPage")
                                                           : options_->objectName());
  progress_->setObjectName(progress_->objectName().isEmpty() ? QStringLiteral("printProgressPage")
                                                             : progress_->objectName());
  animation_.setEasingCurve(easeInOutCurve());
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { place(v.toDouble()); });
  // The end is placed from the flag, so the slide finishes on exactly 0 or 1.
  connect(&animation_, &QVariantAnimation::finished, this, [this] { place(showsProgress_ ? 1 : 0); });
  showsProgress_ = state_->printProgressShown();
  place(showsProgress_ ? 1 : 0);
  connect(state_, &AppState::changed, this, &PrintStepSwitcher::follow);
}

void PrintStepSwitcher::follow() {
  const bool progress = state_->printProgressShown();
  // The state also reports other changes, which must not restart a slide.
  if (progress == showsProgress_) return;
  showsProgress_ = progress;
  animation_.stop();
  const double target = progress ? 1 : 0;
  // Nobody would see a slide in a hidden widget, so it goes straight to its end.
  if (switchMs_ <= 0 || !isVisible()) {
    place(target);
    return;
  }
  // Starting from the present place lets a slide turn back without a jump: at 0.4 it runs from 0.4
  // to 0.
  animation_.setStartValue(t_);
  animation_.setEndValue(target);
  animation_.setDuration(switchMs_);
  animation_.start();
}

// At width 800 and t 0.25 the options lie at -200 and the progress at 600; right to left mirrors
// this to 200 and -600.
void PrintStepSwitcher::place(double t) {
  t_ = t;
  const int w = width();
  const int h = height();
  const int direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
  // The options slide in from the left, the progress from the right.
  const int optionsX = static_cast<int>(std::lround(-t * w)) * direction;
  const int progressX = static_cast<int>(std::lround((1 - t) * w)) * direction;
  options_->setGeometry(optionsX, 0, w, h);
  progress_->setGeometry(progressX, 0, w, h);
  // The focus on the page that slides out (the print button, once a print started) lands on the
  // first Tab stop of the page that slid in, never on what lies beyond them.
  QWidget* leaving = t >= 1 ? options_ : (t <= 0 ? progress_ : nullptr);
  QWidget* focus = QApplication::focusWidget();
  // This must be read before the visibility changes, because Qt takes the focus from a widget that
  // is hidden.
  const bool handOn = leaving != nullptr && focus != nullptr && leaving->isAncestorOf(focus);
  options_->setVisible(t < 1);
  progress_->setVisible(t > 0);
  if (handOn) {
    QWidget* shown = leaving == options_ ? progress_ : options_;
    // The focus chain is a ring, so the walk ends when it is back at the page itself.
    for (QWidget* next = shown->nextInFocusChain(); next != nullptr && next != shown; next = next->nextInFocusChain()) {
      if (shown->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
          (next->focusPolicy() & Qt::TabFocus) != 0) {
        next->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
}

void PrintStepSwitcher::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(t_);
}

}  // namespace kv
