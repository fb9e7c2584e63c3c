/*
 * Paints a tool button in two steps: the style draws the button from an option stripped of text
 * and icon, then the glyph is drawn over it, turned about the button's centre. The setters store a
 * value and ask for a repaint.
 */
#include "printing/machine/glyph_button.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace kv {

GlyphButton::GlyphButton(char32_t glyph, qreal rotation, bool heavy, int size, QWidget* parent)
    : QToolButton(parent), glyph_(glyph), rotation_(rotation), heavy_(heavy), size_(size) {
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(size, size);
}

void GlyphButton::setGlyphColor(std::optional<QColor> color) {
  color_ = color;
  update();
}

QColor GlyphButton::glyphColor() const {
  // Disabled wins over a colour set by setGlyphColor(): such a button shows the theme's colour at
  // 38 % opacity.
  if (!isEnabled()) {
    QColor c = AppTheme::current().colors().onSurface;
    c.setAlphaF(0.38);
    return c;
  }
  return color_.value_or(AppTheme::current().colors().onSurface);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  p.drawComplexControl(QStyle::CC_ToolButton, option);
  QFont font = glyphFont(kIconsFontFamily, glyphPixelSize());
  if (heavy_) font.setWeight(QFont::Black);
  p.setFont(font);
  p.setPen(glyphColor());
  p.setRenderHint(QPainter::Antialiasing);
  // With the origin in the middle, the turn keeps the glyph centred; the box is laid about that
  // origin.
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(rotation_);
  const QString text = glyphText(glyph_);
  const QRectF box(-width() / 2.0, -height() / 2.0, width(), height());
  p.drawText(box, Qt::AlignCenter, text);
  if (heavy_) {
    // The icon font has one weight: a second pass a hair aside draws it heavier.
    p.drawText(box.translated(0.6, 0), Qt::AlignCenter, text);
  }
}

}  // namespace kv
