/*
 * Lays out per-channel widgets in fixed arrays indexed directly by enum number: the channel picks
 * the row and, for the offsets, the Column picks the place within it. The profile selector and the
 * offset table each take a ProfileSelectorModel by reference, and CalibrationPage exposes one such
 * model beside both widgets. The table keeps printer, working and profile maps apart.
 */
#pragma once
// The per-channel pages: the calibration page (profiles above the table of head offsets) and the
// ink temperature page. Edits become fresh pending maps in the PrinterSettingsEditor.
#include "settings/calibration/calibration_profiles.h"
#include "settings/pages/printer_settings_page.h"

#include <QFrame>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kv {

class DropdownField;
class InkTemperatureField;

// A label above a spin box of -100..100; its value drawn at half opacity when disabled.
class OffsetSpinBox : public QWidget {
  Q_OBJECT
 public:
  OffsetSpinBox(const QString& label, qint64 value, bool enabled, std::function<void(qint64)> onChanged,
                QWidget* parent = nullptr);
  // Shows a value without calling back.
  void setValue(qint64 value);
  QSpinBox* spinBox() const { return spin_; }

 private:
  std::function<void(qint64)> onChanged_;
  QSpinBox* spin_;
  bool updating_ = false;
};

class VerticalOffsetTable : public PrinterSettingsPage {
  Q_OBJECT
 public:
  static constexpr const char* kKey = "VerticalCal";
  // The numbers are array indexes into working_ and the rows of boxes_. The order differs from
  // CalibrationMaps, where hOffsets comes first, so maps have to be matched by name and not by
  // position.
  enum Column { up = 0, down = 1, horizontal = 2 };

  VerticalOffsetTable(ProfileSelectorModel& model, const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  // The index is not range-checked: the channel has to be 0..4. Channel 2 with horizontal reads
  // boxes_[2][2].
  OffsetSpinBox* box(k5::globals::InkChannel channel, Column column) const {
    return boxes_[static_cast<size_t>(channel)][static_cast<size_t>(column)];
  }
  const k5::globals::ChannelMap& working(Column column) const { return working_[static_cast<size_t>(column)]; }

 protected:
  void refresh() override;

 private:
  void change(k5::globals::InkChannel channel, Column column, qint64 value);

  // Becomes null by itself when the model is destroyed, so code that uses it has to allow for
  // null.
  QPointer<ProfileSelectorModel> model_;
  std::array<k5::globals::ChannelMap, 3> printer_;
  std::array<k5::globals::ChannelMap, 3> working_;
  // An empty entry means that there is no profile map, which differs from a map whose offsets are
  // zero.
  std::array<std::optional<k5::globals::ChannelMap>, 3> profile_;
  // Starts at 0, the value that ProfileSelectorModel::loadCount() has before its first load.
  int profileLoads_ = 0;
  // Five channels by three columns; the braces make every pointer null until a box is assigned.
  std::array<std::array<OffsetSpinBox*, 3>, 5> boxes_{};
};

class CalibrationProfileSelector : public QWidget {
  Q_OBJECT
 public:
  CalibrationProfileSelector(ProfileSelectorModel& model, const SettingsPageStores& stores = {},
                             QWidget* parent = nullptr);

  DropdownField* menu() const { return menu_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* deleteButton() const { return delete_; }
  // No value means that nothing is selected, which is distinct from an empty name. The reference
  // follows later changes of the selection.
  const std::optional<QString>& selected() const { return selected_; }

 private:
  void refresh();
  void choose(const QString& name);
  void openSaveDialog();
  void openDeleteDialog();
  bool printerHasOffsets() const;

  QPointer<ProfileSelectorModel> model_;
  PrinterModel* printer_;
  PrinterSettingsEditor* editor_;
  DropdownField* menu_;
  QToolButton* add_;
  QToolButton* delete_;
  std::optional<QString> selected_;
  QString typedName_;  // the save dialog shows the last name typed
};

class CalibrationPage : public QWidget {
  Q_OBJECT
 public:
  // A default folder is an empty function; ProfileSelectorModel replaces such a function with
  // defaultProfileFolder().
  explicit CalibrationPage(const SettingsPageStores& stores = {}, ProfileFolder folder = {}, QWidget* parent = nullptr);
  ProfileSelectorModel& model() const { return *model_; }
  CalibrationProfileSelector* selector() const { return selector_; }
  VerticalOffsetTable* table() const { return table_; }

 private:
  ProfileSelectorModel* model_;
  CalibrationProfileSelector* selector_;
  VerticalOffsetTable* table_;
};

class InkTemperaturePage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  explicit InkTemperaturePage(const SettingsPageStores& stores = {}, QWidget* parent = nullptr);
  InkTemperatureField* field(k5::globals::InkChannel channel) const { return fields_[static_cast<size_t>(channel)]; }

 protected:
  void refresh() override;

 private:
  k5::globals::ChannelMap seen_;
  k5::globals::ChannelMap working_;
  // Null until filled, and indexed by the channel number like the rows of the offset table.
  std::array<InkTemperatureField*, 5> fields_{};
};

}  // namespace kv
