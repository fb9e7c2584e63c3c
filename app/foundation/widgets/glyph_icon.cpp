/*
 * Renders glyphs of icon fonts into pixmaps and gathers these into icons with a picture for each
 * mode and state. The colours are baked in when an icon is made, so it has to be built again to
 * take on other ones.
 */
#include "foundation/widgets/glyph_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>

#include "foundation/theme.h"

namespace kv {

namespace {

QPixmap draw(const char* family, char32_t glyph, int pixelSize, const QColor& color, bool mirrored) {
  constexpr qreal kScale = 2;  // sharp on high-density screens too
  QPixmap pixmap(QSize(pixelSize, pixelSize) * kScale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(glyphFont(family, static_cast<int>(pixelSize * kScale)));
  p.setPen(color);
  if (mirrored) {
    // Maps x to width - x: in a pixmap 48 wide, column 10 lands on 38. The scale alone would send
    // the glyph to negative x, outside the pixmap.
    p.translate(pixmap.width(), 0);
    p.scale(-1, 1);
  }
  p.drawText(QRect(QPoint(0, 0), pixmap.size()), Qt::AlignCenter, glyphText(glyph));
  p.end();
  // Set after painting, so that the drawing above counts raw pixels: a 24 px icon is drawn at 48
  // and then shown at 24.
  pixmap.setDevicePixelRatio(kScale);
  return pixmap;
}

}  // namespace

QFont glyphFont(const char* family, int pixelSize) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixelSize);
  return font;
}

// A code point above 0xFFFF becomes a surrogate pair here, so the text may be two units long.
QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

QToolButton* glyphToolButton(char32_t glyph, const QString& objectName, const QString& toolTip, QWidget* parent,
                             int pixelSize) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setToolTip(toolTip);
  button->setFont(glyphFont(kIconsFontFamily, pixelSize));
  button->setText(glyphText(glyph));
  button->setAutoRaise(true);
  return button;
}

QIcon glyphIcon(const char* family, char32_t glyph, int pixelSize, const GlyphColors& colors, bool mirrored) {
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
  // With pictures of its own for the disabled mode, the icon is not greyed by Qt's style.
  icon.addPixmap(draw(family, glyph, pixelSize, disabled, mirrored), QIcon::Disabled, QIcon::Off);
  icon.addPixmap(draw(family, glyph, pixelSize, disabled, mirrored), QIcon::Disabled, QIcon::On);
  return icon;
}

bool isRightToLeft(const QWidget* widget) {
  return widget ? widget->layoutDirection() == Qt::RightToLeft : QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

void setExpanderArrow(QToolButton* button, bool open) {
  button->setArrowType(Qt::NoArrow);
  // Only the closed triangle points sideways, so only it is mirrored. The layout direction is read
  // now; a later change of it needs another call.
  button->setIcon(glyphIcon(kIconsFontFamily, open ? glyph::arrowDropDown : glyph::arrowRight,
                            button->iconSize().height(), {AppTheme::current().colors().onSurface, {}, {}},
                            !open && isRightToLeft(button)));
}

}  // namespace kv
