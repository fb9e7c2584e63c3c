/*
 * Checks an input that corrects numbers while they are entered: a comma becomes a point,
 * characters that do not fit are dropped, and the cursor keeps its place. One table of inputs runs
 * three ways, through filterNumberInput() directly, typed key by key and pasted, because typing
 * filters after each key and can end in a different text. The other tests set up a NumberField
 * through NumberFieldOptions and check its callbacks, validation, focus handling and controller.
 * Each field belongs to its host widget, which deletes it.
 */
#include "foundation/widgets/number_field.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// One row of the table: the two switches, the text entered and the text that must remain. `typed`
// stays null where typing gives the same result as filtering the whole text at once.
struct FilterCase {
  bool allowDecimal;
  bool allowNegative;
  const char* input;
  const char* expected;
  // Typed one character at a time the text can differ: a minus typed first is a lone minus.
  const char* typed = nullptr;
};

class NumberFilterTable : public ::testing::TestWithParam<FilterCase> {};

// The caller keeps ownership of the controller; null makes a field without one from outside.
NumberField* makeField(QWidget* parent, bool allowDecimal, bool allowNegative, TextController* controller = nullptr) {
  NumberFieldOptions options;
  options.allowDecimal = allowDecimal;
  options.allowNegative = allowNegative;
  options.controller = controller;
  return new NumberField(std::move(options), parent);
}

TEST_P(NumberFilterTable, FilterKeepsOnlyThePatternsMatches) {
  const FilterCase& c = GetParam();
  const QString input = QString::fromUtf8(c.input);
  const TextEditValue out = filterNumberInput({input, static_cast<int>(input.size())}, c.allowDecimal, c.allowNegative);
  EXPECT_EQ(out.text, QString::fromUtf8(c.expected));
  // The cursor went in at the end and must come out at the end, however much was dropped: "1.2.3"
  // with cursor 5 gives "1.23" with cursor 4.
  EXPECT_EQ(out.cursor, out.text.size());
}

TEST_P(NumberFilterTable, TypedTextIsFiltered) {
  const FilterCase& c = GetParam();
  QWidget host;
  NumberField* field = makeField(&host, c.allowDecimal, c.allowNegative);
  QTest::keyClicks(field->lineEdit(), QString::fromUtf8(c.input));
  // For "-1,25" the first key leaves a lone minus, which the filter removes at once. The remaining
  // keys then give "1.25", while the whole text filtered in one go keeps its minus.
  EXPECT_EQ(field->text(), QString::fromUtf8(c.typed != nullptr ? c.typed : c.expected));
}

TEST_P(NumberFilterTable, PastedTextIsFiltered) {
  const FilterCase& c = GetParam();
  QWidget host;
  NumberField* field = makeField(&host, c.allowDecimal, c.allowNegative);
  // The clipboard is shared by the whole application, so each case puts its own text there first.
  // A paste arrives as one edit and therefore has to match `expected`, not `typed`.
  QApplication::clipboard()->setText(QString::fromUtf8(c.input));
  field->lineEdit()->paste();
  EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
}

// The rows show that the filter works on characters, not on values: a second point goes but its
// digits stay ("1.2.3" to "1.23"), "3.5" without decimals becomes "35", and "007" keeps its zeros.
INSTANTIATE_TEST_SUITE_P(Patterns, NumberFilterTable,
                         ::testing::Values(FilterCase{true, false, "1,5", "1.5"}, FilterCase{true, false, "-3", "3"},
                                           FilterCase{true, false, "1.2.3", "1.23"},
                                           FilterCase{true, false, "12a4", "124"}, FilterCase{true, true, "-", ""},
                                           FilterCase{true, true, "-1,25", "-1.25", "1.25"},
                                           FilterCase{false, true, "-12", "-12", "12"},
                                           FilterCase{false, true, "3.5", "35"}, FilterCase{false, false, "007", "007"},
                                           FilterCase{false, false, "-4,2x", "42"}, FilterCase{true, false, "", ""}));

TEST(NumberField, CursorStaysAfterTheSameKeptCharacter) {
  // "1,x5|9" with the cursor after the 5: the x goes, the comma turns into a point.
  const TextEditValue out = filterNumberInput({QStringLiteral("1,x59"), 4}, true, false);
  EXPECT_EQ(out.text, QStringLiteral("1.59"));
  // Of the four characters before the cursor, "1,x5", three are kept, so it moves from 4 to 3.
  EXPECT_EQ(out.cursor, 3);

  QWidget host;
  NumberField* field = makeField(&host, true, false);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("19"));
  field->lineEdit()->setCursorPosition(1);
  // The letter is dropped and the cursor stays at 1; the comma then goes in as a point and moves
  // it to 2, between "1." and "9".
  QTest::keyClicks(field->lineEdit(), QStringLiteral("a,"));
  EXPECT_EQ(field->text(), QStringLiteral("1.9"));
  EXPECT_EQ(field->lineEdit()->cursorPosition(), 2);

  // A minus goes in front of digits already there.
  NumberField* signedField = makeField(&host, true, true);
  // The digits come first because a minus typed into an empty field would be removed. In front of
  // "25" it is part of a number and stays.
  QTest::keyClicks(signedField->lineEdit(), QStringLiteral("25"));
  QTest::keyClick(signedField->lineEdit(), Qt::Key_Home);
  QTest::keyClicks(signedField->lineEdit(), QStringLiteral("-"));
  EXPECT_EQ(signedField->text(), QStringLiteral("-25"));
  EXPECT_EQ(signedField->lineEdit()->cursorPosition(), 1);
}

TEST(NumberField, CallbacksGetTheFilteredText) {
  QWidget host;
  std::vector<QString> changes;
  QString submitted;
  NumberFieldOptions options;
  options.allowDecimal = true;
  options.onChanged = [&](const QString& t) { changes.push_back(t); };
  options.onSubmitted = [&](const QString& t) { submitted = t; };
  auto* field = new NumberField(std::move(options), &host);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("2,x"));
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  // The dropped x leaves the text as it was and so causes no third call. A point at the end is
  // kept, since digits may still follow it.
  EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("2"), QStringLiteral("2.")}));
  EXPECT_EQ(submitted, QStringLiteral("2."));
}

TEST(NumberField, ExtraFormattersRunAfterTheBuiltInOnes) {
  QWidget host;
  NumberFieldOptions options;
  options.allowDecimal = true;
  // At most four characters, as a screen might add.
  options.extraFormatters.push_back([](const TextEditValue& oldValue, const TextEditValue& newValue) {
    // A formatter refuses an edit by returning the old value. It sees text that is already
    // filtered: "12.3" has four characters, "12.34" would have five, so the 4 and then the 5 are
    // turned away.
    return newValue.text.size() > 4 ? oldValue : newValue;
  });
  auto* field = new NumberField(std::move(options), &host);
  QTest::keyClicks(field->lineEdit(), QStringLiteral("12,345"));
  EXPECT_EQ(field->text(), QStringLiteral("12.3"));
}

TEST(NumberField, EmptyAfterEditingShowsTheDefaultError) {
  QWidget host;
  NumberField* field = makeField(&host, false, false);
  EXPECT_TRUE(field->errorText().isEmpty());  // nothing before the user touches it
  QTest::keyClicks(field->lineEdit(), QStringLiteral("5"));
  EXPECT_TRUE(field->errorText().isEmpty());
  // Emptying the field by an edit is enough to raise the error; no loss of focus is needed.
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(field->errorText(), QStringLiteral("Please enter a value"));
}

TEST(NumberField, CustomValidatorReplacesTheDefault) {
  QWidget host;
  NumberFieldOptions options;
  options.validator = [](const QString& t) -> std::optional<QString> {
    // toInt() gives 0 for text that is not a number, the empty string included, so an empty field
    // passes here although the default validator would report it.
    return t.toInt() > 10 ? std::optional<QString>(QStringLiteral("Too big")) : std::nullopt;
  };
  auto* field = new NumberField(std::move(options), &host);
  EXPECT_TRUE(field->validate());  // empty passes this validator
  QTest::keyClicks(field->lineEdit(), QStringLiteral("11"));
  EXPECT_EQ(field->errorText(), QStringLiteral("Too big"));
}

TEST(NumberField, FocusLossReportsTheControllersTextOrNone) {
  QWidget host;
  TextController controller(QStringLiteral("7"));
  // The optional keeps "no controller" apart from an empty text.
  std::vector<std::optional<QString>> lost;
  NumberFieldOptions options;
  options.controller = &controller;
  options.onFocusLost = [&](const std::optional<QString>& t) { lost.push_back(t); };
  auto* field = new NumberField(std::move(options), &host);
  EXPECT_EQ(field->text(), QStringLiteral("7"));
  QTest::keyClicks(field->lineEdit(), QStringLiteral("3"));
  EXPECT_EQ(controller.text(), QStringLiteral("73"));

  // The focus events are sent by hand, so the test does not depend on an active window.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(field->lineEdit(), &in);
  EXPECT_TRUE(lost.empty());  // gaining the focus calls nothing
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(field->lineEdit(), &out);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0], std::optional<QString>(QStringLiteral("73")));

  // Two levels: the outer optional tells whether the callback ran at all, the inner one whether it
  // was given a text.
  std::optional<std::optional<QString>> withoutController;
  NumberFieldOptions plain;
  plain.initialValue = QStringLiteral("4");
  plain.onFocusLost = [&](const std::optional<QString>& t) { withoutController = t; };
  auto* second = new NumberField(std::move(plain), &host);
  EXPECT_EQ(second->text(), QStringLiteral("4"));
  QApplication::sendEvent(second->lineEdit(), &out);
  ASSERT_TRUE(withoutController.has_value());
  // The field shows "4", yet the callback gets no text, because it reports a controller's text and
  // this field was given none.
  EXPECT_FALSE(withoutController->has_value());
}

TEST(NumberField, ControllerChangesShowInTheField) {
  QWidget host;
  TextController controller;
  NumberField* field = makeField(&host, true, true, &controller);
  // The text is set in one step, so the minus survives, where typing it first would lose it.
  controller.setText(QStringLiteral("-2.5"));
  EXPECT_EQ(field->text(), QStringLiteral("-2.5"));
}

TEST(NumberField, LabelAndSuffixAreShown) {
  QWidget host;
  NumberFieldOptions options;
  options.label = QStringLiteral("Width");
  options.suffix = QStringLiteral("mm");
  auto* field = new NumberField(std::move(options), &host);
  EXPECT_EQ(field->labelWidget()->text(), QStringLiteral("Width"));
  EXPECT_EQ(field->suffixWidget()->text(), QStringLiteral("mm"));
}

}  // namespace
}  // namespace kv::test
