#pragma once
// An icon button drawn from a glyph of the icons font (kIconsFontFamily), optionally turned and
// in the heavy weight.
#include <QColor>
#include <QToolButton>

#include "foundation/widgets/glyphs.h"

#include <optional>

namespace kv {

class GlyphButton : public QToolButton {
  Q_OBJECT
 public:
  // rotation in degrees, clockwise.
  GlyphButton(char32_t glyph, qreal rotation = 0, bool heavy = false, int size = 40, QWidget* parent = nullptr);

  char32_t glyph() const { return glyph_; }
  qreal rotation() const { return rotation_; }
  void setRotation(qreal rotation) {
    rotation_ = rotation;
    update();
  }
  bool heavy() const { return heavy_; }
  // None: the palette's button text colour.
  void setGlyphColor(std::optional<QColor> color);
  QColor glyphColor() const;
  QSize sizeHint() const override { return {size_, size_}; }
  // The glyph's height; 60 % of the button unless set.
  int glyphPixelSize() const { return glyphPixels_ > 0 ? glyphPixels_ : size_ * 6 / 10; }
  void setGlyphPixelSize(int pixels) {
    glyphPixels_ = pixels;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t glyph_;
  qreal rotation_;
  bool heavy_;
  int size_;
  int glyphPixels_ = 0;
  std::optional<QColor> color_;
};

}  // namespace kv
