#pragma once
// The three controls that change a printer setting at once instead of through the pending edits:
// the print start position dialog, the wheel-diameter adjuster and the UV intensity slider.
#include "controls/printer_stores.h"
#include "settings/editor/settings_values.h"

#include <QDialog>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kv {

// Switches the start position to the other one; with "save as default" (firmware 2.1.19 and
// newer) after a second confirmation also as the saved default.
class PrintStartPositionSetting : public QDialog {
  Q_OBJECT
 public:
  PrintStartPositionSetting(k5::settings::PrintStartPosition current, PrinterStores stores = {},
                            QWidget* parent = nullptr);
  // BOTTOM_LEFT becomes TOP_LEFT; every other value becomes BOTTOM_LEFT.
  static k5::settings::PrintStartPosition target(k5::settings::PrintStartPosition current);

  QCheckBox* saveAsDefault() const { return saveAsDefault_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void refresh();
  void confirm();

  k5::settings::PrintStartPosition target_;
  PrinterStores stores_;
  QCheckBox* saveAsDefault_;
  QPushButton* confirm_;
  QPushButton* cancel_;
  QPointer<QDialog> question_;
};

// The adjuster's number for a raw diameter: round((148060 - raw) / 100).
std::int64_t wheelDiameterSteps(std::int64_t raw);
// The raw diameter a step count sends; none outside the unsigned 32-bit range.
std::optional<std::int64_t> wheelDiameterForSteps(std::int64_t steps);

// Two image buttons around the printer's wheel-diameter offset. It stays disabled until the
// printer has reported a wheel diameter; its own step count starts from that report and then
// changes only by its buttons.
class WheelDiameterAdjuster : public QWidget {
  Q_OBJECT
 public:
  explicit WheelDiameterAdjuster(PrinterStores stores = {}, QWidget* parent = nullptr);
  QToolButton* overlappingButton() const { return overlapping_; }
  QToolButton* spacedButton() const { return spaced_; }
  QString numberText() const;
  std::optional<std::int64_t> stepCount() const { return steps_; }

 private:
  void refresh();
  void step(int by);

  QPointer<PrinterModel> printer_;
  QToolButton* overlapping_;
  QToolButton* spaced_;
  QLabel* number_;
  std::optional<std::int64_t> steps_;
};

// A slider of 100 divisions moved only by its thumb; the percent goes to the printer when the
// drag ends. The number beside it is the printer's reported value.
class UvIntensitySlider : public QWidget {
  Q_OBJECT
 public:
  explicit UvIntensitySlider(PrinterStores stores = {}, QWidget* parent = nullptr);
  QSlider* slider() const { return slider_; }
  int percent() const { return percent_; }
  QString reportedText() const;
  QString valueLabel() const;

 private:
  void refresh();

  QPointer<PrinterModel> printer_;
  QSlider* slider_;
  QLabel* reported_;
  int percent_ = 0;
};

}  // namespace kv
