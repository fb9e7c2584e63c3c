#pragma once
// The app icon drawn from its vector image, and AppLogo: the same shape recoloured.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

namespace kv {

inline constexpr const char* kAppIconResource = ":/assets/images/korVane/icon_dark.svg";

// The icon rendered to fit `size` with its proportions kept, centred on a transparent image of
// exactly `size`; a null image when the icon cannot be read.
QImage renderAppIcon(const QSize& size, qreal devicePixelRatio = 1.0);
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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize size_;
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
