/*
 * A labelled number input that filters what the user types, shows a unit beside it and an error
 * line below. Each user edit goes through onEdited: the filter and the extra formatters correct
 * the text, then the controller, the validation and the onChanged callback follow. The line edit,
 * last_ and the optional controller hold the same value, and updating_ marks the field's own
 * writes to the edit. Errors stay hidden until the user has edited or validate() was called.
 */
#include "foundation/widgets/number_field.h"

#include "foundation/theme.h"
#include "foundation/widgets/label.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

namespace kv {

// The pattern describes a run to keep, not a whole valid input. Without decimals it matches a
// single digit, and filterNumberInput joins the matches, so "12a3" becomes "123".
QString numberFieldPattern(bool allowDecimal, bool allowNegative) {
  if (allowNegative && allowDecimal) return QStringLiteral("-?[0-9]+[,.]{0,1}[0-9]*");
  if (allowNegative) return QStringLiteral("-?[0-9]");
  if (allowDecimal) return QStringLiteral("[0-9]+[,.]{0,1}[0-9]*");
  return QStringLiteral("[0-9]");
}

TextEditValue filterNumberInput(const TextEditValue& value, bool allowDecimal, bool allowNegative) {
  static const QRegularExpression patterns[4] = {
      QRegularExpression(numberFieldPattern(false, false)), QRegularExpression(numberFieldPattern(true, false)),
      QRegularExpression(numberFieldPattern(false, true)), QRegularExpression(numberFieldPattern(true, true))};
  // The index adds 1 for decimals and 2 for negatives, so the order of the array above must follow
  // it.
  const QRegularExpression& pattern = patterns[(allowDecimal ? 1 : 0) + (allowNegative ? 2 : 0)];
  const int cursor = std::clamp(value.cursor, 0, static_cast<int>(value.text.size()));
  TextEditValue out;
  int keptBeforeCursor = 0;
  auto it = pattern.globalMatch(value.text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const int start = static_cast<int>(match.capturedStart());
    const int end = static_cast<int>(match.capturedEnd());
    out.text += match.captured();
    // Counts the kept characters left of the cursor, so the cursor stays beside the same digit.
    // With digits only, "1a2b" and cursor 3 give 1 for "1" and 1 for "2": text "12", cursor 2. A
    // match behind the cursor gives a negative difference, hence the max.
    keptBeforeCursor += std::max(0, std::min(end, cursor) - start);
  }
  // One character replaces one, so the cursor counted above still fits.
  out.text.replace(QLatin1Char(','), QLatin1Char('.'));
  out.cursor = keptBeforeCursor;
  return out;
}

void placeNumberWithUnit(QWidget* row, QLineEdit* field, QLabel* unit, int spacing) {
  // A number and its unit read left to right in every language ("35.0 mm"): mirrored, the unit
  // would stand before the number, out of the field's reach.
  row->setLayoutDirection(Qt::LeftToRight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(spacing);
  line->addWidget(field, 1);
  line->addWidget(unit);
}

// Only an empty text is an error here. A validator given in the options replaces this check, it
// does not add to it.
std::optional<QString> defaultNumberValidator(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Please enter a value");
  return std::nullopt;
}

NumberField::NumberField(NumberFieldOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), controller_(options_.controller) {
  const AppTheme& theme = AppTheme::current();
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(6);
  layout->setVerticalSpacing(2);

  label_ = makeLabel(LabelRole::caption, options_.label, this);
  label_->setVisible(!options_.label.isEmpty());
  layout->addWidget(label_, 0, 0);

  QWidget* valueRow = new QWidget(this);
  valueRow->setObjectName(QStringLiteral("valueRow"));
  edit_ = new QLineEdit(valueRow);
  edit_->setFont(options_.style.value_or(theme.font(TextRole::titleMedium)));
  edit_->setInputMethodHints(options_.allowDecimal ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
  edit_->installEventFilter(this);
  setFocusProxy(edit_);

  suffix_ = new QLabel(options_.suffix, valueRow);
  suffix_->setTextFormat(Qt::PlainText);
  suffix_->setVisible(!options_.suffix.isEmpty());
  placeNumberWithUnit(valueRow, edit_, suffix_, 6);
  layout->addWidget(valueRow, 1, 0);

  error_ = makeLabel(LabelRole::error, QString(), this, QStringLiteral("errorText"));
  error_->hide();
  layout->addWidget(error_, 2, 0);

  // A controller wins over initialValue. Neither starting text is filtered or validated.
  if (controller_) {
    edit_->setText(controller_->text());
    edit_->setCursorPosition(controller_->cursor());
    connect(controller_, &TextController::changed, this, &NumberField::syncFromController);
  } else {
    edit_->setText(options_.initialValue);
  }
  // Set before the first edit can arrive, because onEdited hands last_ to the formatters as the
  // old value.
  last_ = {edit_->text(), edit_->cursorPosition()};

  connect(edit_, &QLineEdit::textEdited, this, &NumberField::onEdited);
  connect(edit_, &QLineEdit::returnPressed, this, [this] {
    if (options_.onSubmitted) options_.onSubmitted(edit_->text());
  });
}

QString NumberField::text() const { return edit_->text(); }

// A text set by code skips the filter and onChanged, and it is validated only once errors may
// show.
void NumberField::setText(const QString& text) {
  updating_ = true;
  edit_->setText(text);
  updating_ = false;
  last_ = {edit_->text(), edit_->cursorPosition()};
  if (controller_) controller_->setValue(last_);
  if (interacted_) showValidation();
}

QString NumberField::errorText() const { return error_->text(); }

bool NumberField::validate() {
  interacted_ = true;
  showValidation();
  return !hasError();
}

// Reads the mark left by the last showValidation, so it is false before the first one and does not
// check the current text itself.
bool NumberField::hasError() const { return edit_->property("invalid").toBool(); }

void NumberField::showValidation() {
  const auto error = options_.validator ? options_.validator(edit_->text()) : defaultNumberValidator(edit_->text());
  error_->setText(error.value_or(QString()));
  // An error without a message still marks the field.
  error_->setVisible(error.has_value() && !error->isEmpty());
  const bool invalid = error.has_value();
  setStyleProperty(edit_, "invalid", invalid);
}

void NumberField::onEdited(const QString& text) {
  if (updating_) return;
  TextEditValue value =
      filterNumberInput({text, edit_->cursorPosition()}, options_.allowDecimal, options_.allowNegative);
  for (const InputFilter& filter : options_.extraFormatters) {
    // Each formatter gets the value from before the edit and the result of the formatter before
    // it, so it can reject an edit by returning the first.
    if (filter) value = filter(last_, value);
  }
  // A formatter may have shortened the text and left the cursor past its end.
  value.cursor = std::clamp(value.cursor, 0, static_cast<int>(value.text.size()));
  if (value.text != text || value.cursor != edit_->cursorPosition()) {
    updating_ = true;
    edit_->setText(value.text);
    edit_->setCursorPosition(value.cursor);
    updating_ = false;
  }
  // Compared before last_ is overwritten. A letter typed into "12" is filtered out again, so the
  // text is unchanged and onChanged stays silent.
  const bool changed = value.text != last_.text;
  last_ = value;
  // The edit already holds this value, so a changed signal coming back ends at the comparison in
  // syncFromController.
  if (controller_) controller_->setValue(value);
  interacted_ = true;
  showValidation();
  if (changed && options_.onChanged) options_.onChanged(value.text);
}

void NumberField::syncFromController() {
  if (updating_ || !controller_) return;
  if (controller_->text() == edit_->text() && controller_->cursor() == edit_->cursorPosition()) return;
  updating_ = true;
  edit_->setText(controller_->text());
  edit_->setCursorPosition(controller_->cursor());
  updating_ = false;
  last_ = controller_->value();
  if (interacted_) showValidation();
}

void NumberField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (options_.autofocus && !autofocusDone_) {
    // Only the first show takes the focus; hiding and showing the field again leaves it where it
    // is.
    autofocusDone_ = true;
    edit_->setFocus(Qt::OtherFocusReason);
  }
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::FocusOut && options_.onFocusLost) {
    // Without a controller the callback gets no text, only the news that focus was lost. The event
    // itself still reaches the edit.
    options_.onFocusLost(controller_ ? std::optional<QString>(controller_->text()) : std::nullopt);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
