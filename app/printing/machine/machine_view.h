#pragma once
// The printer and the wall in side view, live from the printer's reported positions: the machine
// at its wall distance, the head at its height, the limit lines and texts, the beams of the
// automatic wall-distance control, the maximum image height beside it, and the limit and start
// position buttons on it. Every part moves to its place from machineGeometry().
#include "controls/printer_stores.h"
#include "printing/machine/machine_geometry.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <utility>

class QFrame;
class QLabel;
class QPainter;

namespace kv {

class BusyGreyscale;
class GlyphButton;
class InfoButton;
class LowerLimitButton;
class UpperLimitButton;

class MachineView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 8;
  static constexpr int kStripWidth = 24;
  static constexpr int kCompactBelow = 650;
  static constexpr int kAnimationMs = 200;
  static constexpr int kResizedAnimationMs = 50;

  explicit MachineView(PrinterStores stores = {}, QWidget* parent = nullptr);

  MachineInputs inputs() const;
  // Where every part is going (the last build), in drawing coordinates.
  const MachineGeometry& geometry() const { return target_; }
  // Where the parts are drawn now.
  MachineGeometry shownGeometry() const;
  QRect drawingRect() const;
  int animationMs() const { return animationMs_; }
  bool animating() const { return animation_->state() == QAbstractAnimation::Running; }
  QString maxImageHeightText() const;
  QColor maxImageHeightColor() const;
  QString upperTextLine() const;
  QString lowerTextLine() const;

  BusyGreyscale* upperLimitBox() const { return upperBox_; }
  BusyGreyscale* lowerLimitBox() const { return lowerBox_; }
  UpperLimitButton* upperLimitButton() const { return upper_; }
  LowerLimitButton* lowerLimitButton() const { return lower_; }
  GlyphButton* startPositionButton() const { return start_; }
  QLabel* notToScaleTag() const { return tag_; }
  QFrame* notice() const { return notice_; }
  InfoButton* noticeInfo() const { return noticeInfo_; }

  QSize minimumSizeHint() const override { return {160, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void build(bool animate);
  void placeChildren();
  void pressStartPosition();
  QString limitLine(const std::optional<LimitTexts>& texts) const;
  // The distance text (empty when not shown) and the height text of one limit.
  std::pair<QString, QString> limitParts(const LimitTexts& texts) const;
  const QImage& watermark(const QSize& size) const;
  // The painting steps, bottom layer first.
  void paintHeightStrip(QPainter& p, const QRectF& frame) const;
  void paintMachine(QPainter& p, const MachineGeometry& g, const QRect& d) const;
  void paintFrameGroup(QPainter& p, const MachineGeometry& g) const;
  void paintHeadTexts(QPainter& p, const MachineGeometry& g) const;
  void paintLimits(QPainter& p, const MachineGeometry& g, const QRect& d) const;
  QString length(std::int64_t micrometres, bool precise) const;

  PrinterStores stores_;
  QPointer<PrinterModel> printer_;
  MachineGeometry from_;
  MachineGeometry target_;
  bool built_ = false;
  std::int64_t previousM_ = 0;
  int animationMs_ = kAnimationMs;
  QVariantAnimation* animation_;
  double t_ = 1.0;
  mutable QImage watermark_;
  mutable QSize watermarkSize_;
  mutable QColor watermarkColor_;

  BusyGreyscale* upperBox_;
  BusyGreyscale* lowerBox_;
  UpperLimitButton* upper_;
  LowerLimitButton* lower_;
  GlyphButton* start_;
  QLabel* tag_;
  QFrame* notice_;
  QLabel* noticeText_;
  InfoButton* noticeInfo_;
};

}  // namespace kv
