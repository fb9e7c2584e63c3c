#include "settings/tutorial/coach_mark_overlay.h"

#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/widgets/roles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace kv {

namespace {

constexpr int kRetryMs = 50;
constexpr int kGap = 12;    // between the control (or its window) and the text
constexpr int kMargin = 8;  // between the text and the window's edge
constexpr int kSkipInset = 16;

QFont calloutFont(const QWidget& widget) {
  QFont font = widget.font();
  font.setPointSize(20);
  return font;
}

void paintText(QPainter& painter, const QWidget& widget, const QRect& box, const TutorialStep& step) {
  if (box.isEmpty()) return;
  painter.fillRect(box, QColor::fromRgba(CoachMarkOverlay::kTextBox));
  painter.setFont(calloutFont(widget));
  painter.setPen(Qt::white);
  painter.drawText(box.marginsRemoved(step.padding), static_cast<int>(step.textAlignment) | Qt::TextWordWrap,
                   bidi::paintedText(step.text ? step.text() : QString(), widget.layoutDirection()));
}

// The main window under a dialog or menu that holds the control; null when the control lies in
// the main window itself.
QWidget* mainWindowUnder(QWidget* window) {
  if (window == nullptr || window->parentWidget() == nullptr) return nullptr;
  QWidget* main = window->parentWidget()->window();
  return main == window ? nullptr : main;
}

}  // namespace

// The shade over the main window while the control lies in a dialog or menu, and the step's text
// when that window has no room for it. Presses pass through: the dialog or menu above takes them.
class CoachMarkOverlay::Callout : public QWidget {
 public:
  explicit Callout(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coachMarkCallout"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  QRect box;
  const TutorialStep* step = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kShade));
    if (step) paintText(painter, *this, box, *step);
  }
};

CoachMarkOverlay::CoachMarkOverlay(std::vector<TutorialStep> steps, const Logger& logger,
                                   std::function<void(bool)> onFinish, std::function<void()> onSkip)
    : QWidget(nullptr),
      steps_(std::move(steps)),
      logger_(logger),
      onFinish_(std::move(onFinish)),
      onSkip_(std::move(onSkip)) {
  setObjectName(QStringLiteral("coachMarkOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  skip_ = new QPushButton(QStringLiteral("SKIP"), this);
  skip_->setObjectName(QStringLiteral("tutorialSkip"));
  setRole(skip_, roles::buttonOnShade);
  skip_->setFlat(true);
  // The theme puts it in white on the text boxes' dark backing: on the bare red shade it read at 2.4:1.
  connect(skip_, &QPushButton::clicked, this, &CoachMarkOverlay::skip);
}

CoachMarkOverlay::~CoachMarkOverlay() {
  if (callout_) delete callout_.data();
}

void CoachMarkOverlay::begin() {
  // At the start the controls on screen are what they are: nothing to wait for.
  showWhenReady(0, kTargetWaitMs);
}

void CoachMarkOverlay::moveOn(int next) {
  const int generation = ++generation_;
  QPointer<CoachMarkOverlay> self(this);
  // The next control may appear only once the event loop has laid it out.
  QTimer::singleShot(0, this, [self, next, generation] {
    if (self && self->generation_ == generation) self->showWhenReady(next, 0);
  });
}

void CoachMarkOverlay::showWhenReady(int index, int waitedMs) {
  if (index >= static_cast<int>(steps_.size())) {
    finish(index == static_cast<int>(steps_.size()) && waitedMs < kTargetWaitMs);
    return;
  }
  const int generation = generation_;
  QPointer<CoachMarkOverlay> self(this);
  auto retry = [this, self, index, generation](int waited) {
    QTimer::singleShot(kRetryMs, this, [self, index, generation, waited] {
      if (self && self->generation_ == generation) self->showWhenReady(index, waited);
    });
  };
  QWidget* found = findTutorialTarget(steps_[index].key);
  if (found == nullptr) {
    if (waitedMs < kTargetWaitMs) {
      retry(waitedMs + kRetryMs);
      return;
    }
    // A control that the previous step did not bring on screen is passed over.
    logger_.warning(QStringLiteral("Tutorial target not on screen, step skipped: ") +
                    tutorialTargetName(steps_[index].key));
    // Nothing brings the following controls on screen: the step that would have was passed over.
    showWhenReady(index + 1, kTargetWaitMs);
    return;
  }
  // A question the previous step raised (a warning before the print) is answered first: it
  // would stand over the coach mark and take every press.
  QWidget* modal = QApplication::activeModalWidget();
  waitingForQuestion_ = modal != nullptr && modal != found->window();
  if (waitingForQuestion_) {
    hide();
    if (callout_) callout_->hide();
    retry(waitedMs);
    return;
  }
  show(index);
}

void CoachMarkOverlay::show(int index) {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  target_ = findTutorialTarget(steps_[index].key);
  if (!target_) {
    showWhenReady(index, kTargetWaitMs);
    return;
  }
  index_ = index;
  QWidget* window = target_->window();
  if (parentWidget() != window) setParent(window);
  if (QWidget* main = mainWindowUnder(window)) {
    if (!callout_ || callout_->parentWidget() != main) {
      if (callout_) delete callout_.data();
      callout_ = new Callout(main);
    }
  } else if (callout_) {
    delete callout_.data();
  }
  window->installEventFilter(this);
  place();
  QWidget::show();
  raise();
  update();
}

QSize CoachMarkOverlay::textSize(int maxWidth) const {
  const TutorialStep& step = steps_[index_];
  const int boxWidth = step.width.value_or(std::min(maxWidth, 520));
  const int textWidth = std::max(40, boxWidth - step.padding.left() - step.padding.right());
  const QRect bounds = QFontMetrics(calloutFont(*this))
                           .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap,
                                         bidi::paintedText(step.text ? step.text() : QString(), layoutDirection()));
  return {boxWidth, bounds.height() + step.padding.top() + step.padding.bottom()};
}

std::optional<QRect> CoachMarkOverlay::boxBeside(const QRect& spot, const QRect& area, const QRect& avoid) const {
  const QRect inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  const QSize size = textSize(inner.width());
  const int x = std::clamp(spot.center().x() - size.width() / 2, inner.left(),
                           std::max(inner.left(), inner.right() + 1 - size.width()));
  const int y = std::clamp(spot.center().y() - size.height() / 2, inner.top(),
                           std::max(inner.top(), inner.bottom() + 1 - size.height()));
  const QRect above(QPoint(x, spot.top() - kGap - size.height()), size);
  const QRect below(QPoint(x, spot.bottom() + 1 + kGap), size);
  const QRect before(QPoint(spot.left() - kGap - size.width(), y), size);
  const QRect after(QPoint(spot.right() + 1 + kGap, y), size);
  const bool wantsAbove = steps_[index_].textPosition == TutorialStep::TextPosition::above;
  for (const QRect& box : {wantsAbove ? above : below, wantsAbove ? below : above, before, after}) {
    if (inner.contains(box) && !box.intersects(avoid)) return box;
  }
  return std::nullopt;
}

void CoachMarkOverlay::place() {
  if (!parentWidget() || index_ < 0) return;
  setGeometry(parentWidget()->rect());
  const TutorialStep& step = steps_[index_];
  const QRect spot = hole();
  box_ = QRect();
  QRect calloutText;
  if (auto inside = boxBeside(spot, rect(), spot)) {
    box_ = *inside;
  } else if (callout_) {
    // The dialog or menu has no room beside the control: the text stands beside that window.
    QWidget* main = callout_->parentWidget();
    const QRect window(main->mapFromGlobal(parentWidget()->mapToGlobal(QPoint(0, 0))), parentWidget()->size());
    calloutText = boxBeside(window, main->rect(), window).value_or(QRect());
  }
  if (box_.isEmpty() && calloutText.isEmpty()) {
    // No side holds it whole: the preferred side, kept inside the window.
    const QSize size = textSize(width() - 2 * kMargin);
    const int x =
        std::clamp(spot.center().x() - size.width() / 2, kMargin, std::max(kMargin, width() - size.width() - kMargin));
    const int y = step.textPosition == TutorialStep::TextPosition::above ? spot.top() - kGap - size.height()
                                                                         : spot.bottom() + kGap;
    box_ = QRect(QPoint(x, std::clamp(y, kMargin, std::max(kMargin, height() - size.height() - kMargin))), size);
  }
  if (callout_) {
    callout_->box = calloutText;
    callout_->step = &step;
    callout_->setGeometry(callout_->parentWidget()->rect());
    callout_->show();
    callout_->raise();
    callout_->update();
  }
  // The skip button stands in the step's corner, its sides read as the window reads (the print
  // button and the step's text stand mirrored in a right-to-left window, so does the corner kept
  // free of them). Only where the control or the text lies there: the other corner of the same
  // edge, then those of the other edge, free of the window's own buttons where one is.
  skip_->adjustSize();
  QList<QRect> buttons;
  for (QAbstractButton* button : parentWidget()->findChildren<QAbstractButton*>()) {
    if (callout_ && button != skip_ && button->isVisible() && button->window() == parentWidget()) {
      buttons << QRect(button->mapTo(parentWidget(), QPoint(0, 0)), button->size());
    }
  }
  const Qt::Alignment wanted = QStyle::visualAlignment(parentWidget()->layoutDirection(), step.skipAlignment);
  const bool left = (wanted & Qt::AlignLeft) != 0;
  const bool top = (wanted & Qt::AlignTop) != 0;
  const auto cornerAt = [this](bool atLeft, bool atTop) {
    return QRect(QPoint(atLeft ? kSkipInset : width() - skip_->width() - kSkipInset,
                        atTop ? kSkipInset : height() - skip_->height() - kSkipInset),
                 skip_->size());
  };
  const QRect wantedCorner = cornerAt(left, top);
  const auto holdsStep = [&](const QRect& at) { return at.intersects(spot) || at.intersects(box_); };
  if (!holdsStep(wantedCorner)) {
    skip_->move(wantedCorner.topLeft());
    return;
  }
  const std::pair<bool, bool> others[] = {{!left, top}, {left, !top}, {!left, !top}};
  std::optional<QRect> chosen;
  std::optional<QRect> firstFree;
  for (const auto& [atLeft, atTop] : others) {
    const QRect at = cornerAt(atLeft, atTop);
    if (holdsStep(at)) continue;
    if (!firstFree) firstFree = at;
    if (std::none_of(buttons.begin(), buttons.end(), [&](const QRect& b) { return b.intersects(at); })) {
      chosen = at;
      break;
    }
  }
  skip_->move(chosen.value_or(firstFree.value_or(wantedCorner)).topLeft());
}

QRect CoachMarkOverlay::hole() const {
  if (!target_ || !parentWidget() || index_ < 0) return {};
  const QRect rect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
  if (steps_[index_].shape == TutorialStep::Shape::roundedRectangle) return rect.adjusted(-4, -4, 4, 4);
  const int side = std::max(rect.width(), rect.height()) + 8;
  return QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

QRect CoachMarkOverlay::textBox() const { return index_ < 0 ? QRect() : box_; }

QWidget* CoachMarkOverlay::callout() const { return callout_.data(); }

QRect CoachMarkOverlay::calloutBox() const { return callout_ ? callout_->box : QRect(); }

void CoachMarkOverlay::paintEvent(QPaintEvent*) {
  if (index_ < 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shade;
  shade.addRect(rect());
  QPainterPath spot;
  const QRect h = hole();
  if (steps_[index_].shape == TutorialStep::Shape::roundedRectangle) {
    spot.addRoundedRect(h, 8, 8);
  } else {
    spot.addEllipse(h);
  }
  painter.fillPath(shade.subtracted(spot), QColor::fromRgba(kShade));
  paintText(painter, *this, box_, steps_[index_]);
}

void CoachMarkOverlay::mousePressEvent(QMouseEvent* event) {
  event->accept();  // the shade swallows every press
}

void CoachMarkOverlay::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (index_ < 0 || busy_ || !hole().contains(event->position().toPoint())) return;
  const TutorialStep& step = steps_[index_];
  const int next = index_ + 1;
  if (!step.action) {
    moveOn(next);
    return;
  }
  busy_ = true;
  // The step may close the window the overlay lies in (a dialog): step out of it first.
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  if (callout_) callout_->hide();
  setParent(nullptr);
  const int generation = ++generation_;
  QPointer<CoachMarkOverlay> self(this);
  const int current = index_;
  TutorialStep::Done done = [self, current, next, generation](bool happened) {
    if (!self || self->generation_ != generation) return;
    self->busy_ = false;
    self->moveOn(happened ? next : current);
  };
  // The step's work runs after this event, so it may open dialogs and menus.
  QTimer::singleShot(0, this, [self, action = step.action, target = target_, done] {
    if (self) action(target, done);
  });
  // Work that never reports its end (an animation that another one replaced) leaves no tutorial
  // hidden for good: after a while the next step comes anyway.
  QTimer::singleShot(kActionWaitMs, this, [self, generation, done] {
    if (!self || self->generation_ != generation) return;
    self->logger_.warning(QStringLiteral("Tutorial step did not report its end, moving on"));
    done(true);
  });
}

bool CoachMarkOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) place();
    // The menu or dialog went without a press on the control (Escape, a press beside a menu):
    // the tutorial goes on with the next control on screen.
    if (event->type() == QEvent::Hide && index_ >= 0 && !busy_) {
      parentWidget()->removeEventFilter(this);
      QWidget::hide();
      if (callout_) callout_->hide();
      moveOn(index_ + 1);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CoachMarkOverlay::finish(bool complete) {
  index_ = -1;
  ++generation_;
  hide();
  if (callout_) callout_->hide();
  if (onFinish_) onFinish_(complete);
  deleteLater();
}

void CoachMarkOverlay::skip() {
  index_ = -1;
  ++generation_;
  hide();
  if (callout_) callout_->hide();
  if (onSkip_) onSkip_();
  deleteLater();
}

}  // namespace kv
