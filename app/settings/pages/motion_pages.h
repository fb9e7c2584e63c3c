/*
 * Declares four editing widgets built on PrinterSettingsPage, each keeping what it edits in one or
 * more MirroredValue members beside the controls that show it. Once a constructor has called
 * watchStores(), the base runs refresh() straight away and again on changes of the printer or the
 * app settings, so refresh() must cope with being called repeatedly. The public accessors expose
 * the child widgets and the edited values; the pointers they return stay the page's to manage.
 */
#pragma once
// The pages of the settings that govern how the machine moves: the two Y speeds, the mode of the
// automatic wall-distance control, the wheel diameter and the behaviour on a lost link.
#include "settings/pages/printer_settings_page.h"
#include "settings/editor/settings_values.h"

#include <QIcon>
#include <QPointer>

class QLabel;
class QPushButton;
class QToolButton;

namespace kv {

class DividedSlider;
class DropdownField;
class FirmwareRequirementNotice;
class NumberField;
class SettingValueComparison;

// An image of the assets in the theme's text colour.
QIcon themedImageIcon(const QString& path);
// The settings page's scale: round((148060 - raw) / 10).
qint64 wheelDiameterShown(qint64 raw);

class SpeedPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  explicit SpeedPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  // One speed's value together with the widgets that present it, so the same build and show code
  // can serve both speeds. The pointers start null and the struct deletes nothing itself.
  struct Section {
    MirroredValue<qint64> value;
    QLabel* heading = nullptr;
    SettingValueComparison* comparison = nullptr;
    QLabel* minimumLabel = nullptr;
    DividedSlider* slider = nullptr;
    QLabel* maximumLabel = nullptr;
  };
  const Section& ySpeed() const { return ySpeed_; }
  const Section& yResetSpeed() const { return yResetSpeed_; }

 protected:
  void refresh() override;

 private:
  void buildSection(Section& section, const QString& title, bool reset);
  void showSection(Section& section);
  qint64 speedAt(double position) const;

  Section ySpeed_;
  Section yResetSpeed_;
};

class DistanceControlModePage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr const char* kRequiredFirmware = "2.1.5";
  explicit DistanceControlModePage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  FirmwareRequirementNotice* notice() const { return notice_; }
  QWidget* content() const { return content_; }
  DropdownField* modeMenu() const { return mode_; }
  NumberField* lookaheadField() const { return lookahead_; }
  const DistanceControlModeValue& edited() const { return value_.edited(); }

 protected:
  void refresh() override;

 private:
  void chooseMode(qint64 mode);
  void typeLookahead(const QString& text);
  void showLookaheadText();

  MirroredValue<DistanceControlModeValue> value_;
  // Unlike the pointers in SpeedPage::Section, these have no initial value. The constructor has to
  // assign them before watchStores(), because that call runs refresh() at once.
  FirmwareRequirementNotice* notice_;
  QWidget* content_;
  DropdownField* mode_;
  NumberField* lookahead_;
  // Starts at mm whatever unit() returns, so it can differ from the app's unit until it is
  // assigned.
  Unit shownUnit_ = Unit::mm;
};

class WheelDiameterPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr int kButtonSize = 50;
  static constexpr int kMinimumSliderWidth = 150;
  explicit WheelDiameterPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  SettingValueComparison* comparison() const { return comparison_; }
  QPushButton* adjustButton() const { return adjust_; }
  QToolButton* overlappingButton() const { return overlapping_; }
  QToolButton* spacedButton() const { return spaced_; }
  DividedSlider* slider() const { return slider_; }
  QToolButton* rawSectionToggle() const { return rawToggle_; }
  QWidget* rawSection() const { return rawSection_; }
  NumberField* rawField() const { return raw_; }
  // This is the raw number, not the one on the page's scale, and the two run in opposite
  // directions: by the formula of wheelDiameterShown(), raw 148060 shows as 0 and raw 147060 as
  // 100.
  qint64 editedRaw() const { return value_.edited(); }

 protected:
  void refresh() override;
  // Qt calls this only for objects on which the page was installed as event filter; returning true
  // stops the event from reaching the watched object.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void editRaw(qint64 raw, bool store, bool fromField = false);
  void openAdjuster();
  void fitSlider();

  MirroredValue<qint64> value_;
  SettingValueComparison* comparison_;
  QPushButton* adjust_;
  QWidget* row_;
  QToolButton* overlapping_;
  DividedSlider* slider_;
  QToolButton* spaced_;
  QToolButton* rawToggle_;
  QWidget* rawSection_;
  NumberField* raw_;
};

class DisconnectBehaviourPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  explicit DisconnectBehaviourPage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);
  DropdownField* menu() const { return menu_; }

 protected:
  void refresh() override;

 private:
  MirroredValue<k5::settings::DisconnectBehavior> value_;
  DropdownField* menu_;
};

}  // namespace kv
