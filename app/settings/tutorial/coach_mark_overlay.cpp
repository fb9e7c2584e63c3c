#include "settings/tutorial/coach_mark_overlay.h"

#include "foundation/bidi_text.h"
#include "foundation/log.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace kv {

CoachMarkOverlay::CoachMarkOverlay(std::vector<TutorialStep> steps, const Logger& logger,
                                   std::function<void()> onFinish, std::function<void()> onSkip)
    : QWidget(nullptr),
      steps_(std::move(steps)),
      logger_(logger),
      onFinish_(std::move(onFinish)),
      onSkip_(std::move(onSkip)) {
  setObjectName(QStringLiteral("coachMarkOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  skip_ = new QPushButton(QStringLiteral("SKIP"), this);
  skip_->setObjectName(QStringLiteral("tutorialSkip"));
  skip_->setFlat(true);
  // White on the text boxes' dark backing: on the bare red shade it read at 2.4:1.
  skip_->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,123); font-weight: bold;"
                     " padding: 8px 16px; border: none; border-radius: 4px; }"));
  connect(skip_, &QPushButton::clicked, this, &CoachMarkOverlay::skip);
}

CoachMarkOverlay::~CoachMarkOverlay() = default;

void CoachMarkOverlay::begin() { show(0); }

void CoachMarkOverlay::show(int index) {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  // A control that the previous step did not bring on screen is passed over.
  while (index < static_cast<int>(steps_.size())) {
    if (QWidget* found = findTutorialTarget(steps_[index].key)) {
      target_ = found;
      break;
    }
    logger_.warning(QStringLiteral("Tutorial target not on screen, step skipped: ") +
                    tutorialTargetName(steps_[index].key));
    ++index;
  }
  if (index >= static_cast<int>(steps_.size())) {
    finish();
    return;
  }
  index_ = index;
  QWidget* window = target_->window();
  if (parentWidget() != window) setParent(window);
  window->installEventFilter(this);
  place();
  QWidget::show();
  raise();
  update();
}

void CoachMarkOverlay::place() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  skip_->adjustSize();
  const Qt::Alignment align = steps_[index_].skipAlignment;
  const int x = (align & Qt::AlignLeft) ? 16 : width() - skip_->width() - 16;
  const int y = (align & Qt::AlignTop) ? 16 : height() - skip_->height() - 16;
  skip_->move(x, y);
}

QRect CoachMarkOverlay::hole() const {
  if (!target_ || !parentWidget()) return {};
  const QRect rect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
  if (steps_[index_].shape == TutorialStep::Shape::roundedRectangle) return rect.adjusted(-4, -4, 4, 4);
  const int side = std::max(rect.width(), rect.height()) + 8;
  return QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

QRect CoachMarkOverlay::textBox() const {
  const TutorialStep& step = steps_[index_];
  const QRect spot = hole();
  QFont font = this->font();
  font.setPointSize(20);
  const int boxWidth = step.width.value_or(std::min(width() - 32, 520));
  const int textWidth = std::max(40, boxWidth - step.padding.left() - step.padding.right());
  const QRect bounds =
      QFontMetrics(font).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap,
                                      bidi::paintedText(step.text ? step.text() : QString(), layoutDirection()));
  const int boxHeight = bounds.height() + step.padding.top() + step.padding.bottom();
  int x = spot.center().x() - boxWidth / 2;
  x = std::clamp(x, 8, std::max(8, width() - boxWidth - 8));
  const int y =
      step.textPosition == TutorialStep::TextPosition::above ? spot.top() - 12 - boxHeight : spot.bottom() + 12;
  return QRect(x, std::clamp(y, 8, std::max(8, height() - boxHeight - 8)), boxWidth, boxHeight);
}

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
  const TutorialStep& step = steps_[index_];
  const QRect box = textBox();
  painter.fillRect(box, QColor::fromRgba(kTextBox));
  QFont font = this->font();
  font.setPointSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box.marginsRemoved(step.padding), static_cast<int>(step.textAlignment) | Qt::TextWordWrap,
                   bidi::paintedText(step.text ? step.text() : QString(), layoutDirection()));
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
    show(next);
    return;
  }
  busy_ = true;
  // The step may close the window the overlay lies in (a dialog): step out of it first.
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  setParent(nullptr);
  QPointer<CoachMarkOverlay> self(this);
  // The step's work runs after this event, so it may open dialogs and menus.
  QTimer::singleShot(0, this, [self, next, action = step.action, target = target_] {
    if (!self) return;
    action(target, [self, next] {
      if (!self) return;
      self->busy_ = false;
      // The next control may appear only once the event loop has laid it out.
      QTimer::singleShot(0, self, [self, next] {
        if (self) self->show(next);
      });
    });
  });
}

bool CoachMarkOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void CoachMarkOverlay::finish() {
  index_ = -1;
  hide();
  if (onFinish_) onFinish_();
  deleteLater();
}

void CoachMarkOverlay::skip() {
  index_ = -1;
  hide();
  if (onSkip_) onSkip_();
  deleteLater();
}

}  // namespace kv
