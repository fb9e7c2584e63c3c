#pragma once
// The pages of the print head's settings, its ink and its signals: dwell time, UV intensity,
// beeper length, laser offsets and ink shots per channel, and the ink temperature field that the
// calibration pages place.
#include "settings/pages/printer_settings_page.h"
#include "settings/editor/settings_values.h"

#include <QFrame>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kv {

class DividedSlider;
class PrinterSettingsEditor;
class NumberField;
class SettingValueComparison;
class ValueTile;

class DwellTimePage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr int kFieldWidth = 150;
  explicit DwellTimePage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  NumberField* maximumField() const { return maximum_; }
  NumberField* startField() const { return start_; }
  qint64 editedMaximum() const { return maximumValue_.edited(); }
  qint64 editedStart() const { return startValue_.edited(); }

 protected:
  void refresh() override;

 private:
  void commit();
  void storeMaximum();
  void storeStart();
  void dropEditsNoLongerPending();

  MirroredValue<qint64> maximumValue_;
  MirroredValue<qint64> startValue_;
  NumberField* maximum_;
  NumberField* start_;
  Unit shownUnit_ = Unit::mm;
  // Typed since the field last stored; cleared when it stores.
  bool maximumTyped_ = false;
  bool startTyped_ = false;
};

// The layout of the UV intensity and beeper length pages: a heading, the comparison in percent
// and a row of the end labels around a slider whose 100 divisions run from 0 to `maximum`.
class PercentSliderPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr int kRowWidth = 600;

  SettingValueComparison* comparison() const { return comparison_; }
  DividedSlider* slider() const { return slider_; }
  QLabel* minimumLabel() const { return minimumLabel_; }
  QLabel* maximumLabel() const { return maximumLabel_; }
  qint64 editedPercent() const { return value_.edited(); }

 protected:
  using Read = std::function<qint64(const k5::settings::Settings&)>;
  using Store = std::function<void(PrinterSettingsEditor&, qint64 percent)>;
  PercentSliderPage(const SettingsPageStores& stores, QWidget* parent, Read read, Store store, const QString& title,
                    double maximum, const QString& minimumText, const QString& maximumText);
  void refresh() override;

 private:
  Read read_;
  Store store_;
  double maximum_;
  // Without end texts the ends are the range's percentages in the locale's form.
  bool percentEnds_;
  MirroredValue<qint64> value_;
  SettingValueComparison* comparison_;
  QLabel* minimumLabel_;
  DividedSlider* slider_;
  QLabel* maximumLabel_;
};

class UvIntensityPage : public PercentSliderPage {
  Q_OBJECT
 public:
  explicit UvIntensityPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);
};

class BeeperLengthPage : public PercentSliderPage {
  Q_OBJECT
 public:
  explicit BeeperLengthPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);
};

class LaserOffsetPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr const char* kBottomOffsetsFirmware = "2.1.18";
  static constexpr int kFieldWidth = 230;
  enum Row { x = 0, y = 1, xBottom = 2, yBottom = 3 };

  explicit LaserOffsetPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  NumberField* field(Row row) const { return rows_[row].field; }
  SettingValueComparison* comparison(Row row) const { return rows_[row].comparison; }
  QWidget* rowWidget(Row row) const { return rows_[row].widget; }
  QLabel* topHeading() const { return topHeading_; }
  QLabel* bottomHeading() const { return bottomHeading_; }
  const LaserOffsetValue& edited() const { return value_.edited(); }

 protected:
  void refresh() override;

 private:
  struct OffsetRow {
    QWidget* widget = nullptr;
    SettingValueComparison* comparison = nullptr;
    NumberField* field = nullptr;
  };
  static std::optional<qint64>& member(LaserOffsetValue& value, Row row);
  static qint64 fieldOf(const LaserOffsetValue& value, Row row);
  // The length a row shows, in millimetres.
  static double shownMillimetres(const LaserOffsetValue& value, Row row);
  void type(Row row, const QString& text);
  void showFieldTexts();

  MirroredValue<LaserOffsetValue> value_;
  std::array<OffsetRow, 4> rows_;
  QLabel* topHeading_;
  QLabel* bottomHeading_;
  Unit shownUnit_ = Unit::mm;
};

class InkShotCountPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr int kBoxWidth = 230;
  static constexpr int kBoxHeight = 120;
  explicit InkShotCountPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  QPushButton* resetButton() const { return reset_; }
  // The tile of a channel, CYAN to FIFTH.
  ValueTile* tile(k5::globals::InkChannel channel) const { return tiles_[static_cast<size_t>(channel)]; }
  qint64 edited(k5::globals::InkChannel channel) const { return counts_.edited()[static_cast<size_t>(channel)]; }

 protected:
  void refresh() override;

 private:
  using Counts = std::array<qint64, 5>;
  static Counts countsOf(const k5::globals::ChannelMap& map);
  void change(k5::globals::InkChannel channel, qint64 count);
  void resetCounts();

  MirroredValue<Counts> counts_;
  QPushButton* reset_;
  std::array<ValueTile*, 5> tiles_{};
};

// A box of one ink channel's temperature: the label, the printer's set and measured
// temperatures, and a spin box 0..60 °C of the edited one.
class InkTemperatureField : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 230;
  static constexpr int kHeight = 150;
  InkTemperatureField(const QString& label, qint64 printerValue, qint64 measured, qint64 edited,
                      std::function<void(qint64)> onChanged, QWidget* parent = nullptr);

  // Shows new values without calling back.
  void setValues(qint64 printerValue, qint64 measured, qint64 edited);
  QSpinBox* spinBox() const { return spin_; }
  SettingValueComparison* comparison() const { return comparison_; }

 private:
  std::function<void(qint64)> onChanged_;
  SettingValueComparison* comparison_;
  QSpinBox* spin_;
  bool updating_ = false;
};

}  // namespace kv
