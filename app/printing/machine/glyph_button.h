#pragma once
// An icon button drawn from a glyph of the shipped "Material Icons" font, optionally turned and
// in the heavy weight.
#include <QColor>
#include <QToolButton>

#include <optional>

namespace kv {

namespace glyphs {
inline constexpr char32_t kArrowUpward = 0xE5D8;
inline constexpr char32_t kArrowDownward = 0xE5DB;
inline constexpr char32_t kArrowForward = 0xE5C8;
inline constexpr char32_t kArrowBack = 0xE5C4;
inline constexpr char32_t kChevronLeft = 0xE5CB;
inline constexpr char32_t kChevronRight = 0xE5CC;
inline constexpr char32_t kArrowRightAlt = 0xE941;
inline constexpr char32_t kInfo = 0xE88E;
inline constexpr char32_t kHome = 0xE88A;
inline constexpr char32_t kVerticalAlignTop = 0xE25A;
inline constexpr char32_t kVerticalAlignBottom = 0xE258;
inline constexpr char32_t kEdit = 0xE3C9;
inline constexpr char32_t kKeyboardArrowUp = 0xE316;
}  // namespace glyphs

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
