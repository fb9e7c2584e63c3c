#pragma once
// The kit's flat icon button: one glyph of an icon font as its icon, in the text colour of the
// surface it stands on unless told otherwise, faded while disabled; its tooltip is also its
// accessible name.
#include "foundation/widgets/glyphs.h"

#include <QColor>
#include <QIcon>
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
  // A picture instead of a glyph, in its own colours, drawn `pixelSize` square.
  IconButton(const QIcon& picture, const QString& objectName, const QString& toolTip, QWidget* parent, int pixelSize);
  // 0 for a picture.
  char32_t glyph() const { return glyph_; }
  // Another glyph in the same family, size and colour: a toggle's other state.
  void setGlyph(char32_t glyph);

 private:
  void name(const QString& objectName, const QString& toolTip);

  char32_t glyph_ = 0;
  IconButtonOptions options_;
};

}  // namespace kv
