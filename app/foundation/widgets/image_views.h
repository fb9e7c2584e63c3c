#pragma once
// Image views shared by the screens: a fitted image, an image loaded over HTTP with its loading
// ring and failure view, and a zoomable, pannable image that reports taps.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kv {

// The image scaled to fit inside the view (contain), smoothly; nothing when it is null.
class FittedImageView : public QWidget {
  Q_OBJECT
 public:
  explicit FittedImageView(QImage image = {}, std::optional<int> width = std::nullopt, QWidget* parent = nullptr);
  const QImage& image() const { return image_; }
  void setImage(QImage image);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  std::optional<int> width_;
};

// Draws the contain-fitted rectangle of an image of `size` in `area`.
QRectF containRect(const QSizeF& size, const QRectF& area);

// A circular progress ring of stroke width 4: the fraction when known, else a turning arc.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(QWidget* parent = nullptr);
  std::optional<double> fraction() const { return fraction_; }
  void setFraction(std::optional<double> fraction);
  QSize sizeHint() const override { return {40, 40}; }
  // Whether its arc is turning (only while shown, in sight and without a fraction).
  bool isTurning() const { return turn_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A hidden ring does not turn: nothing is shown, so nothing needs redrawing.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<double> fraction_;
  QTimer turn_;
  int angle_ = 0;
};

// An image loaded from an address. While it loads a ring shows the fraction of the expected
// bytes (turning when the peer sends no length); when it fails, the fallback view or an error
// icon. The body is read as it arrives; one larger than the limit is refused as it passes it
// ("the image is larger than N bytes") and the request aborted, as it is when the view goes.
// It asks through `network`, or the registered network access when null.
class NetworkImageView : public QWidget {
  Q_OBJECT
 public:
  enum class State { Loading, Loaded, Failed };
  static constexpr qint64 kDefaultByteLimit = 32ll << 20;

  NetworkImageView(const QUrl& url, std::optional<int> width, std::function<QWidget*(QWidget*)> fallback,
                   QWidget* parent = nullptr, qint64 byteLimit = kDefaultByteLimit,
                   QNetworkAccessManager* network = nullptr);
  ~NetworkImageView() override;

  State state() const { return state_; }
  const QUrl& url() const { return url_; }
  const QImage& image() const { return image_; }
  // Null unless it failed with a fallback.
  QWidget* fallbackView() const { return fallbackView_; }
  ProgressRing* ring() const { return ring_; }
  QString failure() const { return failure_; }
  QSize sizeHint() const override;

 signals:
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onReadable();
  void onProgress(qint64 received, qint64 total);
  void onFinished();
  void fail(const QString& why);

  QUrl url_;
  std::optional<int> width_;
  std::function<QWidget*(QWidget*)> fallback_;
  qint64 byteLimit_;
  State state_ = State::Loading;
  QPointer<QNetworkReply> reply_;
  QByteArray body_;  // as received, never more than the limit
  QImage image_;
  QString failure_;
  ProgressRing* ring_ = nullptr;
  QWidget* fallbackView_ = nullptr;
};

// An image that can be zoomed with the wheel or a pinch around the pointer (down to 0.1) and
// panned by dragging; a double click fits it again. A press and release without a drag is a tap.
class ZoomableImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMinScale = 0.1;
  static constexpr double kMaxScale = 10.0;

  explicit ZoomableImageView(QWidget* parent = nullptr);
  void setImage(QImage image);
  const QImage& image() const { return image_; }
  double scale() const { return scale_; }
  QPointF offset() const { return offset_; }
  void resetView();
  // Multiplies the scale by `factor` (kept within the limits) so that the image point under
  // `at` (view coordinates) stays where it is.
  void zoomBy(double factor, QPointF at);
  // Where the image point under view point `at` is drawn after the current transform.
  QPointF imagePointAt(QPointF at) const;

 signals:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QImage image_;
  double scale_ = 1.0;
  QPointF offset_;
  std::optional<QPointF> pressAt_;
  QPointF offsetAtPress_;
  bool dragged_ = false;
  // The press of a double click: its release is no tap.
  bool doublePress_ = false;
};

}  // namespace kv
