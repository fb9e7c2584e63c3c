/*
 * Makes a flat tool button from a font glyph or from a ready picture; both constructors share the
 * naming, and setGlyph redraws the icon.
 */
#include "foundation/widgets/icon_button.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"

namespace kv {

IconButton::IconButton(char32_t glyph, const QString& objectName, const QString& toolTip, QWidget* parent,
                       IconButtonOptions options)
    : QToolButton(parent), options_(options) {
  name(objectName, toolTip);
  setGlyph(glyph);
}

IconButton::IconButton(const QIcon& picture, const QString& objectName, const QString& toolTip, QWidget* parent,
                       int pixelSize)
    : QToolButton(parent) {
  // Kept so that a later setGlyph on a picture button draws at the same size.
  options_.pixelSize = pixelSize;
  name(objectName, toolTip);
  setIcon(picture);
  setIconSize(QSize(pixelSize, pixelSize));
}

void IconButton::setGlyph(char32_t glyph) {
  // Setting the same glyph again costs nothing. The test of the icon lets a first call with 0
  // through, since glyph_ starts at 0.
  if (glyph == glyph_ && !icon().isNull()) return;
  glyph_ = glyph;
  const QColor color = options_.color.isValid() ? options_.color : AppTheme::current().colors().onSurface;
  setIcon(glyphIcon(options_.family, glyph, options_.pixelSize, {color, {}, {}}, options_.mirrored));
  setIconSize(QSize(options_.pixelSize, options_.pixelSize));
}

void IconButton::name(const QString& objectName, const QString& toolTip) {
  setObjectName(objectName);
  setAutoRaise(true);
  setToolTip(toolTip);
  setAccessibleName(toolTip);
}

}  // namespace kv
