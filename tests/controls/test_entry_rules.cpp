/*
 * Pins the rules that turn an entry's text into a stored value and back, without building a
 * widget. Typed text goes through the filters first, and the conversions then read what the
 * filters kept, so the dwell cases check both the text shown and the number stored. An optional
 * result separates text that is no number from a real zero. The later tests cover the limit
 * toggle's colour and command, the underline's geometry, the image name, the move choices and the
 * printer address. Most are tables of input and expected result, so a new case is usually one more
 * row.
 */
#include "controls/entry_rules.h"
#include "foundation/printer_address.h"
#include "printer/proto/k5.pb.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::test {
namespace {

// What a digits-only integer entry with the clamp keeps after the user's edit.
QString afterIntegerFilters(const QString& typed, std::int64_t max) {
  // The cursor goes to the end, where it stands after typing.
  const TextEditValue typedValue{typed, static_cast<int>(typed.size())};
  // The digits filter has to run first, because the clamp empties a text it can't read as an
  // integer: "3x0" becomes "30" and is kept, and "ab" becomes "" and stays empty instead of
  // turning into 0.
  return clampIntegerText(digitsOnlyFilter({}, typedValue), 0, max).text;
}

}  // namespace

// No language plays a part, not even one that groups thousands with ".": the point is the
// decimal point, as the fields' prefills write it.
TEST(DecimalEntry, ReadsTheWholeTextWithThePointAsTheDecimalPoint) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Text with a comma, an exponent, a unit, inner spaces or a second point is refused as a whole,
  // never read up to the first bad character. Spaces around the number and a missing digit on one
  // side of the point are accepted.
  const Case cases[] = {
      {"1,000", std::nullopt},  // a comma in no locale
      {"0,005", std::nullopt},
      {"12,5", std::nullopt},
      {"12.5", 12.5},
      {" 12.5 ", 12.5},
      {"3.97", 3.97},
      {"3.970", 3.97},
      {"1234.567", 1234.567},  // the move dialog's prefill at 1 234 567 um
      {"0.005", 0.005},
      {"1.000", 1.0},
      {"-1.000", -1.0},
      {".970", 0.97},
      {"1.0000", 1.0},
      {"1.00", 1.0},
      {"-0.25", -0.25},
      {"+3.", 3.0},
      {".5", 0.5},
      {"-0", -0.0},
      {"5 mm", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1e3", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1.000,5", std::nullopt},
      {"1.000.000", std::nullopt},
      {"1,000,000", std::nullopt},
      {"0x10", std::nullopt},
      {"1 000", std::nullopt},
  };
  for (const Case& c : cases) {
    // The doubles are compared exactly, so "3.970" must give the very double that the literal 3.97
    // gives. Since -0.0 equals 0.0, the "-0" row holds for either sign of zero.
    EXPECT_EQ(parseDecimalEntry(QString::fromUtf8(c.text)), c.value) << c.text;
  }
  // 400 nines lie beyond the largest double, about 1.8e308. The entry is still a well-formed
  // number, so it gives infinity and not nullopt, which leaves a caller free to clamp it.
  EXPECT_EQ(parseDecimalEntry(QString(400, QLatin1Char('9'))), inf) << "too many digits is infinite";
}

TEST(EntryFilters, DigitsOnlyDropsEverythingElseAndKeepsTheCursorAfterTheSameDigit) {
  // Four characters, "1a2-", stand before the cursor and two of them are digits, so it ends at 2,
  // between the 2 and the 3.
  const TextEditValue out = digitsOnlyFilter({}, {QStringLiteral("1a2-b3"), 4});  // cursor after "2-"
  EXPECT_EQ(out.text, "123");
  EXPECT_EQ(out.cursor, 2);
}

TEST(EntryFilters, ClampReadsAnIntegerOrEmptiesTheText) {
  struct Case {
    QString text;
    int cursor;
    QString expected;
    int expectedCursor;
  };
  // An empty text stays empty and does not become the minimum, so the user can clear the field. A
  // number too large for 64 bits empties the text too, while a readable one above the maximum
  // becomes the maximum.
  const Case cases[] = {
      {"75", 2, "60", 2}, {"007", 3, "7", 1},  // leading zeros go, the cursor stays inside the new text
      {"", 0, "", 0},     {"99999999999999999999", 20, "", 0},  // too large for 64 bits
      {"42", 1, "42", 1}, {"0", 1, "0", 1},
  };
  for (const Case& c : cases) {
    const TextEditValue out = clampIntegerText({c.text, c.cursor}, 0, 60);
    EXPECT_EQ(out.text, c.expected) << c.text.toStdString();
    EXPECT_EQ(out.cursor, c.expectedCursor) << c.text.toStdString();
  }
}

TEST(DwellTime, TimeFieldClampsAndStoresMilliseconds) {
  struct Case {
    QString typed;
    QString shown;
    std::int64_t stored;
  };
  // The stored value comes from the text after the clamp: "75" shows "60" and stores 60 * 1000 =
  // 60000. An empty field stores 0.
  const Case cases[] = {{"75", "60", 60000}, {"007", "7", 7000}, {"", "", 0}, {"ab", "", 0}, {"3x0", "30", 30000}};
  for (const Case& c : cases) {
    const QString shown = afterIntegerFilters(c.typed, kDwellTimeMaxSeconds);
    EXPECT_EQ(shown, c.shown) << c.typed.toStdString();
    EXPECT_EQ(dwellTimeMillisecondsFromText(shown), c.stored) << c.typed.toStdString();
  }
}

TEST(DwellTime, DistanceFieldClampsPerUnitAndStoresCentimetres) {
  struct Case {
    Unit unit;
    QString typed;
    QString shown;
    std::int64_t stored;
  };
  // The bound is 400 cm in the field's own unit: 4000 mm, or 157 whole inches, as 400 / 2.54 =
  // 157.48. Storing rounds to whole centimetres with halves going up, so 5 mm gives 1, 4 mm gives
  // 0 and 15 mm gives 2. 157 inches are 398.78 cm, stored as 399.
  const Case cases[] = {
      {Unit::mm, "5000", "4000", 400},
      {Unit::mm, "5", "5", 1},
      {Unit::mm, "4", "4", 0},
      {Unit::mm, "15", "15", 2},
      {Unit::cm, "401", "400", 400},
      {Unit::fractInch, "200", "157", 399},
      {Unit::deimalInch, "200", "157", 399},
      {Unit::cm, "", "", 0},
  };
  for (const Case& c : cases) {
    // The bound depends on the unit, so the same digits can pass in one unit and be clamped in
    // another.
    const QString shown = afterIntegerFilters(c.typed, dwellDistanceUpperBound(c.unit));
    EXPECT_EQ(shown, c.shown) << c.typed.toStdString();
    EXPECT_EQ(dwellStartFromDistanceText(c.unit, shown), c.stored) << c.typed.toStdString();
  }
  EXPECT_EQ(dwellDistanceSuffix(Unit::mm), "mm");
  EXPECT_EQ(dwellDistanceSuffix(Unit::cm), "cm");
  EXPECT_EQ(dwellDistanceSuffix(Unit::fractInch), "\"");
  EXPECT_EQ(dwellDistanceSuffix(Unit::deimalInch), "\"");
}

TEST(DwellTime, StartTextsRoundTheStoredValues) {
  EXPECT_EQ(dwellTimeTextFromMilliseconds(7000), "7");
  EXPECT_EQ(dwellTimeTextFromMilliseconds(2500), "3");  // halves away from zero
  EXPECT_EQ(dwellTimeTextFromMilliseconds(2499), "2");
  EXPECT_EQ(dwellDistanceTextFromStart(Unit::mm, 40), "400");
  EXPECT_EQ(dwellDistanceTextFromStart(Unit::cm, 40), "40");
  // This is the way back from the 157 inch entry above, which stored 399, so the number survives
  // the round trip.
  EXPECT_EQ(dwellDistanceTextFromStart(Unit::deimalInch, 399), "157");  // 3990 mm = 157.09 in
  EXPECT_EQ(dwellDistanceTextFromStart(Unit::fractInch, 10), "4");      // 100 mm = 3.94 in
}

TEST(LaserOffset, EntriesAreNegatedMicrometresWithinTenMillimetres) {
  struct Case {
    Unit unit;
    QString text;
    std::optional<std::int32_t> stored;
  };
  // An entry is converted to micrometres, limited to 10000 either way, rounded and negated. So 0.1
  // inch is 2540 and stores -2540, and -3 cm is -30000, limited to -10000, and stores 10000. Half
  // a micrometre rounds away from zero on both sides. "1e400" is refused for its exponent, while
  // the long row of nines is a plain number and is limited.
  const Case cases[] = {
      {Unit::mm, "0.5", -500},           {Unit::mm, "-0.25", 250},
      {Unit::mm, "20", -10000},          {Unit::cm, "-3", 10000},
      {Unit::mm, "-", std::nullopt},     {Unit::mm, "", std::nullopt},
      {Unit::cm, "0.05", -500},          {Unit::deimalInch, "0.1", -2540},
      {Unit::fractInch, "-0.1", 2540},   {Unit::mm, "0.0005", -1},
      {Unit::mm, "-0.0005", 1},          {Unit::mm, "3.", -3000},
      {Unit::mm, "1e400", std::nullopt}, {Unit::mm, "99999999999999999999999", -10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(laserOffsetFromEntry(c.unit, c.text), c.stored) << c.text.toStdString();
  }
}

TEST(InkShotCount, ValidationRecommendsThree) {
  const QString prefix = QStringLiteral("Recommended: ");
  // Two results must be kept apart: nullopt means the count is fine, while an absent text gives a
  // message that is present but empty.
  EXPECT_EQ(inkShotCountValidation(std::nullopt, prefix), QString());
  EXPECT_EQ(inkShotCountValidation(QStringLiteral("3"), prefix), std::nullopt);
  // The prefix already ends in a space and the rule adds another, hence the two spaces in the
  // expected text. Text that is no integer gets the same recommendation as a wrong count.
  for (const char* other : {"1", "2", "4", "5", "", "abc", "3.5"}) {
    EXPECT_EQ(inkShotCountValidation(QString::fromLatin1(other), prefix), QStringLiteral("Recommended:  3")) << other;
  }
}

TEST(InkShotCount, ValueIsTruncatedTowardsZero) {
  EXPECT_EQ(inkShotCountFromValue(4.0), 4);
  EXPECT_EQ(inkShotCountFromValue(4.9), 4);
  EXPECT_EQ(inkShotCountFromValue(-1.5), -1);
  // Converting a double outside the integer's range is undefined in C++, so the function has to
  // catch such values before the cast: too large gives the maximum, NaN gives 0.
  EXPECT_EQ(inkShotCountFromValue(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(inkShotCountFromValue(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(UpperLimitToggle, ColourFollowsTheLimits) {
  // The first limit decides whenever it is set, whatever the second holds. Only without it does
  // the second choose between the plain colour and the warning.
  EXPECT_EQ(upperLimitColorRole(std::nullopt, std::nullopt), UpperLimitColorRole::blinkingWarning);
  EXPECT_EQ(upperLimitColorRole(std::nullopt, 90000), UpperLimitColorRole::onSurface);
  EXPECT_EQ(upperLimitColorRole(80000, 80000), UpperLimitColorRole::primary);
  EXPECT_EQ(upperLimitColorRole(80000, std::nullopt), UpperLimitColorRole::primary);
}

TEST(UpperLimitToggle, CommandSetsAtThePositionOrClears) {
  const k5::DeviceMessage set = upperLimitToggleCommand(std::nullopt, 123456);
  ASSERT_TRUE(set.has_controlvmax());
  ASSERT_TRUE(set.controlvmax().has_value());
  // The kind is checked before the data, because reading an unset oneof member in protobuf just
  // returns the default 0.
  ASSERT_EQ(set.controlvmax().value().kind_case(), k5::globals::NullableInt::kData);
  EXPECT_EQ(set.controlvmax().value().data(), 123456);

  const k5::DeviceMessage clear = upperLimitToggleCommand(80000, 123456);
  // Clearing still sends the field, with no value inside. Without this check, a message that never
  // mentions the limit would pass as a clear.
  ASSERT_TRUE(clear.has_controlvmax());
  EXPECT_FALSE(clear.controlvmax().has_value());
}

TEST(PrintStepUnderline, GeometryExamples) {
  struct Case {
    double barWidth;
    int current;
    bool active;
    double page;
    double left;
    double width;
  };
  // At 900 each page moves the bar by 300, so page 1.5 gives 450 and page 7, limited to step 3,
  // gives 900. Between two pages both values are interpolated: at 400 with step 1 current, page
  // 1.5 lies halfway between pages 1 and 2, so left is (48 + 181.333) / 2 = 114.667 and width is
  // (150 + 48) / 2 = 99.
  const Case cases[] = {
      {900, 0, false, 1.5, 450, 300}, {900, 2, false, 7, 900, 300},  // page clamped to the last step
      {900, 0, true, 3, 600, 300},                                   // while printing, to the step before it
      {400, 1, false, 1, 48, 150},    {400, 1, false, 1.5, 114.666667, 99}, {400, 1, false, 2, 181.333333, 48},
      {360, 0, false, 0, 0, 120},     {400, 0, true, 2, 96, 133.333333},    {400, 1, false, 0, 0, 48},
      {400, 1, false, -3, 0, 48},  // page clamped to 0
  };
  for (const Case& c : cases) {
    UnderlineInput in;
    in.barWidth = c.barWidth;
    in.currentIndex = c.current;
    in.printActive = c.active;
    in.page = c.page;
    const UnderlineGeometry g = printStepUnderline(in);
    // The expected values are rounded to six decimals, so the comparison needs a tolerance.
    EXPECT_NEAR(g.left, c.left, 1e-4) << c.barWidth << " page " << c.page;
    EXPECT_NEAR(g.width, c.width, 1e-4) << c.barWidth << " page " << c.page;
  }
}

TEST(PrintStepUnderline, DegenerateInputsGiveNoBar) {
  UnderlineInput in;
  in.barWidth = 0;
  EXPECT_EQ(printStepUnderline(in).width, 0);
  in.barWidth = 400;
  in.stepCount = 1;
  EXPECT_EQ(printStepUnderline(in).width, 0);
  // The input is reused, so the valid step count comes back first and NaN is the only odd value
  // left. NaN fails every ordered comparison, so limiting the page to a range need not catch it.
  in.stepCount = 4;
  in.page = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(printStepUnderline(in).left, 0);
}

TEST(ImageNameField, TakesTheFileNameAndKeepsEditsUntilTheImageChanges) {
  TextController controller;
  ImageNameFieldState state(controller);
  state.start(std::nullopt);
  EXPECT_EQ(controller.text(), "");

  EXPECT_TRUE(state.update(QStringLiteral("/images/wall/mural.final.png")));
  EXPECT_EQ(controller.text(), "mural.final.png");
  controller.setText(QStringLiteral("my mural"));
  // Only the file name is compared, so the same name in another folder counts as unchanged and the
  // user's edit stays.
  EXPECT_FALSE(state.update(QStringLiteral("/other/place/mural.final.png")));  // same name
  EXPECT_EQ(controller.text(), "my mural");
  EXPECT_TRUE(state.update(QStringLiteral("/images/cat.jpg")));
  EXPECT_EQ(controller.text(), "cat.jpg");
  EXPECT_EQ(state.lastShown(), "cat.jpg");
}

TEST(MoveToPosition, ChoicesStayConsistent) {
  MoveToPositionChoice choice;
  EXPECT_TRUE(choice.vertical);
  EXPECT_FALSE(choice.relative);
  // Horizontal and absolute never hold together: leaving vertical switches relative on, and
  // leaving relative below switches vertical back on.
  choice.chooseVertical(false);
  EXPECT_TRUE(choice.relative);
  choice.chooseRelative(false);
  EXPECT_TRUE(choice.vertical);
  EXPECT_EQ(nextPreviewLayer(0), 1);
  EXPECT_EQ(nextPreviewLayer(1), 0);
}

TEST(PrinterAddress, HostNamesAndIpv4AddressesAreTrimmedOthersRefused) {
  struct Case {
    const char* text;
    std::optional<QString> expected;
  };
  // A text made only of numbers and dots must be a full IPv4 address, so "10.23.42" and
  // "4294967295" are not taken as host names. A leading zero is refused, as some parsers read it
  // as octal. A final dot is kept on a host name but refused after an address. Ports, schemes,
  // paths and IPv6 are refused.
  const Case cases[] = {
      {"10.23.42.1", QStringLiteral("10.23.42.1")},
      {"  192.168.0.7 \n", QStringLiteral("192.168.0.7")},
      {"korvane-k5.local", QStringLiteral("korvane-k5.local")},
      {"printer", QStringLiteral("printer")},
      {"printer.lan.", QStringLiteral("printer.lan.")},
      {"0.0.0.0", QStringLiteral("0.0.0.0")},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"10.23.42", std::nullopt},
      {"010.23.42.1", std::nullopt},
      {"4294967295", std::nullopt},
      {"10.23.42.1:9002", std::nullopt},
      {"ws://10.23.42.1", std::nullopt},
      {"10.23.42.1/x", std::nullopt},
      {"printer..lan", std::nullopt},
      {"-printer", std::nullopt},
      {"printer-", std::nullopt},
      {"my printer", std::nullopt},
      {"pr@inter", std::nullopt},
      {"fe80::1", std::nullopt},
      {"10.23.42.1.", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizedPrinterAddress(QString::fromLatin1(c.text)), c.expected) << c.text;
  }
  // 63 characters is the DNS limit for one label.
  EXPECT_TRUE(normalizedPrinterAddress(QString(63, QLatin1Char('a'))).has_value());
  EXPECT_FALSE(normalizedPrinterAddress(QString(64, QLatin1Char('a'))).has_value());
  EXPECT_FALSE(normalizedPrinterAddress(QStringLiteral("d\u00e9j\u00e0")).has_value());
}

}  // namespace kv::test
