#include "foundation/widgets/glyph_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include "foundation/theme.h"

namespace kv {

namespace {

QPixmap draw(const QString& family, char32_t glyph, int pixelSize, const QColor& color, bool mirrored) {
  constexpr qreal kScale = 2;  // sharp on high-density screens too
  QPixmap pixmap(QSize(pixelSize, pixelSize) * kScale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(family);
  font.setPixelSize(static_cast<int>(pixelSize * kScale));
  p.setFont(font);
  p.setPen(color);
  if (mirrored) {
    p.translate(pixmap.width(), 0);
    p.scale(-1, 1);
  }
  p.drawText(QRect(QPoint(0, 0), pixmap.size()), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
  p.end();
  pixmap.setDevicePixelRatio(kScale);
  return pixmap;
}

}  // namespace

QIcon glyphIcon(const QString& family, char32_t glyph, int pixelSize, const GlyphColors& colors, bool mirrored) {
  QIcon icon;
  icon.addPixmap(draw(family, glyph, pixelSize, colors.normal, mirrored), QIcon::Normal, QIcon::Off);
  icon.addPixmap(draw(family, glyph, pixelSize, colors.normal, mirrored), QIcon::Active, QIcon::Off);
  const QColor checked = colors.checked.isValid() ? colors.checked : colors.normal;
  icon.addPixmap(draw(family, glyph, pixelSize, checked, mirrored), QIcon::Normal, QIcon::On);
  icon.addPixmap(draw(family, glyph, pixelSize, checked, mirrored), QIcon::Active, QIcon::On);
  QColor disabled = colors.disabled;
  if (!disabled.isValid()) {
    disabled = colors.normal;
    disabled.setAlphaF(0.38);
  }
  icon.addPixmap(draw(family, glyph, pixelSize, disabled, mirrored), QIcon::Disabled, QIcon::Off);
  icon.addPixmap(draw(family, glyph, pixelSize, disabled, mirrored), QIcon::Disabled, QIcon::On);
  return icon;
}

bool isRightToLeft(const QWidget* widget) {
  return widget ? widget->layoutDirection() == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

void setExpanderArrow(QToolButton* button, bool open) {
  constexpr char32_t kArrowRight = 0xE5DF;
  constexpr char32_t kArrowDropDown = 0xE5C5;
  button->setArrowType(Qt::NoArrow);
  button->setIcon(glyphIcon(QString::fromLatin1(kIconsFontFamily), open ? kArrowDropDown : kArrowRight,
                            button->iconSize().height(), {AppTheme::current().colors().onSurface, {}, {}},
                            !open && isRightToLeft(button)));
}

}  // namespace kv
