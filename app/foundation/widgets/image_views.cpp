/*
 * Shows pictures and loading progress with widgets that paint themselves. containRect places the
 * picture in all the views that draw one. The network view starts in Loading and leaves it once:
 * bytes gather in body_ up to a limit while the ring follows them, then the finished reply is
 * decoded, and errors end in fail. The zoomable view describes what it shows by a scale and an
 * offset on top of the fitted rectangle; wheel, pinch and drag change only these, so the image
 * itself is left as it was set.
 */
#include "foundation/widgets/image_views.h"

#include "foundation/reply_reading.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"

#include <QGestureEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

// The smaller ratio wins, so that neither side overflows: 400 x 200 in 100 x 100 gives min(0.25,
// 0.5) = 0.25, a picture of 100 x 50 centred in the area. A small picture is enlarged the same
// way. An empty size or area yields an empty rectangle, which also avoids a division by zero.
QRectF containRect(const QSizeF& size, const QRectF& area) {
  if (size.isEmpty() || area.isEmpty()) return {};
  const double factor = std::min(area.width() / size.width(), area.height() / size.height());
  const QSizeF scaled = size * factor;
  return QRectF(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

namespace {

void drawErrorIcon(QPainter& painter, const QRectF& area) {
  const double d = std::min({area.width(), area.height(), 32.0});
  const QRectF circle(area.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
  painter.setPen(QPen(AppTheme::current().colors().error, 2));
  // Drawn in by 1, half the pen's width, so that the stroke stays inside the circle's box.
  painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
  painter.drawLine(QPointF(circle.center().x(), circle.top() + d * 0.25),
                   QPointF(circle.center().x(), circle.top() + d * 0.6));
  painter.drawPoint(QPointF(circle.center().x(), circle.top() + d * 0.75));
}

}  // namespace

// ---- FittedImageView ------------------------------------------------------------------------

FittedImageView::FittedImageView(QImage image, std::optional<int> width, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), width_(width) {
  if (width_) setFixedWidth(*width_);
}

void FittedImageView::setImage(QImage image) {
  image_ = std::move(image);
  update();
}

QSize FittedImageView::sizeHint() const {
  if (image_.isNull()) return {100, 100};
  const int w = width_.value_or(std::min(image_.width(), 400));
  // The height keeps the proportions: 800 x 600 without a set width gives 400 x 300. A very flat
  // image of 1000 x 1 would round to 0, so 1 is the least.
  return {w, std::max(1, static_cast<int>(std::lround(w * double(image_.height()) / image_.width())))};
}

void FittedImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(containRect(image_.size(), rect()), image_);
}

// ---- ProgressRing ---------------------------------------------------------------------------

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
  // With 12 degrees a tick, a full turn takes 30 ticks, or 1.2 seconds.
  turn_.setInterval(40);
  connect(&turn_, &QTimer::timeout, this, [this] {
    // Out of sight: stopped until it is painted again.
    if (visibleRegion().isEmpty()) {
      turn_.stop();
      return;
    }
    angle_ = (angle_ + 12) % 360;
    update();
  });
}

void ProgressRing::setFraction(std::optional<double> fraction) {
  // Clamped so that more bytes than the announced total still draw just one full circle.
  if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
  fraction_ = fraction;
  // Only a ring without a fraction turns, and only while shown.
  if (fraction_) {
    turn_.stop();
  } else if (!turn_.isActive() && isVisible()) {
    turn_.start();
  }
  update();
}

void ProgressRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!fraction_ && !turn_.isActive()) turn_.start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  turn_.stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  // Being painted means being in sight again. A ring that was only scrolled away or covered gets
  // no show event, so its stopped timer restarts here.
  if (!fraction_ && !turn_.isActive() && isVisible()) turn_.start();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves room for the pen, which reaches 2 px beyond the arc: a widget of 40 has an arc of 34
  // and an outer edge of 38.
  const double d = std::min(width(), height()) - 6.0;
  if (d <= 0) return;
  const QRectF box(QPointF((width() - d) / 2, (height() - d) / 2), QSizeF(d, d));
  painter.setPen(QPen(AppTheme::current().colors().primary, 4, Qt::SolidLine, Qt::FlatCap));
  if (fraction_) {
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. The start of
    // 90 * 16 is the top, and a negative span runs clockwise: 0.25 gives -1440, a quarter turn.
    painter.drawArc(box, 90 * 16, -static_cast<int>(std::lround(*fraction_ * 360 * 16)));
  } else {
    // Three quarters of a circle; the negated angle makes it turn clockwise as angle_ grows.
    painter.drawArc(box, -angle_ * 16, 270 * 16);
  }
}

// ---- NetworkImageView -----------------------------------------------------------------------

NetworkImageView::NetworkImageView(const QUrl& url, std::optional<int> width,
                                   std::function<QWidget*(QWidget*)> fallback, QWidget* parent, qint64 byteLimit,
                                   QNetworkAccessManager* network)
    : QWidget(parent), url_(url), width_(width), fallback_(std::move(fallback)), byteLimit_(byteLimit) {
  if (width_) setFixedWidth(*width_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ring_ = new ProgressRing(this);
  ring_->setObjectName(QStringLiteral("loadingRing"));
  layout->addWidget(ring_, 0, Qt::AlignCenter);
  // Only plain http is fetched; another scheme, https included, counts as an invalid address.
  if (!url_.isValid() || url_.scheme() != QStringLiteral("http")) {
    // Failing on a later turn, so that whoever made the view can watch it first.
    QTimer::singleShot(0, this, [this] { fail(QStringLiteral("invalid address")); });
    return;
  }
  QNetworkRequest request(url_);
  // Redirects are not followed: a 302 arrives in onFinished as it is and fails there for not being
  // a 2xx status.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  reply_ = storeOrLocated(network).get(request);
  boundReadBuffer(*reply_);
  connect(reply_, &QNetworkReply::readyRead, this, &NetworkImageView::onReadable);
  connect(reply_, &QNetworkReply::downloadProgress, this, &NetworkImageView::onProgress);
  connect(reply_, &QNetworkReply::finished, this, &NetworkImageView::onFinished);
}

NetworkImageView::~NetworkImageView() {
  if (reply_) {
    // Disconnected first, because abort emits finished at once and would call into a view that is
    // being destroyed.
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
}

QSize NetworkImageView::sizeHint() const {
  if (!image_.isNull()) {
    const int w = width_.value_or(std::min(image_.width(), 400));
    return {w, std::max(1, static_cast<int>(std::lround(w * double(image_.height()) / image_.width())))};
  }
  return {width_.value_or(100), 100};
}

void NetworkImageView::onReadable() {
  QNetworkReply* reply = reply_.data();
  // Signals may still come after the view has failed; they find no reply or another state and do
  // nothing.
  if (reply == nullptr || state_ != State::Loading) return;
  if (!readWithin(*reply, body_, byteLimit_)) {
    body_.clear();
    fail(QStringLiteral("the image is larger than ") + QString::number(byteLimit_) + QStringLiteral(" bytes"));
  }
}

void NetworkImageView::onProgress(qint64, qint64 total) {
  if (state_ != State::Loading) return;
  // The total is -1 when the server announces no length; the ring then keeps turning. The share is
  // counted from the bytes kept in body_, not from the signal's own count.
  ring_->setFraction(total > 0 ? std::optional<double>(double(body_.size()) / double(total)) : std::nullopt);
}

void NetworkImageView::onFinished() {
  // What arrived after the last readyRead is capped as well.
  onReadable();
  // Fetched only after onReadable, which may just have passed the limit and let fail clear reply_.
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr || state_ != State::Loading) return;
  reply_.clear();
  // The reply is still emitting the signal that led here, so it is deleted later, not now. With
  // reply_ cleared, a fail below leaves it alone.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status / 100 != 2) {
    body_.clear();
    // A status of 0 means that no HTTP answer came, so the network's own error text is the reason
    // given.
    fail(status != 0 ? QStringLiteral("status ") + QString::number(status) : reply->errorString());
    return;
  }
  const QByteArray body = std::exchange(body_, {});
  QImage image;
  if (!image.loadFromData(body)) {
    fail(QStringLiteral("not an image"));
    return;
  }
  image_ = std::move(image);
  state_ = State::Loaded;
  ring_->hide();
  // sizeHint now follows the picture instead of the placeholder size, and the layout has to ask
  // for it again.
  updateGeometry();
  update();
  emit stateChanged();
}

// The first failure counts: a later call returns before it could replace the reason or build a
// second fallback.
void NetworkImageView::fail(const QString& why) {
  if (state_ == State::Failed) return;
  if (QNetworkReply* reply = reply_.data()) {
    reply_.clear();
    // Cut off before the abort, whose finished signal would otherwise run onFinished from within
    // this method.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  failure_ = why;
  state_ = State::Failed;
  ring_->hide();
  if (fallback_) {
    // The maker may return null; paintEvent then draws the error icon as it does without a maker.
    fallbackView_ = fallback_(this);
    if (fallbackView_) {
      layout()->addWidget(fallbackView_);
      // A child added to a parent that is already visible stays hidden until it is shown.
      fallbackView_->show();
    }
  }
  update();
  emit stateChanged();
}

void NetworkImageView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void NetworkImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (state_ == State::Loaded) {
    painter.drawImage(containRect(image_.size(), rect()), image_);
  } else if (state_ == State::Failed && fallbackView_ == nullptr) {
    drawErrorIcon(painter, rect());
  }
}

// ---- ZoomableImageView ----------------------------------------------------------------------

ZoomableImageView::ZoomableImageView(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::OpenHandCursor);
  // Without this, Qt sends no pinch gestures to event().
  grabGesture(Qt::PinchGesture);
}

void ZoomableImageView::setImage(QImage image) {
  image_ = std::move(image);
  update();
}

void ZoomableImageView::resetView() {
  scale_ = 1.0;
  offset_ = {};
  update();
}

void ZoomableImageView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF fitted = containRect(image_.size(), rect());
  const QPointF centre = QRectF(rect()).center();
  // A point p of the fitted view lands at centre + offset + scale * (p - centre). With the centre
  // at 100, an offset of 10 and a scale of 2, x = 120 is drawn at 150.
  painter.translate(centre + offset_);
  painter.scale(scale_, scale_);
  painter.translate(-centre);
  painter.drawImage(fitted, image_);
}

// The inverse of the mapping in paintEvent: 150 goes back to 120 in the example there. The result
// is in the coordinates of the fitted view, not in pixels of the image.
QPointF ZoomableImageView::imagePointAt(QPointF at) const {
  const QPointF centre = QRectF(rect()).center();
  return centre + (at - centre - offset_) / scale_;
}

void ZoomableImageView::zoomBy(double factor, QPointF at) {
  // Written this way round, the test also turns away a NaN. A trackpad's 1 + value can reach 0 or
  // less.
  if (!(factor > 0)) return;
  const double next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
  if (next == scale_) return;
  // The point under `at` keeps its place: offset' = at - c - (s'/s)(at - c - offset).
  const QPointF centre = QRectF(rect()).center();
  // Uses the ratio after clamping, so the view does not drift once a limit is reached. With the
  // centre at 100, `at` 150 and no offset, going from 1 to 2 gives 50 - 2 * 50 = -50, and the
  // point at 150 is drawn at 100 - 50 + 2 * 50 = 150 again.
  offset_ = at - centre - (next / scale_) * (at - centre - offset_);
  scale_ = next;
  update();
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // A wheel notch is 120 units and zooms by 1.2. Powers let parts of a notch add up: two halves of
  // about 1.095 make one notch, and a step back undoes a step forward while within the limits.
  zoomBy(std::pow(1.2, steps), event->position());
  event->accept();
}

bool ZoomableImageView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // A trackpad pinch: its value is the change of the scale since the last event.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomBy(1.0 + gesture->value(), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
      resetView();
      return true;
    }
  } else if (event->type() == QEvent::Gesture) {
    // A pinch on a touch screen.
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      // A pinch also reports moves and turns of the fingers; only a change of scale zooms.
      // scaleFactor is the change since the last report, as zoomBy expects.
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
      }
      gestures->accept(pinch);
      return true;
    }
  }
  return QWidget::event(event);
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Back to the fitted image. The first click of the pair was a tap and toggled what a tap
  // toggles; this one toggles it back, so a double click changes only the view.
  doublePress_ = true;
  pressAt_.reset();
  resetView();
  emit tapped();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressAt_ = event->position();
  // The drag is reckoned from this offset and the press point, so single moves add no rounding of
  // their own.
  offsetAtPress_ = offset_;
  dragged_ = false;
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) return;
  const QPointF moved = event->position() - *pressAt_;
  // A shaky click stays a tap: a move of (3, 2) has length 5 and is ignored. Once past 6 the drag
  // holds, even when the pointer returns to where it began.
  if (!dragged_ && moved.manhattanLength() < 6) return;
  dragged_ = true;
  offset_ = offsetAtPress_ + moved;
  update();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends press, release, double click, release. This last release only clears the flag, as
  // tapped was already emitted for the double click.
  if (doublePress_ && event->button() == Qt::LeftButton) {
    doublePress_ = false;
    return;
  }
  if (!pressAt_ || event->button() != Qt::LeftButton) return;
  pressAt_.reset();
  if (!dragged_) emit tapped();
}

}  // namespace kv
