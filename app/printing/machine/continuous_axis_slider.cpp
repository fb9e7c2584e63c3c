/*
 * Turns a mouse drag into a stream of axis values and makes sure that a zero follows however the
 * drag ends. Press and move events go through propose, which stores the value and sends it at once
 * if the last send is old enough; the timer's tick repeats the stored value. A normal release
 * sends zero as a command and leaves the closing datagram to the next tick. Interruptions go
 * through stopHold, which does both itself because it stops the timer.
 */
#include "printing/machine/continuous_axis_slider.h"

#include "foundation/theme.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kv {

// For a slider 200 by 32 with the default thickness, the track starts 12 below the top and is 200
// long; without fullWidth and with a radius of 10 it is 180 long. The length is clamped at 0 for
// sliders narrower than the thumb.
QRectF FullWidthTrackShape::trackRect(const QRectF& slider, qreal thumbRadius, std::optional<qreal> trackHeight) const {
  const qreal thickness = trackHeight.value_or(kDefaultTrackHeight);
  const qreal inset = fullWidth ? 0 : thumbRadius;
  const qreal top = slider.top() + (slider.height() - thickness) / 2;
  return {slider.left() + inset, top, std::max<qreal>(0, slider.width() - 2 * inset), thickness};
}

ContinuousAxisSlider::ContinuousAxisSlider(Axis axis, bool enabled, CanMove canMove, Qt::Orientation orientation,
                                           PrinterStores stores, QWidget* parent)
    : QWidget(parent), axis_(axis), dragEnabled_(enabled), canMove_(std::move(canMove)), orientation_(orientation) {
  setObjectName(QStringLiteral("continuousSlider_") + axisText(axis).mid(5));
  const PrinterStores s = stores.resolved();
  printer_ = s.printer;
  time_ = s.time;
  // A click has to give the slider the focus, otherwise losing it could not end a hold through
  // focusOutEvent.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_Hover);
  connect(s.printer, &PrinterModel::changed, this, [this] {
    if (printer_ && !printer_->connected()) stopHold();
    showAvailability();
  });
  // shownAvailable_ starts as true, so this call only changes something when the channel is
  // unavailable from the start.
  showAvailability();
}

bool ContinuousAxisSlider::available() const { return printer_ && printer_->fastChannelAvailable(); }

// Runs on each change of the printer, so it returns early unless availability has flipped.
void ContinuousAxisSlider::showAvailability() {
  const bool now = available();
  if (now == shownAvailable_) return;
  shownAvailable_ = now;
  // Datagrams with nowhere to go: the slider says so rather than doing nothing.
  if (!now) stopHold();
  setToolTip(now ? QString() : AppLocalizations::of(this).control_slider_unavailable());
  update();
}

ContinuousAxisSlider::~ContinuousAxisSlider() {
  stopHold();
  timer_.reset();
}

void ContinuousAxisSlider::setDragEnabled(bool enabled) {
  if (enabled == dragEnabled_) return;
  dragEnabled_ = enabled;
  if (!enabled) stopHold();
  update();
}

bool ContinuousAxisSlider::timerActive() const { return timer_ && timer_->isActive(); }

QSize ContinuousAxisSlider::sizeHint() const {
  return orientation_ == Qt::Horizontal ? QSize(200, 32) : QSize(32, 200);
}

QSize ContinuousAxisSlider::minimumSizeHint() const {
  return orientation_ == Qt::Horizontal ? QSize(60, 32) : QSize(32, 60);
}

QRectF ContinuousAxisSlider::trackRect() const {
  const FullWidthTrackShape shape{true};
  if (orientation_ == Qt::Horizontal) return shape.trackRect(QRectF(rect()), kThumbRadius);
  // The horizontal shape turned a quarter turn.
  const QRectF turned = shape.trackRect(QRectF(0, 0, height(), width()), kThumbRadius);
  return {turned.top(), turned.left(), turned.height(), turned.width()};
}

// Inverse of valueAt. The centre travels over the length less one radius at each end, so the thumb
// is never cut off. With a width of 200, 0.5 lands at 10 + 0.75 * 180 = 145.
QPointF ContinuousAxisSlider::positionOf(double value) const {
  const double t = (std::clamp(value, -1.0, 1.0) + 1) / 2;
  if (orientation_ == Qt::Horizontal) {
    const qreal span = width() - 2 * kThumbRadius;
    return {kThumbRadius + t * span, height() / 2.0};
  }
  const qreal span = height() - 2 * kThumbRadius;
  return {width() / 2.0, height() - kThumbRadius - t * span};
}

// With a height of 200, y = 55 gives 135 of 180, hence 0.5. Positions beyond the ends clamp to -1
// or 1, which matters because a held mouse may leave the widget. A slider too short for any travel
// yields 0, avoiding a division by zero.
double ContinuousAxisSlider::valueAt(const QPointF& position) const {
  const qreal length = (orientation_ == Qt::Horizontal ? width() : height()) - 2 * kThumbRadius;
  if (length <= 0) return 0;
  const qreal along =
      orientation_ == Qt::Horizontal ? position.x() - kThumbRadius : height() - kThumbRadius - position.y();
  return std::clamp(along / length * 2 - 1, -1.0, 1.0);
}

void ContinuousAxisSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& colors = AppTheme::current().colors();
  const bool active = dragEnabled_ && isEnabled() && available();
  QColor track = QColor::fromRgba(kSliderTrackColor);
  QColor thumb = colors.primary;
  if (!active) {
    track = colors.onSurface;
    track.setAlphaF(0.12);
    thumb = colors.onSurface;
    thumb.setAlphaF(0.38);
  }
  const QRectF t = trackRect();
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(t, 4, 4);
  p.setBrush(thumb);
  p.drawEllipse(positionOf(value_), kThumbRadius, kThumbRadius);
}

void ContinuousAxisSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragEnabled_ || !isEnabled() || !available()) {
    event->ignore();
    return;
  }
  // The hold is set up before the first proposal, because canMove may open a dialog and the
  // resulting window events must find a hold to end.
  held_ = true;
  sentThisHold_ = false;
  startTimer();
  propose(valueAt(event->position()));
  event->accept();
}

void ContinuousAxisSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!held_) return;
  propose(valueAt(event->position()));
}

void ContinuousAxisSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!held_ || event->button() != Qt::LeftButton) return;
  // The timer is left running on purpose: tick still has to send the closing zero and then stops
  // itself.
  held_ = false;
  value_ = 0;
  // The stop goes out on every release; the closing datagram follows at the next tick only when
  // a tick sent a value.
  send(0, false);
  update();
}

// A refused value leaves value_ as it was, so the thumb stays and the ticks go on repeating the
// last accepted value.
void ContinuousAxisSlider::propose(double value) {
  if (!dragEnabled_) return;
  if (canMove_ && !canMove_(value)) return;
  value_ = value;
  update();
  const UiMilliseconds now = time_->now();
  // A value skipped here is not lost, since the next tick sends value_. After a send at 1000 ms, a
  // drag at 1100 is still held back and one at 1101 goes out. Ticks update the same time, so the
  // two sources together do not flood the channel.
  if (lastSendTime_ && now - *lastSendTime_ <= kResendInterval) return;
  send(value_, true);
  lastSendTime_ = now;
  sentThisHold_ = true;
}

void ContinuousAxisSlider::tick() {
  if (value_ == 0 && lastSentValue_ == 0) {
    // Released and the closing datagram sent: nothing ticks until the next press.
    if (!held_ && timer_) timer_->stop();
    return;
  }
  send(value_, true);
  if (value_ != 0) sentThisHold_ = true;
  lastSentValue_ = value_;
  lastSendTime_ = time_->now();
}

void ContinuousAxisSlider::send(double value, bool fast) {
  if (!printer_) return;
  const auto message = continuousAxisMessage(axis_, value);
  if (!message) return;
  if (fast) {
    printer_->sendUdp(*message);
  } else {
    printer_->sendCommand(*message);
  }
}

void ContinuousAxisSlider::startTimer() {
  if (!timer_) timer_ = time_->createTimer();
  // A new press may come before the timer of the previous hold has stopped; it then simply carries
  // on.
  if (!timer_->isActive()) timer_->start(kResendInterval, [this] { tick(); });
}

// Several events can report the same interruption. After the first call held_ is false and
// lastSentValue_ is 0, so repeated calls send nothing more. The command goes out for every
// interrupted hold, the datagram only if this hold sent one.
void ContinuousAxisSlider::stopHold() {
  if (held_) {
    held_ = false;
    value_ = 0;
    send(0, false);
    if (sentThisHold_) send(0, true);
    lastSentValue_ = 0;
    if (time_) lastSendTime_ = time_->now();
  } else if (lastSentValue_ != 0) {
    // Released, and the tick that sends the closing datagram will not come.
    value_ = 0;
    send(0, true);
    lastSentValue_ = 0;
  }
  if (timer_) timer_->stop();
  update();
}

void ContinuousAxisSlider::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchWindow();
}

void ContinuousAxisSlider::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  stopHold();
}

// Called on each show, since the slider may have moved to another window; the filter is then taken
// off the old one. A slider that is its own window needs no filter, as event() sees those events
// directly.
void ContinuousAxisSlider::watchWindow() {
  QWidget* w = window();
  if (w == watchedWindow_ || w == this) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  w->installEventFilter(this);
}

void ContinuousAxisSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Disabling a parent widget arrives here as well, so a hold ends when the surrounding panel is
  // disabled.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) stopHold();
  if (event->type() == QEvent::ActivationChange && held_ && !isActiveWindow()) stopHold();
}

void ContinuousAxisSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  stopHold();
}

bool ContinuousAxisSlider::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
      stopHold();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool ContinuousAxisSlider::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ &&
      (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowBlocked)) {
    stopHold();
  }
  // Only observes; the window must still receive its own events.
  return false;
}

}  // namespace kv
