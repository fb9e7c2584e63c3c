#pragma once
// The app icon drawn from its vector image, and AppLogo: the same shape recoloured.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

namespace kv {

inline constexpr const char* kAppIconResource = ":/assets/images/korVane/icon_dark.svg";
// The same shape in a light colour, for dark fills: the dark form vanishes on them.
inline constexpr const char* kAppIconLightResource = ":/assets/images/korVane/icon_light.svg";

// The form of the icon that stands out from `behind`: the dark one on light fills, the light one on dark.
const char* appIconResourceFor(const QColor& behind);

// The icon rendered to fit `size` with its proportions kept, centred on a transparent image of
// exactly `size`; a null image when the icon cannot be read. `behind` is the fill it is drawn on
// (invalid: the current theme's surface) and picks its form.
QImage renderAppIcon(const QSize& size, qreal devicePixelRatio = 1.0, const QColor& behind = QColor());
// The icon's shape in `color`: the colour painted over the image's opaque parts only.
QImage recolouredAppIcon(const QSize& size, const QColor& color, qreal devicePixelRatio = 1.0);

// AppLogo's colour: the theme's background colour at 95 %, for pieces that paint the logo themselves.
QColor appLogoColor();

// The app icon picture at a fixed size (the top bar uses 40 x 40, the about dialog 80 x 80).
class AppIconPicture : public QWidget {
  Q_OBJECT
 public:
  explicit AppIconPicture(const QSize& size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return size_; }
  // The fill the picture sits on when it is not the theme's surface (the top bar's dark strip).
  void setBehind(const QColor& behind);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize size_;
  QColor behind_;
};

// Fills its box, 8 in from each edge, with the icon in the theme's background colour at 95 %.
class AppLogo : public QWidget {
  Q_OBJECT
 public:
  explicit AppLogo(QWidget* parent = nullptr);
  QColor logoColor() const;
  QRect logoRect() const;
  QSize sizeHint() const override { return {96, 96}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
