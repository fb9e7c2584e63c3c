#pragma once
// The wall-distance controls: the automatic distance control switch, the step buttons, the step
// row with its continuous slider, the dialog that sets the distance, and the status block.
#include "controls/printer_stores.h"
#include "foundation/units.h"
#include "foundation/widgets/toggle_switch.h"

#include <QDialog>
#include <QToolButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kv {

class ContinuousAxisSlider;
class GlyphButton;

// Shows the reported automatic distance control; a click sends the opposite of the reported
// value and leaves the display to the printer's next report.
class AutoDistanceSwitch : public ToggleSwitch {
  Q_OBJECT
 public:
  explicit AutoDistanceSwitch(PrinterStores stores = {}, QWidget* parent = nullptr);

 protected:
  void nextCheckState() override;

 private:
  void refresh();
  QPointer<PrinterModel> printer_;
};

// A wall-distance step button: -500, -100, +100 or +500 micrometres.
GlyphButton* makeWallDistanceStepButton(std::int64_t micrometres, PrinterStores stores, QWidget* parent);

// -0.5, -0.1, the switch (or a 44 px gap), +0.1, +0.5.
class WallDistanceSteps : public QWidget {
  Q_OBJECT
 public:
  WallDistanceSteps(bool showSwitch, PrinterStores stores = {}, QWidget* parent = nullptr);
  const std::vector<GlyphButton*>& buttons() const { return buttons_; }
  AutoDistanceSwitch* autoSwitch() const { return switch_; }

 private:
  std::vector<GlyphButton*> buttons_;
  AutoDistanceSwitch* switch_ = nullptr;
};

// The wall-distance title above the step buttons around a continuous z slider, which is inert
// while the printer regulates the distance itself.
class WallDistanceStepRow : public QWidget {
  Q_OBJECT
 public:
  WallDistanceStepRow(bool showLargeSteps, bool showSmallSteps, bool autoDistanceOn, PrinterStores stores = {},
                      QWidget* parent = nullptr);
  void setFlags(bool showLargeSteps, bool showSmallSteps, bool autoDistanceOn);
  ContinuousAxisSlider* slider() const { return slider_; }
  // -0.5, -0.1, +0.1, +0.5.
  const std::vector<GlyphButton*>& buttons() const { return buttons_; }
  std::vector<GlyphButton*> visibleButtons() const;

 private:
  ContinuousAxisSlider* slider_;
  std::vector<GlyphButton*> buttons_;
};

// The label of the automatic distance control over its switch and the button that opens the
// wall-distance dialog, then the step row. In a column below a window width of 650 unless
// compact; the step row shows 0.1 mm steps above 800 and 0.5 mm steps above 900.
class AutomaticDistanceControlToggle : public QWidget {
  Q_OBJECT
 public:
  AutomaticDistanceControlToggle(bool compact, PrinterStores stores = {}, QWidget* parent = nullptr);
  WallDistanceStepRow* stepRow() const { return row_; }
  AutoDistanceSwitch* autoSwitch() const { return switch_; }
  QToolButton* dialogButton() const;
  bool inColumn() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void openDialog();

  PrinterStores stores_;
  bool compact_;
  QBoxLayout* layout_;
  QWidget* gap_;
  AutoDistanceSwitch* switch_;
  GlyphButton* dialogButton_;
  WallDistanceStepRow* row_;
  QPointer<QWidget> watchedWindow_;
};

// The wall-distance dialog. A submitted entry first switches automatic distance control on; once
// the printer reports it on (checked 11 times 100 ms apart) the entry is read and checked (a
// number, within -10..60 mm, confirmed when below 3 mm) and the distance is sent.
class AutomaticDistanceControlPanel : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTries = 11;
  static constexpr UiMilliseconds kRetry{100};
  static constexpr double kMinimumMillimetres = -10;
  static constexpr double kMaximumMillimetres = 60;
  static constexpr double kWarningBelowMillimetres = 3;

  explicit AutomaticDistanceControlPanel(PrinterStores stores = {}, QWidget* parent = nullptr);
  ~AutomaticDistanceControlPanel() override;

  QLineEdit* field() const { return field_; }
  QPushButton* confirmButton() const { return confirm_; }
  bool busy() const { return busy_; }
  int tries() const { return tries_; }
  bool retryPending() const;
  bool showsFirmwareNotice() const;
  // The notice or warning shown over the dialog while it is open.
  QDialog* notice() const { return notice_; }

  // Pressing the button or Enter in the field.
  void submit();
  void done(int result) override;

 private:
  void refresh();
  void enableAutomaticDistanceControl();
  // One check of the switch-on, then of the entry; repeats itself while the printer has not
  // confirmed yet.
  void submitWallDistance();
  void send(double millimetres);
  void showNotice(const QString& name, const QString& text);
  // Opens a notice or the warning over the dialog; when it closes the field takes input again.
  void openOver(QDialog* notice);
  void setBusy(bool busy);

  PrinterStores stores_;
  // One of the two pages is shown; the hidden one asks for no room.
  QVBoxLayout* pages_;
  QWidget* notice_page_;
  QWidget* content_;
  QLineEdit* field_;
  QLabel* suffix_;
  QPushButton* confirm_;
  bool busy_ = false;
  int tries_ = 0;
  // Read when the attempt starts.
  Unit unit_ = Unit::mm;
  QString locale_;
  std::unique_ptr<UiTimer> retry_;
  QPointer<QDialog> notice_;
};

// The wall-distance title, the head's distance to the wall in the chosen unit, and the step
// buttons with the switch.
class WallDistanceStatus : public QWidget {
  Q_OBJECT
 public:
  explicit WallDistanceStatus(PrinterStores stores = {}, QWidget* parent = nullptr);
  QString distanceText() const;
  WallDistanceSteps* steps() const { return steps_; }

 private:
  void refresh();
  PrinterStores stores_;
  QLabel* distance_;
  WallDistanceSteps* steps_;
};

// The suffix of a wall-distance entry: the inch mark, "cm" or "mm".
QString wallDistanceSuffix(Unit unit);
// The stored distance (micrometres) as the field's first text: one decimal, a point.
QString wallDistancePrefill(Unit unit, std::int64_t micrometres);

}  // namespace kv
