#pragma once
// The one progress bar of every screen: a framed bar with rounded corners, or a thin strip
// along an edge. Its look comes from the theme's style sheet, by class and the properties below.
#include <QProgressBar>

namespace kv {

class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  enum class Shape { bar, strip };
  // The fill: the theme's primary colour, or the blue of an upload.
  enum class Tone { primary, upload };

  explicit ProgressBar(QWidget* parent = nullptr, Shape shape = Shape::bar);

  // A fraction of 0..1 (clamped; not a number: empty).
  void setFraction(double fraction);
  void setTone(Tone tone);
  Tone tone() const { return tone_; }
  Shape shape() const { return shape_; }
  // Busy, with no amount to show.
  void setBusy();

  static constexpr int kSteps = 1000;
  // The framed bar's height; a strip takes the height its screen gives it.
  static constexpr int kBarHeight = 22;

 private:
  Shape shape_;
  Tone tone_ = Tone::primary;
};

}  // namespace kv
