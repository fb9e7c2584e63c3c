#include "foundation/widgets/dropdown_field.h"

#include "foundation/theme.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace kv {

DropdownField::DropdownField(std::vector<DropdownEntry> entries, std::optional<QVariant> value, OnChanged onChanged,
                             QString hint, QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("dropdownField"));
  // The outlined frame comes from the theme's style sheet, by class: screens rename the field.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  combo_ = new QComboBox(this);
  combo_->setFrame(false);
  combo_->setPlaceholderText(hint);
  combo_->setFont(AppTheme::current().font(TextRole::titleMedium));
  layout->addWidget(combo_);
  setEntries(std::move(entries));
  setValue(value);
  connect(combo_, &QComboBox::activated, this, [this](int index) {
    if (updating_ || index < 0 || index >= static_cast<int>(entries_.size())) return;
    const QVariant chosen = entries_[static_cast<size_t>(index)].value;
    if (onChanged_) onChanged_(chosen);
    emit valueChosen(chosen);
  });
}

void DropdownField::setEntries(std::vector<DropdownEntry> entries) {
  const std::optional<QVariant> keep = value();
  updating_ = true;
  entries_ = std::move(entries);
  combo_->clear();
  for (const DropdownEntry& entry : entries_) combo_->addItem(entry.display);
  updating_ = false;
  setValue(keep);
}

void DropdownField::setValue(const std::optional<QVariant>& value) {
  int index = -1;
  if (value) {
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
      if (entries_[static_cast<size_t>(i)].value == *value) {
        index = i;
        break;
      }
    }
  }
  updating_ = true;
  combo_->setCurrentIndex(index);
  updating_ = false;
}

std::optional<QVariant> DropdownField::value() const {
  const int index = combo_->currentIndex();
  if (index < 0 || index >= static_cast<int>(entries_.size())) return std::nullopt;
  return entries_[static_cast<size_t>(index)].value;
}

}  // namespace kv
