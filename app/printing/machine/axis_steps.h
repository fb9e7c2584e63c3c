#pragma once
// Step buttons and the step panels of the manual axis control: fixed relative moves of the
// carriage (x) and the vertical axis (y), and the steer steps.
#include "controls/printer_stores.h"
#include "printing/machine/axis.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QBoxLayout;
class QDialog;

namespace kv {

class ContinuousAxisSlider;
class GlyphButton;
class PrinterConnectionGate;

// Sends the message when there is one; nothing for none.
void sendIfAny(PrinterModel* printer, const std::optional<k5::DeviceMessage>& message);

// A horizontal layout for `owner` whose items stand left to right in right-to-left locales too
// (the box is mirrored back), while the texts inside keep their own direction. Motion controls
// keep the machine's physical sides. Decided when it is made.
QBoxLayout* physicalRow(const QWidget* owner);

// A vertical strip: "+0.5mm" (above 270 px of height), "+0.1mm" (above 170), the continuous
// slider turned upright, "-0.1mm", "-0.5mm". For y the slider refuses downward values while no
// upper limit is known and says why in one dialog at a time.
class AxisStepPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLargeStepsAbove = 270;
  static constexpr int kSmallStepsAbove = 170;

  AxisStepPanel(Axis axis, PrinterStores stores = {}, QWidget* parent = nullptr);

  Axis axis() const { return axis_; }
  ContinuousAxisSlider* slider() const { return slider_; }
  // The step buttons top to bottom (+0.5, +0.1, -0.1, -0.5), each inside its gate.
  const std::vector<GlyphButton*>& buttons() const { return buttons_; }
  std::vector<GlyphButton*> visibleButtons() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool canMoveVertically(double proposed);
  void applyHeight();

  Axis axis_;
  PrinterStores stores_;
  ContinuousAxisSlider* slider_ = nullptr;
  std::vector<GlyphButton*> buttons_;
  std::vector<PrinterConnectionGate*> gates_;
  QPointer<QDialog> refusal_;
};

// A centred row of four step buttons with their labels as tooltips: x -0.5, -0.1, +0.1, +0.5;
// y +0.5, +0.1, -0.1, -0.5.
class StepButtons : public QWidget {
  Q_OBJECT
 public:
  StepButtons(Axis axis, PrinterStores stores = {}, QWidget* parent = nullptr);
  const std::vector<GlyphButton*>& buttons() const { return buttons_; }

 private:
  std::vector<GlyphButton*> buttons_;
};

// -100, -10, +10, +100 steer steps.
class SteerStepButtons : public QWidget {
  Q_OBJECT
 public:
  explicit SteerStepButtons(PrinterStores stores = {}, QWidget* parent = nullptr);
  const std::vector<GlyphButton*>& buttons() const { return buttons_; }

 private:
  std::vector<GlyphButton*> buttons_;
};

}  // namespace kv
