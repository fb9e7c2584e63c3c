/*
 * Tests the dialog that corrects a wheel diameter from an intended and a measured width, and the
 * function that computes the result as current * measured / image, rounded. Valid input leads to
 * one callback and a closed dialog. Refused input leads to a log record and an error dialog on
 * top, with the input dialog left open behind it. The parameterised suites run both paths through
 * the widgets, and the tables at the end call the computation directly for rounding and range
 * limits. Further tests cover the error dialog's look, its translated close button, Enter and
 * Cancel.
 */
#include "foundation/widgets/adjust_wheel_diameter_dialog.h"

#include "foundation/log.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "foundation/theme.h"
#include "support/widget_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The listener stores the address of this object, so it must stay where it was built. The
// destructor unregisters it; otherwise later log records would be written into a destroyed vector.
struct LogCapture {
  std::vector<LogRecord> records;
  int id;
  LogCapture() {
    id = RootLogger::instance().addListener([this](const LogRecord& r) { records.push_back(r); });
  }
  ~LogCapture() { RootLogger::instance().removeListener(id); }
};

// The widths are kept as text because parsing what the user typed is part of what is tested.
struct ValidCase {
  qint64 current;
  const char* imageWidth;
  const char* measuredWidth;
  qint64 expected;
};

class WheelDiameterValid : public ::testing::TestWithParam<ValidCase> {};

// Opens the dialog for a diameter of 50000 over `host`, types both widths and presses OK.
AdjustWheelDiameterDialog* applyWidths(QWidget& host, const QString& imageWidth, const QString& measuredWidth) {
  auto* dialog = new AdjustWheelDiameterDialog(
      50000, [](qint64) {}, &host);
  // open() returns at once, unlike exec(), so the test can go on to fill in the fields and click.
  dialog->open();
  dialog->imageWidthField()->setText(imageWidth);
  dialog->measuredWidthField()->setText(measuredWidth);
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  return dialog;
}

TEST_P(WheelDiameterValid, CallsBackWithTheRoundedDiameterAndCloses) {
  const ValidCase& c = GetParam();
  QWidget host;
  host.show();
  std::vector<qint64> received;
  auto* dialog = new AdjustWheelDiameterDialog(
      c.current, [&](qint64 d) { received.push_back(d); }, &host);
  dialog->open();
  // Valid widths are typed key by key, so anything that filters keystrokes in the fields would
  // take part.
  QTest::keyClicks(dialog->imageWidthField(), QString::fromLatin1(c.imageWidth));
  QTest::keyClicks(dialog->measuredWidthField(), QString::fromLatin1(c.measuredWidth));
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  // Comparing the whole vector checks the number of calls as well as the value: a second callback
  // would fail too.
  EXPECT_EQ(received, std::vector<qint64>{c.expected});
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->errorDialog(), nullptr);
}

// The results follow from current * measured / image: 50000 * 1010 / 1000 = 50500 and 50000 *
// 999.5 / 1000 = 49975. The last case shows that blanks around a number are accepted.
INSTANTIATE_TEST_SUITE_P(Entries, WheelDiameterValid,
                         ::testing::Values(ValidCase{50000, "1000", "1010", 50500},
                                           ValidCase{50000, "1000", "999.5", 49975},
                                           ValidCase{3, "2", "1", 2},  // 1.5 rounds away from zero
                                           ValidCase{50000, " 1000 ", "1000", 50000}));

struct InvalidCase {
  qint64 current;
  const char* imageWidth;
  const char* measuredWidth;
};

class WheelDiameterInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(WheelDiameterInvalid, LogsAndShowsTheErrorDialogWithoutCallingBack) {
  const InvalidCase& c = GetParam();
  // Created before the dialog, so it hears everything logged from then on. The later check for
  // exactly one record also rules out duplicate warnings.
  LogCapture log;
  QWidget host;
  host.show();
  int calls = 0;
  auto* dialog = new AdjustWheelDiameterDialog(
      c.current, [&](qint64) { ++calls; }, &host);
  dialog->open();
  // setText() does not apply a line edit's validator, so each bad text reaches the parsing behind
  // OK unchanged.
  dialog->imageWidthField()->setText(QString::fromLatin1(c.imageWidth));
  dialog->measuredWidthField()->setText(QString::fromLatin1(c.measuredWidth));
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(dialog->isVisible());  // the input stays open for a correction
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].loggerName, QStringLiteral("AdjustWheelDiameterDistDia"));
  EXPECT_EQ(log.records[0].level, LogLevel::WARNING);
  EXPECT_TRUE(log.records[0].message.startsWith(QStringLiteral("Error parsing imageWidth or printedWidth: ")));

  QDialog* error = dialog->errorDialog();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->windowTitle(), QStringLiteral("Error setting wheel diameter"));
  auto* details = error->findChild<QPushButton*>(QStringLiteral("detailsButton"));
  ASSERT_NE(details, nullptr);
  QTest::mouseClick(details, Qt::LeftButton);
  // The details dialog is looked up only after the click and as a child of the error dialog, not
  // of the input dialog.
  auto* detailsDialog = error->findChild<QDialog*>(QStringLiteral("wheelDiameterErrorDetails"));
  ASSERT_NE(detailsDialog, nullptr);
  auto* errorText = detailsDialog->findChild<QLabel*>(QStringLiteral("errorText"));
  ASSERT_NE(errorText, nullptr);
  // Plain text keeps characters such as < in a message visible instead of having them read as
  // markup.
  EXPECT_EQ(errorText->textFormat(), Qt::PlainText);
  EXPECT_FALSE(errorText->text().isEmpty());
  detailsDialog->close();

  // A QPointer turns null when its object is deleted. The check below can therefore accept both
  // outcomes, deleted or merely hidden, without touching a dangling pointer.
  QPointer<QDialog> watched = error;
  QTest::mouseClick(error->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
  test::flushDeletes();
  EXPECT_TRUE(watched.isNull() || !watched->isVisible());
  // Dismissing the error must return the user to the input dialog, not close both.
  EXPECT_TRUE(dialog->isVisible());
}

// The error dialog and its details keep the dialogs' padding; the details button and OK, in that
// order, are a grey button and an outlined confirmation, not two lime ones side by side.
TEST(WheelDiameterErrorDialog, KeepsTheDialogsPaddingAndOneButtonOfEachRole) {
  ScopedTheme themed;
  QWidget host;
  host.show();
  // An image width of 0 would be a divisor of zero. It is refused, which is the quickest way to
  // get the error dialog.
  AdjustWheelDiameterDialog* dialog = applyWidths(host, QStringLiteral("0"), QStringLiteral("1000"));
  QDialog* error = dialog->errorDialog();
  ASSERT_NE(error, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(error));
  EXPECT_TRUE(hasKitFrame(error, {"detailsButton", "okButton"}));
  auto* details = error->findChild<QPushButton*>(QStringLiteral("detailsButton"));
  auto* ok = error->findChild<QPushButton*>(QStringLiteral("okButton"));
  const QColor lime = QColor::fromRgba(kButtonColor);
  // Three comparisons are needed: each button must differ from lime, and the two must also differ
  // from each other, which the first two checks alone would not show.
  EXPECT_FALSE(closeColours(buttonFace(details), lime, 40));
  EXPECT_FALSE(closeColours(buttonFace(ok), lime, 40));
  EXPECT_FALSE(closeColours(buttonFace(details), buttonFace(ok), 40));
  QTest::mouseClick(details, Qt::LeftButton);
  auto* detailsDialog = error->findChild<QDialog*>(QStringLiteral("wheelDiameterErrorDetails"));
  ASSERT_NE(detailsDialog, nullptr);
  EXPECT_TRUE(hasDialogPadding(detailsDialog));
  detailsDialog->close();
  error->close();
}

// The plain dialog with the error's text closes with the table's close text of the language.
TEST(WheelDiameterErrorDetails, CloseTheirPlainDialogWithTheLanguagesCloseText) {
  QWidget host;
  // The German scope is attached to the host before the dialog is created under it, so the
  // language is in place when the texts are looked up.
  auto* scope = new AppLocalizationsScope(QStringLiteral("de"), &host);
  host.show();
  AdjustWheelDiameterDialog* dialog = applyWidths(host, QStringLiteral("abc"), QStringLiteral("1000"));
  ASSERT_NE(dialog->errorDialog(), nullptr);
  QTest::mouseClick(dialog->errorDialog()->findChild<QPushButton*>(QStringLiteral("detailsButton")), Qt::LeftButton);
  auto* details = dialog->errorDialog()->findChild<QDialog*>(QStringLiteral("wheelDiameterErrorDetails"));
  ASSERT_NE(details, nullptr);
  const QString close = scope->localizations().general_close();
  // If the German text were also "Close", finding a button with it would not show that the
  // translation was used.
  ASSERT_NE(close, QStringLiteral("Close"));
  QPushButton* button = nullptr;
  for (auto* b : details->findChildren<QPushButton*>()) {
    if (b->text() == close) button = b;
  }
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(details->isVisible());
}

// Some texts are no number at all, such as "abc" and the empty one; others parse but are zero,
// negative or not finite. With a current diameter of 0 the widths are fine but the result is 0. In
// the last case both widths are positive and finite, yet 1e300 / 1e-300 overflows a double.
INSTANTIATE_TEST_SUITE_P(Entries, WheelDiameterInvalid,
                         ::testing::Values(InvalidCase{50000, "0", "1000"}, InvalidCase{50000, "abc", "1000"},
                                           InvalidCase{50000, "1000", ""}, InvalidCase{50000, "-1000", "1000"},
                                           InvalidCase{50000, "1000", "-5"}, InvalidCase{50000, "1000", "0"},
                                           InvalidCase{50000, "inf", "1000"}, InvalidCase{50000, "1000", "nan"},
                                           InvalidCase{0, "1000", "1010"},           // nothing positive comes out
                                           InvalidCase{50000, "1e-300", "1e300"}));  // does not fit

TEST(AdjustWheelDiameterDialog, EnterInTheMeasuredFieldAppliesAndCancelOnlyCloses) {
  QWidget host;
  host.show();
  std::vector<qint64> received;
  auto* dialog = new AdjustWheelDiameterDialog(
      1000, [&](qint64 d) { received.push_back(d); }, &host);
  dialog->open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Adjust based on measurement"));
  EXPECT_TRUE(dialog->imageWidthField()->text().isEmpty());
  QTest::keyClicks(dialog->imageWidthField(), QStringLiteral("200"));
  QTest::keyClicks(dialog->measuredWidthField(), QStringLiteral("201"));
  // Return in the second field does the work of OK: 1000 * 201 / 200 = 1005.
  QTest::keyClick(dialog->measuredWidthField(), Qt::Key_Return);
  EXPECT_EQ(received, std::vector<qint64>{1005});

  // The same input is entered again, so the only difference is the button pressed. The list must
  // still hold just the one result from the first dialog.
  auto* second = new AdjustWheelDiameterDialog(
      1000, [&](qint64 d) { received.push_back(d); }, &host);
  second->open();
  QTest::keyClicks(second->imageWidthField(), QStringLiteral("200"));
  QTest::keyClicks(second->measuredWidthField(), QStringLiteral("201"));
  QTest::mouseClick(second->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(received.size(), 1u);
}

// The function returns either the new diameter or a text describing the refusal. For 1 * 1 / 1000
// = 0.001 the rounded result is 0, hence the text; 148060 * 1.01 = 149540.6 becomes 149541.
TEST(AdjustWheelDiameterDialog, ComputationTable) {
  EXPECT_EQ(std::get<qint64>(adjustedWheelDiameter(50000, QStringLiteral("1000"), QStringLiteral("1010"))), 50500);
  EXPECT_EQ(std::get<qint64>(adjustedWheelDiameter(5, QStringLiteral("2"), QStringLiteral("1"))), 3);  // 2.5 -> 3
  EXPECT_TRUE(std::holds_alternative<QString>(adjustedWheelDiameter(1, QStringLiteral("1000"), QStringLiteral("1"))));
  EXPECT_EQ(std::get<qint64>(adjustedWheelDiameter(148060, QStringLiteral("1000"), QStringLiteral("1010"))), 149541);
}

// The printer holds the diameter in 32 unsigned bits: a result beyond is refused like a bad width.
TEST(AdjustWheelDiameterDialog, ResultsOutsideThePrintersRangeAreRefused) {
  struct Case {
    qint64 current;
    const char* image;
    const char* measured;
    std::optional<qint64> result;
  };
  // The largest accepted result is 4294967295, which is 2^32 - 1, and the smallest is 1. The
  // limits apply after rounding, so 0.5 passes as 1 while 0.33 fails as 0.
  const Case cases[] = {
      {4294967295, "1", "1", 4294967295},
      {4294967295, "1000", "1001", std::nullopt},
      {2147483648, "1", "2", std::nullopt},  // exactly 2^32
      {1, "3", "1", std::nullopt},           // 0.33 rounds to 0
      {1, "2", "1", 1},                      // 0.5 rounds away from zero
  };
  for (const Case& c : cases) {
    const auto got = adjustedWheelDiameter(c.current, QString::fromLatin1(c.image), QString::fromLatin1(c.measured));
    if (c.result) {
      // The assertion comes first because std::get throws when the variant holds the other type. A
      // wrong refusal is then reported with its input instead of as an exception.
      ASSERT_TRUE(std::holds_alternative<qint64>(got)) << c.current << " " << c.measured;
      EXPECT_EQ(std::get<qint64>(got), *c.result);
    } else {
      EXPECT_TRUE(std::holds_alternative<QString>(got)) << c.current << " " << c.measured;
    }
  }
}

}  // namespace
}  // namespace kv::test
