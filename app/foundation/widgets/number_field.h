#pragma once
// The text field for numbers: its input filter keeps only what the number pattern accepts and
// turns a decimal comma into a point; it validates once the user has edited it and reports the
// loss of the keyboard focus.
#include "foundation/widgets/text_controller.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace kv {

// One input filter: the value before the edit and the edited value in, the value to keep out.
using InputFilter = std::function<TextEditValue(const TextEditValue& oldValue, const TextEditValue& newValue)>;

// The pattern whose matches the field keeps.
QString numberFieldPattern(bool allowDecimal, bool allowNegative);
// Keeps each match of the pattern, drops everything between, then turns "," into "."; the
// cursor stays after the same kept character.
TextEditValue filterNumberInput(const TextEditValue& value, bool allowDecimal, bool allowNegative);

struct NumberFieldOptions {
  bool allowDecimal = false;
  bool allowNegative = false;
  std::vector<InputFilter> extraFormatters;  // applied after the two built-in ones
  bool autofocus = false;
  TextController* controller = nullptr;  // not owned; none: the field keeps its own text
  QString initialValue;                  // the first text when there is no controller
  std::optional<QFont> style;            // none: the theme's input text style
  QString label;
  QString suffix;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  // The controller's text, or none when the field has no controller.
  std::function<void(const std::optional<QString>&)> onFocusLost;
  // The error text for a value, or none; default: "Please enter a value" for an empty text.
  std::function<std::optional<QString>(const QString&)> validator;
};

// Lays `field` and its `unit` out in `row`, the unit after the number and the row left to right
// in either direction, as a number with its unit reads.
void placeNumberWithUnit(QWidget* row, QLineEdit* field, QLabel* unit, int spacing);

std::optional<QString> defaultNumberValidator(const QString& text);

class NumberField : public QWidget {
  Q_OBJECT
 public:
  explicit NumberField(NumberFieldOptions options, QWidget* parent = nullptr);

  QString text() const;
  // Sets the text as the program's own change: not filtered, no onChanged.
  void setText(const QString& text);
  QLineEdit* lineEdit() const { return edit_; }
  QLabel* labelWidget() const { return label_; }
  QLabel* suffixWidget() const { return suffix_; }
  // The error shown under the field, empty when none.
  QString errorText() const;
  // True while the field shows an error, with or without a message.
  bool hasError() const;
  // Runs the validator now and shows its result; true when there is no error.
  bool validate();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onEdited(const QString& text);
  void syncFromController();
  void showValidation();

  NumberFieldOptions options_;
  QPointer<TextController> controller_;
  QLineEdit* edit_;
  QLabel* label_;
  QLabel* suffix_;
  QLabel* error_;
  TextEditValue last_;
  bool interacted_ = false;
  bool autofocusDone_ = false;
  bool updating_ = false;
};

}  // namespace kv
