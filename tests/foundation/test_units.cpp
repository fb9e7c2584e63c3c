/*
 * Pins the text that lengths, feet and inches, byte sizes, percentages and plain numbers take in
 * different locales, and the conversions between millimetres and the units a user types. Most
 * tests are tables of an input and its exact text, with the locale and value in the failure
 * message. Lengths go in as millimetres, are converted to the unit, rounded and only then grouped
 * and signed; the tables pick values where that order shows. Separators written out in one test
 * are compared with those of QLocale in another.
 */
#include "foundation/units.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv::test {
namespace {

// One combination of unit and options for the same length; noSuffix leaves off the unit's text.
struct LengthCase {
  Unit unit;
  bool precise;
  bool noSuffix;
  const char* expected;
};

// Precise adds one decimal to what the unit normally has: none becomes one for millimetres, one
// becomes two for centimetres and decimal inches. 1234.56 mm is 48.6047 inches, so the precise
// form is "48.60" and keeps its trailing zero.
TEST(FormatLength, EnglishSeparatorsForEveryUnitAndOption) {
  const LengthCase cases[] = {
      {Unit::mm, false, false, "1,235 mm"},
      {Unit::mm, true, false, "1,234.6 mm"},
      {Unit::mm, false, true, "1,235"},
      {Unit::cm, false, false, "123.5 cm"},
      {Unit::cm, true, false, "123.46 cm"},
      {Unit::cm, false, true, "123.5"},
      {Unit::deimalInch, false, false, "48.6 inch"},
      {Unit::deimalInch, true, false, "48.60 inch"},
      {Unit::deimalInch, false, true, "48.6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::formatLength(c.unit, "en", 1234.56, c.precise, c.noSuffix).toStdString(), c.expected)
        << kv::unitText(c.unit).toStdString() << " precise=" << c.precise << " noSuffix=" << c.noSuffix;
  }
}

TEST(FormatLength, UsesTheLocalesSeparatorsAndIgnoresNoSuffixForFeet) {
  EXPECT_EQ(kv::formatLength(Unit::mm, "de", 1234567.8), QStringLiteral("1.234.568 mm"));
  EXPECT_EQ(kv::formatLength(Unit::cm, "de", 1234.56), QStringLiteral("123,5 cm"));
  // 1000 mm is 39.370 inches, or 3 feet and 3.370 inches. 0.370 inch is 5.9 sixteenths, rounded to
  // 6 and reduced to 3/8. The inch mark stays although noSuffix is set, because without it the
  // last number could not be read.
  EXPECT_EQ(kv::formatLength(Unit::fractInch, "en", 1000, false, true), QStringLiteral("3 ' 3 3/8\""));
  // A locale the formatter does not know formats as English.
  EXPECT_EQ(kv::formatLength(Unit::mm, "zz", 1234.56), QStringLiteral("1,235 mm"));
  // The sign is settled after rounding, so a length that rounds to zero shows no minus.
  EXPECT_EQ(kv::formatLength(Unit::mm, "en", -0.2), QStringLiteral("0 mm"));
}

TEST(FormatLength, NegativeLengthsKeepTheirSignInEveryLocale) {
  // Arabic does not read its own negative numbers back; the sign must not depend on that. Every
  // locale writes Latin digits and the plain minus (Hebrew's keeps its left-to-right mark).
  for (const char* locale : {"en", "de", "ar", "he", "ja"}) {
    const QString text = kv::formatLength(Unit::mm, locale, -208);
    // U+200E is the invisible left-to-right mark that Hebrew puts with its minus. It is removed
    // from a copy, since remove changes the string it is called on.
    EXPECT_EQ(QString(text).remove(QChar(0x200E)), QStringLiteral("-208 mm")) << locale;
    EXPECT_EQ(kv::formatLength(Unit::mm, locale, -0.2), QStringLiteral("0 mm")) << locale;
  }
}

// Every locale groups by three with its own separators; es and pl would not group four digits
// by their own minimum-grouping rule, and would then mis-group seven.
TEST(FormatLength, GroupsByThreeInEveryLocale) {
  struct Case {
    const char* locale;
    double millimetres;
    Unit unit;
    bool precise;
    const char* expected;
  };
  // Lengths of four to seven digits cover one and two separators and the leading groups of one,
  // two and three digits. Rounding comes before grouping: 999.96 becomes 1,000.0 and gains a
  // separator, while 999.4 stays at 999. In the decimal inch case 31352.6 / 25.4 is 1234.354,
  // which gives "1,234.35".
  const Case cases[] = {
      {"es", 1234.56, Unit::mm, false, "1.235 mm"},
      {"es", 12345, Unit::mm, false, "12.345 mm"},
      {"es", 123456, Unit::mm, false, "123.456 mm"},
      {"es", 1234567, Unit::mm, false, "1.234.567 mm"},
      {"es", 1234.56, Unit::mm, true, "1.234,6 mm"},
      {"es", 12345.6, Unit::cm, false, "1.234,6 cm"},
      {"es", -1234567, Unit::mm, false, "-1.234.567 mm"},
      {"pl", 1234, Unit::mm, false, "1\u00a0234 mm"},
      {"pl", 12345, Unit::mm, false, "12\u00a0345 mm"},
      {"pl", 123456, Unit::mm, false, "123\u00a0456 mm"},
      {"pl", 1234567, Unit::mm, false, "1\u00a0234\u00a0567 mm"},
      {"pl", 1234.56, Unit::mm, true, "1\u00a0234,6 mm"},
      {"de", 1234, Unit::mm, false, "1.234 mm"},
      {"de", 12345, Unit::mm, false, "12.345 mm"},
      {"de", 123456, Unit::mm, false, "123.456 mm"},
      {"de", 1234567, Unit::mm, false, "1.234.567 mm"},
      {"en", 1234, Unit::mm, false, "1,234 mm"},
      {"en", 12345, Unit::mm, false, "12,345 mm"},
      {"en", 123456, Unit::mm, false, "123,456 mm"},
      {"en", 1234567, Unit::mm, false, "1,234,567 mm"},
      {"en", 31352.6, Unit::deimalInch, true, "1,234.35 inch"},
      {"en", 999.96, Unit::mm, true, "1,000.0 mm"},
      {"en", 999.4, Unit::mm, false, "999 mm"},
      {"ar", 1234, Unit::mm, false, "1,234 mm"},
      {"ar", 12345, Unit::mm, false, "12,345 mm"},
      {"ar", 123456, Unit::mm, false, "123,456 mm"},
      {"ar", 1234567, Unit::mm, false, "1,234,567 mm"},
      {"ar", 1234.5, Unit::mm, true, "1,234.5 mm"},
      // French groups with its own narrow no-break space.
      {"fr", 1250, Unit::mm, true, "1\u202f250,0 mm"},
      {"fr", 2250, Unit::mm, false, "2\u202f250 mm"},
      {"fr", 1234567, Unit::cm, false, "123\u202f456,7 cm"},
  };
  for (const auto& c : cases) {
    // The escapes in the table are the no-break spaces that Polish and French group with; an
    // ordinary space in their place would fail the comparison, though it looks the same.
    EXPECT_EQ(kv::formatLength(c.unit, c.locale, c.millimetres, c.precise).toStdString(),
              QString::fromUtf8(c.expected).toStdString())
        << c.locale << " " << c.millimetres << " " << kv::unitText(c.unit).toStdString();
  }
  // Feet take the same pattern.
  EXPECT_EQ(kv::formatFeetInches("es", false, 1234567 * 25.4 * 12), QStringLiteral("1.234.567 ' 0\""));
}

// Normal output rounds to sixteenths of an inch and precise output to 256ths, both reduced to
// lowest terms. Feet appear only from 12 inches on.
TEST(FormatFeetInches, FractionsCarriesAndNegatives) {
  struct Case {
    double mm;
    const char* normal;
    const char* precise;
  };
  // 304.5 mm is 11.988 inches. In sixteenths the fraction rounds up to a full inch, which carries
  // into "1 ' 0"; in 256ths it stays below as 253/256. -0.1 mm shows the sign rule: it is 0 in
  // sixteenths, so no minus, but -1/256 when precise.
  const Case cases[] = {
      {0, "0", "0"},
      {12.7, "1/2", "1/2"},
      {25.4, "1", "1"},
      {304.8, "1 ' 0", "1 ' 0"},
      {1000, "3 ' 3 3/8", "3 ' 3 95/256"},
      {23.8, "15/16", "15/16"},
      {301, "11 7/8", "11 109/128"},
      {304.5, "1 ' 0", "11 253/256"},
      // Negative lengths are the negative of the positive text.
      {-25.4, "-1", "-1"},
      {-1000, "-3 ' 3 3/8", "-3 ' 3 95/256"},
      {-0.1, "0", "-1/256"},
      {3048 * 1000.0, "10,000 ' 0", "10,000 ' 0"},
  };
  for (const auto& c : cases) {
    // The table leaves out the closing inch mark, which is added here for both forms.
    EXPECT_EQ(kv::formatFeetInches("en", false, c.mm).toStdString(), std::string(c.normal) + "\"") << c.mm;
    EXPECT_EQ(kv::formatFeetInches("en", true, c.mm).toStdString(), std::string(c.precise) + "\"") << c.mm;
  }
}

TEST(FormatByteSize, RoundingAndRange) {
  struct Case {
    double count;
    const char* expected;
  };
  // The unit is chosen before rounding: 1048575 bytes is still under 1024 kB, so it shows as
  // "1,024 kB" and not as 1 MB. TB is the largest unit, so bigger counts keep growing in it. Zero,
  // negative and NaN counts give a bare "0" without a unit.
  const Case cases[] = {
      {0, "0"},
      {-5, "0"},
      {std::nan(""), "0"},
      {0.5, "0.5 B"},
      {1, "1 B"},
      {1023, "1,023 B"},
      {1024, "1 kB"},
      {1536, "1.5 kB"},
      {1048575, "1,024 kB"},
      {5.0 * 1024 * 1024 * 1024, "5 GB"},
      {std::pow(1024.0, 5), "1,024 TB"},
      {std::pow(1024.0, 6), "1,048,576 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::formatByteSize(c.count).toStdString(), c.expected) << c.count;
}

TEST(Units, EntryConversionsAndMicrometres) {
  // Both inch units convert an entry as plain inches, so 2 gives 50.8 mm in either; the fraction
  // form concerns only the display.
  EXPECT_DOUBLE_EQ(kv::entryToMillimetres(Unit::mm, 12.5), 12.5);
  EXPECT_DOUBLE_EQ(kv::entryToMillimetres(Unit::cm, 12.5), 125);
  EXPECT_DOUBLE_EQ(kv::entryToMillimetres(Unit::fractInch, 2), 50.8);
  EXPECT_DOUBLE_EQ(kv::entryToMillimetres(Unit::deimalInch, 2), 50.8);
  EXPECT_DOUBLE_EQ(kv::millimetresToEntry(Unit::cm, 125), 12.5);
  EXPECT_DOUBLE_EQ(kv::millimetresToEntry(Unit::deimalInch, 50.8), 2);
  // 1.2345 mm is 1234.5 micrometres; the half rounds away from zero, which keeps positive and
  // negative lengths symmetric.
  EXPECT_EQ(kv::millimetresToMicrometres(1.2345), 1235);
  EXPECT_EQ(kv::millimetresToMicrometres(-1.2345), -1235);
  // Values beyond 64 bits stop at the nearest limit, as converting such a double to an integer
  // directly would be undefined. NaN has no nearest limit and gives no value.
  EXPECT_EQ(kv::millimetresToMicrometres(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(kv::millimetresToMicrometres(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(kv::millimetresToMicrometres(std::nan("")).has_value());
  EXPECT_EQ(kv::unitText(Unit::deimalInch), QStringLiteral("Unit.deimalInch"));
  // The four units have the indices 0 to 3; any other index gives no value, so a stored number has
  // to be checked before use.
  EXPECT_FALSE(kv::unitFromIndex(4).has_value());
  EXPECT_EQ(kv::unitFromIndex(2), Unit::fractInch);
}

}  // namespace

TEST(FormatPercent, OneFormPerLocaleWithLatinDigits) {
  struct Case {
    const char* locale;
    double percent;
    int decimals;
    const char* expected;
  };
  // The sign follows the number without a space, also in French and German, and comes first only
  // in Turkish. Values over 100 are not capped, and 1234 is grouped as "1.234%" in Italian.
  const Case cases[] = {
      {"en", 75, 0, "75%"},    {"ja", 100, 0, "100%"},   {"ko", 0, 0, "0%"},       {"de", 75, 0, "75%"},
      {"gsw", 200, 0, "200%"}, {"fr", 12.5, 1, "12,5%"}, {"es", 75, 0, "75%"},     {"cs", 75, 0, "75%"},
      {"tr", 75, 0, "%75"},    {"ar", 75, 0, "75%"},     {"he", 12.5, 1, "12.5%"}, {"it", 1234, 0, "1.234%"},
      {"nl", 75, 0, "75%"},    {"pl", 75, 0, "75%"},     {"pt", 75, 0, "75%"},     {"", 75, 0, "75%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::formatPercent(c.percent, QString::fromLatin1(c.locale), c.decimals), QString::fromUtf8(c.expected))
        << c.locale;
  }
}

// A plain number takes the same groups and separators as a length of its locale.
TEST(FormatDecimal, TheLocalesSeparatorsAndGroupsOfThree) {
  struct Case {
    const char* locale;
    double value;
    int decimals;
    const char* expected;
  };
  // The number of decimals is fixed, so 72 with two gives "72.00". A negative count acts as zero,
  // -0.04 at one decimal loses its minus, and an unknown locale is written as English.
  const Case cases[] = {
      {"en", 72, 2, "72.00"},
      {"de", 72, 2, "72,00"},
      {"it", 7.2, 2, "7,20"},
      {"tr", 1234.5, 1, "1.234,5"},
      {"fr", 1234.5, 1, "1\u202f234,5"},
      {"ar", 1234.5, 2, "1,234.50"},
      {"ja", 30, 1, "30.0"},
      {"pt", -0.04, 1, "0,0"},
      {"", 464.516, 2, "464.52"},
      {"xx-nowhere", 12.5, 1, "12.5"},
      {"nl", 100, -1, "100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::formatDecimal(QString::fromLatin1(c.locale), c.value, c.decimals), QString::fromUtf8(c.expected))
        << c.locale << " " << c.value;
  }
}

// A label's colon follows it at once.
TEST(LabelWithColon, TheColonFollowsTheLabelAtOnce) {
  EXPECT_EQ(kv::labelWithColon(QStringLiteral("Distance")), QStringLiteral("Distance:"));
  EXPECT_EQ(kv::labelWithColon(QStringLiteral("Taille")), QStringLiteral("Taille:"));
}

// Every language groups with the separator that its locale has, whatever character that is (Arabic
// writes Latin digits and separators, as in the cases above).
TEST(FormatLength, GroupsWithTheSeparatorOfTheLocalePassedIn) {
  for (const char* code : {"en", "cs", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "tr", "pl", "pt"}) {
    const QLocale locale{QString::fromLatin1(code)};
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    // The expected text is built from QLocale's own separators, so the check follows the locale
    // data of the Qt in use. 1234567.34 has two groups and rounds to one decimal, 3.
    EXPECT_EQ(kv::formatLength(Unit::mm, QString::fromLatin1(code), 1234567.34, true),
              QStringLiteral("1") + group + QStringLiteral("234") + group + QStringLiteral("567") + point +
                  QStringLiteral("3 mm"))
        << code;
  }
  // Pins the narrow no-break space that the French rows in the tables above spell out; if the
  // locale data changed, this line would show the cause.
  EXPECT_EQ(QLocale(QStringLiteral("fr")).groupSeparator(), QStringLiteral("\u202f"));
}

// The pieces of a size, a resolution and a temperature, in the forms the screens write them.
TEST(UnitForms, SizePairsResolutionsAndTemperatures) {
  EXPECT_EQ(kv::unitSign(Unit::mm), "mm");
  EXPECT_EQ(kv::unitSign(Unit::cm), "cm");
  // Both inch units share one sign, so it cannot tell them apart.
  EXPECT_EQ(kv::unitSign(Unit::fractInch), "\"");
  EXPECT_EQ(kv::unitSign(Unit::deimalInch), "\"");
  // The numbers arrive as finished text and pass through unchanged; the join sets only the spaces
  // around the x, and the sign follows once, after the second number.
  EXPECT_EQ(kv::formatSizePair("1,000", "750", Unit::mm, kv::SizeJoin::tight), "1,000x750 mm");
  EXPECT_EQ(kv::formatSizePair("47.24", "19.69", Unit::deimalInch, kv::SizeJoin::spaced), "47.24 x 19.69 \"");
  EXPECT_EQ(kv::formatResolution(600, 720), "600x720");
  EXPECT_EQ(kv::formatResolution(300, 11306), "300x11306") << "the printer's dots are not grouped";
  EXPECT_EQ(kv::formatVolume(4.66), "4.7 ml") << "the ink's point is \".\" in every language";
  EXPECT_EQ(kv::formatVolume(1234.5), "1234.5 ml") << "and its volume not grouped";
  EXPECT_EQ(kv::formatMillilitreNumber(0.04), "0.0");
  // An infinite volume shows as a dash, without a unit, instead of as a number.
  EXPECT_EQ(kv::formatVolume(std::numeric_limits<double>::infinity()), QStringLiteral("–"));
  EXPECT_EQ(kv::formatTemperature(48), QStringLiteral("48°C"));
  // The second argument puts a space before the degree sign.
  EXPECT_EQ(kv::formatTemperature(-5, true), QStringLiteral("-5 °C"));
}

}  // namespace kv::test
