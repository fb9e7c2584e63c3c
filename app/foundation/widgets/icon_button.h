#pragma once
// The kit's flat icon button: one glyph of an icon font as its icon, in the text colour of the
// surface it stands on unless told otherwise, faded while disabled; its tooltip is also its
// accessible name.
#include "foundation/widgets/glyphs.h"

#include <QColor>
#include <QToolButton>

namespace kv {

struct IconButtonOptions {
  const char* family = kIconsFontFamily;
  int pixelSize = 24;
  QColor color = {};      // invalid: the theme's on-surface colour
  bool mirrored = false;  // for a glyph that points the way the line reads
};

class IconButton : public QToolButton {
  Q_OBJECT
 public:
  IconButton(char32_t glyph, const QString& objectName, const QString& toolTip, QWidget* parent,
             IconButtonOptions options = {});
  char32_t glyph() const { return glyph_; }

 private:
  char32_t glyph_;
};

}  // namespace kv
