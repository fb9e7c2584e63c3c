#include "foundation/units.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

struct DurationCase {
  const char* locale;
  qint64 seconds;
  bool withSeconds;
  const char* expected;
};

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 7 * kDay;

TEST(FormatDuration, SpellsOutEachUnitInTheLanguage) {
  const DurationCase cases[] = {
      // English: singular and plural, zero units left out, largest first.
      {"en", 0, true, "0 seconds"},
      {"en", 1, true, "1 second"},
      {"en", 61, true, "1 minute 1 second"},
      {"en", 2 * kHour + 5, true, "2 hours 5 seconds"},
      {"en", kWeek + kDay + kHour + kMinute + 1, true, "1 week 1 day 1 hour 1 minute 1 second"},
      {"en_US", 3 * kWeek, true, "3 weeks"},
      // German.
      {"de", 1, true, "1 Sekunde"},
      {"de_DE", 2 * kDay + 3 * kMinute, true, "2 Tage 3 Minuten"},
      {"de", 0, true, "0 Sekunden"},
      // Japanese: no spacer, no plural.
      {"ja", 90, true, "1分 30秒"},
      {"ja_JP", 2 * kWeek + 5 * kHour, true, "2週間 5時間"},
      {"ja", 0, true, "0秒"},
      // Arabic: zero, one, two (the dual, after its number like every unit), few, many, other.
      {"ar", 0, true, "0 ثانية"},
      {"ar", 1, true, "1 ثانية"},
      {"ar", 2, true, "2 ثانيتان"},
      {"ar", 5, true, "5 ثوانٍ"},
      {"ar", 11, true, "11 ثانية"},
      {"ar", 2 * kDay, true, "2 يومان"},
      {"ar", 3 * kDay, true, "3 أيام"},
      {"ar", 23 * kHour, true, "23 ساعة"},
      // Polish: one, few (2-4 but not 12-14), many.
      {"pl", 1, true, "1 sekunda"},
      {"pl", 3, true, "3 sekundy"},
      {"pl", 5, true, "5 sekund"},
      {"pl", 12, true, "12 sekund"},
      {"pl", 22, true, "22 sekundy"},
      {"pl", 25 * kMinute, true, "25 minut"},
      {"pl", 2 * kWeek + kDay, true, "2 tygodnie 1 dzień"},
      {"pl", 0, true, "0 sekund"},
      // Unknown languages and empty locale texts fall back to English.
      {"xx", 120, true, "2 minutes"},
      {"", 1, true, "1 second"},
      // French takes the singular for 0.
      {"fr", 0, true, "0 seconde"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::formatDuration(c.seconds, QString::fromUtf8(c.locale), c.withSeconds), QString::fromUtf8(c.expected))
        << c.locale << " " << c.seconds;
  }
}

TEST(FormatDuration, CountsEachUnitModuloTheNextOne) {
  // 59 s, 59 min, 23 h and 6 days stay within their unit; one more rolls over.
  EXPECT_EQ(kv::formatDuration(kWeek - 1, "en"), "6 days 23 hours 59 minutes 59 seconds");
  EXPECT_EQ(kv::formatDuration(kWeek, "en"), "1 week");
  EXPECT_EQ(kv::formatDuration(kDay, "en"), "1 day");
  EXPECT_EQ(kv::formatDuration(kHour, "en"), "1 hour");
  EXPECT_EQ(kv::formatDuration(10 * kWeek + 6 * kDay, "en"), "10 weeks 6 days");
  // The largest time a printer reports (unsigned 32-bit seconds).
  EXPECT_EQ(kv::formatDuration(0xFFFFFFFFLL, "en"), "7101 weeks 3 days 6 hours 28 minutes 15 seconds");
  // A negative span reads as zero.
  EXPECT_EQ(kv::formatDuration(-5, "en"), "0 seconds");
}

TEST(FormatDuration, WithoutSecondsDropsThemAndReadsZeroMinutesBelowAMinute) {
  const DurationCase cases[] = {
      {"en", 0, false, "0 minutes"},       {"en", 59, false, "0 minutes"}, {"en", 61, false, "1 minute"},
      {"en", kHour + 59, false, "1 hour"}, {"de", 30, false, "0 Minuten"}, {"ja", 30, false, "0分"},
      {"ar", 30, false, "0 دقيقة"},        {"pl", 30, false, "0 minut"},   {"pl", 2 * kMinute + 7, false, "2 minuty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::formatDuration(c.seconds, QString::fromUtf8(c.locale), c.withSeconds), QString::fromUtf8(c.expected))
        << c.locale << " " << c.seconds;
  }
}

TEST(FormatDuration, EveryLanguageOfTheApplicationHasItsOwnWords) {
  const char* codes[] = {"ar", "cs", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "pl", "pt", "tr"};
  const QString english = kv::formatDuration(kWeek + kDay + kHour + kMinute + 1, "en");
  for (const char* code : codes) {
    const QString text = kv::formatDuration(kWeek + kDay + kHour + kMinute + 1, QString::fromLatin1(code));
    EXPECT_NE(text, english) << code;
    EXPECT_EQ(text.count(QLatin1Char('1')), 5) << code;
  }
}

}  // namespace
}  // namespace kv::test
