/*
 * Renders the app icon from SVG into images sized for the screen's pixel ratio and paints them in
 * two widgets. renderAppIcon picks the dark or light form by contrast with the fill behind it, and
 * recolouredAppIcon tints that result for AppLogo. Each paint renders anew, so a changed theme,
 * size or pixel ratio shows at the next repaint; only the parsed SVGs are kept.
 */
#include "foundation/widgets/app_icon.h"

#include "foundation/theme.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kv {

namespace {
constexpr int kLogoInset = 8;

QSvgRenderer& iconRenderer(const char* resource) {
  // Function-local statics, so both files are loaded once, on the first call, and reused by every
  // later rendering.
  static QSvgRenderer dark{QString::fromLatin1(kAppIconResource)};
  static QSvgRenderer light{QString::fromLatin1(kAppIconLightResource)};
  // Compares addresses, not characters, so callers must pass one of the two constants and not a
  // copy of its text.
  return resource == kAppIconLightResource ? light : dark;
}
}  // namespace

const char* appIconResourceFor(const QColor& behind) {
  const QColor fill = behind.isValid() ? behind : AppTheme::current().colors().surface;
  // The icon's two colours; whichever stands out more from the fill.
  const QColor dark(0x32, 0x3E, 0x48), light(0xEE, 0xF1, 0xF3);
  return contrastRatio(light, fill) > contrastRatio(dark, fill) ? kAppIconLightResource : kAppIconResource;
}

QImage renderAppIcon(const QSize& size, qreal devicePixelRatio, const QColor& behind) {
  QSvgRenderer& renderer = iconRenderer(appIconResourceFor(behind));
  if (!renderer.isValid() || size.isEmpty()) return {};
  // The image is allocated in device pixels: 40 x 40 at ratio 2 becomes 80 x 80.
  const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
  if (pixels.isEmpty()) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSizeF fitted = QSizeF(renderer.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
  const QRectF target((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(QRect(QPoint(0, 0), pixels));
  renderer.render(&p, target);
  p.end();
  // Set only after painting, since the target rectangle above is in device pixels and an earlier
  // ratio would scale it a second time.
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
}

QImage recolouredAppIcon(const QSize& size, const QColor& color, qreal devicePixelRatio) {
  QImage image = renderAppIcon(size, devicePixelRatio);
  if (image.isNull()) return image;
  QPainter p(&image);
  // SourceIn keeps the image's own alpha and replaces its colour, so smooth edges survive and
  // transparent parts stay empty.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRect(QPoint(0, 0), image.size()), color);
  return image;
}

AppIconPicture::AppIconPicture(const QSize& size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size);
}

void AppIconPicture::setBehind(const QColor& behind) {
  behind_ = behind;
  update();
}

void AppIconPicture::paintEvent(QPaintEvent*) {
  const QImage image = renderAppIcon(size(), devicePixelRatioF(), behind_);
  if (image.isNull()) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), image);
}

AppLogo::AppLogo(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

QColor appLogoColor() {
  QColor color = AppTheme::current().colors().background;
  color.setAlphaF(0.95f);
  return color;
}

QColor AppLogo::logoColor() const { return appLogoColor(); }

QRect AppLogo::logoRect() const { return rect().adjusted(kLogoInset, kLogoInset, -kLogoInset, -kLogoInset); }

void AppLogo::paintEvent(QPaintEvent*) {
  const QRect box = logoRect();
  // A widget 16 or less in either direction has nothing left after the insets.
  if (box.isEmpty()) return;
  const QImage image = recolouredAppIcon(box.size(), logoColor(), devicePixelRatioF());
  if (image.isNull()) return;
  QPainter p(this);
  p.drawImage(box.topLeft(), image);
}

}  // namespace kv
