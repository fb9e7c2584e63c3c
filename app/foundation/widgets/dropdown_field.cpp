#include "foundation/widgets/dropdown_field.h"

#include "foundation/theme.h"
#include "foundation/widgets/focus_ring.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace kv {

namespace {

// Draws its current text (or its hint) elided with "…" where the field is narrower than the
// text, as on a narrow page; Qt's own drawing cuts it off.
class ElidingComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Narrow enough to shrink with its page: the text elides instead of pushing the page wider.
  QSize minimumSizeHint() const override {
    QSize least = QComboBox::minimumSizeHint();
    least.setWidth(std::min(least.width(), fontMetrics().averageCharWidth() * 6 + 32));
    return least;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
      option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
      option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2 - icon);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

}  // namespace

DropdownField::DropdownField(std::vector<DropdownEntry> entries, std::optional<QVariant> value, OnChanged onChanged,
                             QString hint, QWidget* parent)
    : QFrame(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("dropdownField"));
  // The outlined frame comes from the theme's style sheet, by class: screens rename the field.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 8, 0);
  setFixedHeight(kDropdownHeight);
  combo_ = new ElidingComboBox(this);
  combo_->setFrame(false);
  combo_->setPlaceholderText(hint);
  combo_->setFont(AppTheme::current().font(TextRole::titleMedium));
  layout->addWidget(combo_);
  combo_->installEventFilter(this);
  setEntries(std::move(entries));
  setValue(value);
  connect(combo_, &QComboBox::activated, this, [this](int index) {
    if (updating_ || index < 0 || index >= static_cast<int>(entries_.size())) return;
    const QVariant chosen = entries_[static_cast<size_t>(index)].value;
    if (onChanged_) onChanged_(chosen);
    emit valueChosen(chosen);
  });
}

void DropdownField::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!showsKeyboardFocus(combo_)) return;
  QPainter painter(this);
  // Wider than the outline it covers, so that it reads against the surface, not the outline.
  paintFocusRing(painter, rect(), 4, focusRingOn(AppTheme::current().colors().surface), 3);
}

bool DropdownField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == combo_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QFrame::eventFilter(watched, event);
}

void replaceComboItems(QComboBox* combo, const QStringList& texts, const QVariantList& data) {
  combo->clear();
  for (int i = 0; i < texts.size(); ++i) combo->addItem(texts[i], i < data.size() ? data[i] : QVariant());
  // Only a change of look makes a combo box forget the sizes it measured.
  QEvent measureAgain(QEvent::StyleChange);
  QCoreApplication::sendEvent(combo, &measureAgain);
}

void DropdownField::setEntries(std::vector<DropdownEntry> entries) {
  const std::optional<QVariant> keep = value();
  updating_ = true;
  entries_ = std::move(entries);
  QStringList texts;
  for (const DropdownEntry& entry : entries_) texts << entry.display;
  replaceComboItems(combo_, texts);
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
