/*
 * Draws a turning three-quarter arc. A timer tick advances angle_ and requests a repaint, and
 * paintEvent draws the arc there. A tick that finds nothing visible stops the timer; the next
 * paint restarts it.
 */
#include "foundation/widgets/busy_spinner.h"

#include "foundation/theme.h"

#include <QPainter>

namespace kv {

BusySpinner::BusySpinner(QWidget* parent, int diameter) : QWidget(parent), diameter_(diameter) {
  setObjectName(QStringLiteral("busySpinner"));
  setFixedSize(diameter, diameter);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Out of sight (on a page that slid away): stopped until it is painted again.
    if (visibleRegion().isEmpty()) {
      timer_.stop();
      return;
    }
    // Sixty steps of 6 degrees make one turn, about 960 ms at 16 ms a tick.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

void BusySpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*) {
  if (!timer_.isActive()) timer_.start();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = std::max(2.0, diameter_ / 9.0);
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  QPen pen(AppTheme::current().colors().primary, stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // drawArc takes sixteenths of a degree, counter-clockwise; the minus sign turns the arc
  // clockwise.
  p.drawArc(box, -angle_ * 16, 270 * 16);
}

}  // namespace kv
