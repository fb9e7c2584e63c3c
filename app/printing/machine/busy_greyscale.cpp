/*
 * Dims a child widget while a job is busy by disabling a wrapper around it and installing a
 * graphics effect that repaints the wrapper's content in grey. setBusy switches both together.
 */
#include "printing/machine/busy_greyscale.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

// Works on non-premultiplied ARGB, so the weights apply to the real colours and alpha passes
// through. Pure red gives 0.2126 * 255, rounded to 54.
QImage GreyscaleEffect::greyscale(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      const int l = qBound(0, qRound(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)), 255);
      line[x] = qRgba(l, l, l, qAlpha(p));
    }
  }
  return out;
}

void GreyscaleEffect::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  const QImage grey = greyscale(source.toImage());
  painter->save();
  // The pixmap and its offset are already in device coordinates; keeping the painter's transform
  // would apply it twice.
  painter->setWorldTransform(QTransform());
  painter->setOpacity(painter->opacity() * kOpacity);
  painter->drawImage(offset, grey);
  painter->restore();
}

BusyGreyscale::BusyGreyscale(bool busy, QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  setObjectName(QStringLiteral("busyGreyscale"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  setBusy(busy);
}

void BusyGreyscale::setBusy(bool busy) {
  // Also compares the installed effect, so a state that matches but lacks its effect is applied
  // again.
  if (busy == busy_ && (graphicsEffect() != nullptr) == busy) return;
  busy_ = busy;
  // Disabling the wrapper keeps the child's own enabled state for when the job ends.
  setEnabled(!busy);
  // The widget owns its effect and deletes the old one when it is replaced or cleared.
  setGraphicsEffect(busy ? new GreyscaleEffect(this) : nullptr);
}

}  // namespace kv
