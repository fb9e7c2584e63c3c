#pragma once
// Icons drawn from a glyph of an icon font, in the theme's colours, so that icons follow the
// colour scheme like text does.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include "foundation/widgets/glyphs.h"

class QToolButton;
class QWidget;

namespace kv {

struct GlyphColors {
  QColor normal;
  QColor checked;   // invalid: as normal
  QColor disabled;  // invalid: normal at 38 % opacity
};

// `mirrored` flips the drawing horizontally: for direction-bearing glyphs (back, forward,
// chevrons) in a right-to-left layout. Icons of machine directions are never mirrored.
QIcon glyphIcon(const char* family, char32_t glyph, int pixelSize, const GlyphColors& colors, bool mirrored = false);

// An icon font (kIconsFontFamily, kSymbolsFontFamily) `pixelSize` high, for a glyph drawn as text.
QFont glyphFont(const char* family, int pixelSize);
// One glyph as a text.
QString glyphText(char32_t glyph);

// A flat tool button whose text is one glyph of the icons font, `pixelSize` high: the glyph takes
// the button's text colour, hover and focus like any text button.
QToolButton* glyphToolButton(char32_t glyph, const QString& objectName, const QString& toolTip, QWidget* parent,
                             int pixelSize = 24);

// Whether `widget` (or the application, without one) lays out right to left.
bool isRightToLeft(const QWidget* widget);

// An expander's triangle as the button's icon: down when open, else pointing the way the line
// reads. Qt's own arrow of a tool button is not mirrored and lies over a right-to-left text.
void setExpanderArrow(QToolButton* button, bool open);

}  // namespace kv
