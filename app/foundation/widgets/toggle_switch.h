#pragma once
// An on/off switch: a checkable button drawn as a track with a sliding thumb.
#include <QAbstractButton>

namespace kv {

class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(52, 32) + QSize(2 * kFocusMargin, 2 * kFocusMargin); }
  // The track as drawn: the margin around it holds the focus ring, apart from the track so that
  // it reads on the surface whatever the track's colour.
  QRect trackRect() const { return rect().adjusted(kFocusMargin, kFocusMargin, -kFocusMargin, -kFocusMargin); }
  static constexpr int kFocusMargin = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace kv
