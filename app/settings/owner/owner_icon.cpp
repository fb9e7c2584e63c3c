#include "settings/owner/owner_icon.h"

#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "printer/printer_model.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace kv {

namespace {

QPixmap decodeIcon(const QString& base64) {
  const auto bytes = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) return {};
  QBuffer buffer;
  buffer.setData(*bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return QPixmap::fromImage(reader.read());
}

}  // namespace

OwnerIcon::OwnerIcon(QWidget* parent, OwnerIconStores stores)
    : QWidget(parent), printer_(storeOrLocated(stores.printer)), settings_(storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("ownerIcon"));
  connectCoalesced(&printer_, &PrinterModel::changed, this, [this] { rebuild(); });
  connect(&settings_, &AppSettings::changed, this, &OwnerIcon::rebuild);
  rebuild();
}

std::optional<QString> OwnerIcon::printerOwnerId(const PrinterModel& printer) {
  const auto& info = printer.deviceInformation();
  if (!info || info->hardwareversion().empty()) return std::nullopt;
  return QString::fromStdString(info->hardwareversion());
}

QSize OwnerIcon::sizeHint() const { return showsImage() ? QSize(kBox, kBox) : QSize(0, 0); }

void OwnerIcon::rebuild() {
  const auto printerId = printerOwnerId(printer_);
  const auto& storedId = settings_.customerID();
  const auto& icon = settings_.ownerIcon();
  QPixmap shown;
  if (!printerId && !storedId) {
    // No owner known: nothing to show.
  } else if (icon && (!printerId || printerId == storedId)) {
    // The cached icon, while it is the connected owner's or no printer tells.
    if (*icon != shownIcon_ || pixmap_.isNull()) {
      shown = decodeIcon(*icon);
    } else {
      shown = pixmap_;
    }
  } else if (printerId && printerId != storedId) {
    // Another owner: store the id, which fetches its icon; the settings' change rebuilds.
    settings_.setCustomerId(*printerId);
    return;
  }
  // The stored owner without a cached icon: nothing.
  shownIcon_ = icon.value_or(QString());
  pixmap_ = shown;
  setFixedSize(sizeHint());
  update();
}

void OwnerIcon::paintEvent(QPaintEvent*) {
  if (pixmap_.isNull()) return;
  QPainter painter(this);
  // Low filter quality, as small icons look sharper unsmoothed; centred, never tiled.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QSize fitted = pixmap_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.drawPixmap(target, pixmap_);
}

}  // namespace kv
