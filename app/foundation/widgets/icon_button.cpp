#include "foundation/widgets/icon_button.h"

#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"

namespace kv {

IconButton::IconButton(char32_t glyph, const QString& objectName, const QString& toolTip, QWidget* parent,
                       IconButtonOptions options)
    : QToolButton(parent), glyph_(glyph) {
  setObjectName(objectName);
  setAutoRaise(true);
  const QColor color = options.color.isValid() ? options.color : AppTheme::current().colors().onSurface;
  setIcon(glyphIcon(options.family, glyph, options.pixelSize, {color, {}, {}}, options.mirrored));
  setIconSize(QSize(options.pixelSize, options.pixelSize));
  setToolTip(toolTip);
  setAccessibleName(toolTip);
}

}  // namespace kv
