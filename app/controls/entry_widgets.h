#pragma once
// Small controls that several printing and settings screens place as they are: the ink shot
// tile, the upper vertical-limit toggle, the step bar's underline and the finish-time clock.
#include "controls/entry_rules.h"
#include "foundation/ui_time.h"
#include "foundation/widgets/number_field.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSpinBox;

namespace kv {

class PrinterModel;

// The two extra filters of a whole-number entry: digits only, then the clamp to 0..max.
std::vector<InputFilter> clampedIntegerFilters(std::int64_t max);
// The dwell time page's fields: whole numbers, no minus, the time in seconds up to 60 and the
// start distance in the unit up to 4000 mm. The caller adds label and callbacks.
NumberFieldOptions dwellTimeFieldOptions();
NumberFieldOptions dwellDistanceFieldOptions(Unit unit);
// The laser offset page's `y` and `yBottom` fields: decimals and a minus allowed.
NumberFieldOptions laserOffsetFieldOptions(Unit unit);

// One ink channel's row of the ink shot count page: its label, a spin box 1..5 and the
// recommendation under it. Every change of the value reaches the callback as an integer.
class ValueTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 120;
  static constexpr int kSpinBoxWidth = 150;
  ValueTile(const QString& label, std::int64_t current, std::function<void(std::int64_t)> onChanged,
            QWidget* parent = nullptr);

  // Shows a new current value without calling back.
  void setValue(std::int64_t value);
  QSpinBox* spinBox() const { return spin_; }
  QString validationText() const { return validation_->text(); }

 private:
  void showValidation();
  void valueChanged(double value);

  std::function<void(std::int64_t)> onChanged_;
  QSpinBox* spin_;
  QLabel* validation_;
  bool updating_ = false;
};

// The toggle of the soft upper vertical limit: sets it where the head stands, or clears it.
class UpperVerticalLimitToggle : public QToolButton {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 32;
  static constexpr int kBlinkMs = 2000;

  explicit UpperVerticalLimitToggle(PrinterModel* printer, QWidget* parent = nullptr);

  // The soft upper limit (none when unset), the effective upper limit (none without hard or soft
  // limit) and the current vertical position.
  void setLimits(std::optional<std::int64_t> softUpperLimit, std::optional<std::int64_t> effectiveUpperLimit,
                 std::int64_t verticalPosition);

  UpperLimitColorRole colorRole() const { return upperLimitColorRole(soft_, effective_); }
  QColor currentColor() const;
  const QVariantAnimation& blink() const { return blink_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press();
  void applyColor();
  void updateBlink();

  QPointer<PrinterModel> printer_;
  std::optional<std::int64_t> soft_;
  std::optional<std::int64_t> effective_;
  std::int64_t position_ = 0;
  QVariantAnimation blink_;
};

// The underline of the print step bar, drawn 2 high at its bottom in the primary colour; the
// widget's own width is the bar width.
class PrintStepUnderline : public QWidget {
  Q_OBJECT
 public:
  explicit PrintStepUnderline(QWidget* parent = nullptr);

  void setState(int stepCount, int currentIndex, bool printActive, double page);
  UnderlineGeometry geometryNow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UnderlineInput input_;
};

// Shows a text that depends on the time of day, asked anew every minute. The timer exists from
// the clock's first showing and goes with the clock. With `time` it runs on that time's timers
// (tests move it by hand), else on a QTimer.
class FinishTimeClock : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 60'000;

  explicit FinishTimeClock(std::function<QString()> text, QWidget* parent = nullptr, UiTime* time = nullptr);
  ~FinishTimeClock() override;

  // Null before the start, and when it runs on a given time.
  const QTimer* timer() const { return timer_.get(); }
  bool ticking() const;
  void rebuild();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void start();

  std::function<QString()> text_;
  UiTime* time_;
  std::unique_ptr<QTimer> timer_;
  std::unique_ptr<UiTimer> uiTimer_;
};

}  // namespace kv
