#pragma once
// A drop-down of values inside an outlined frame; the value itself lives with its user.
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;

namespace kv {

// A drop-down's height where its screen fixes none; a screen that fixes one sets its own.
inline constexpr int kDropdownHeight = 36;

// Lists `texts` (with `data`, when given, item by item) in place of what `combo` listed. A combo
// box keeps the minimum width of the longest list it ever held; it is measured again here, so its
// size follows only what it lists now.
void replaceComboItems(QComboBox* combo, const QStringList& texts, const QVariantList& data = {});

struct DropdownEntry {
  QVariant value;
  QString display;
};

class DropdownField : public QFrame {
  Q_OBJECT
 public:
  using OnChanged = std::function<void(const QVariant& value)>;
  DropdownField(std::vector<DropdownEntry> entries, std::optional<QVariant> value, OnChanged onChanged,
                QString hint = {}, QWidget* parent = nullptr);

  // Shows `value` (none or a value without entry: the hint), without calling back.
  void setValue(const std::optional<QVariant>& value);
  std::optional<QVariant> value() const;
  void setEntries(std::vector<DropdownEntry> entries);
  const std::vector<DropdownEntry>& entries() const { return entries_; }
  QComboBox* comboBox() const { return combo_; }

 signals:
  void valueChosen(const QVariant& value);

 protected:
  // The frame shows the focus of its drop-down.
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<DropdownEntry> entries_;
  OnChanged onChanged_;
  QComboBox* combo_;
  bool updating_ = false;
};

}  // namespace kv
