/*
 * Maps a fraction onto whole steps of a QProgressBar and exposes shape and tone as properties for
 * the style sheet; a range of 0 to 0 stands for busy.
 */
#include "foundation/widgets/progress_bar.h"

#include <QStyle>

#include <algorithm>
#include <cmath>

namespace kv {

ProgressBar::ProgressBar(QWidget* parent, Shape shape) : QProgressBar(parent), shape_(shape) {
  setRange(0, kSteps);
  setTextVisible(false);
  setProperty("shape", shape == Shape::strip ? QStringLiteral("strip") : QStringLiteral("bar"));
  setProperty("tone", QStringLiteral("primary"));
  if (shape == Shape::bar) setFixedHeight(kBarHeight);
}

void ProgressBar::setFraction(double fraction) {
  // Leaves the busy state first, since a value needs a real range.
  if (maximum() == 0) setRange(0, kSteps);
  // Clamping lets a NaN through, and rounding it has no defined result. A fraction of 0.375
  // becomes step 375.
  if (std::isnan(fraction)) fraction = 0;
  setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kSteps)));
}

void ProgressBar::setTone(Tone tone) {
  if (tone == tone_) return;
  tone_ = tone;
  setProperty("tone", tone == Tone::upload ? QStringLiteral("upload") : QStringLiteral("primary"));
  // A property the style sheet reads takes effect once the widget is polished again.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void ProgressBar::setBusy() { setRange(0, 0); }

}  // namespace kv
