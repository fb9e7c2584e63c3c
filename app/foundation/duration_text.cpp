// Spelled-out durations: the unit words of every language the application speaks, chosen by the
// language's plural rule.
#include "foundation/units.h"

#include <QStringList>

#include <array>

namespace kv {

namespace {

// The order is the index into Words, so it must match the columns of the word tables below, and
// kPluralCount must match the number of categories.
enum class Plural { zero, one, two, few, many, other };
inline constexpr int kPluralCount = 6;

// Largest unit first. The same order holds for Language::words and for the values in
// formatDuration(), whose loop also prints in it; the last enumerator is the count.
enum UnitIndex { kWeek, kDay, kHour, kMinute, kSecond, kDurationUnitCount };

using Words = std::array<const char*, kPluralCount>;

// `code` is two lower-case letters, as languageOf() compares it with the lowered start of the
// locale. `spacer` stands between number and word and is empty for Japanese and Korean.
struct Language {
  const char* code;
  const char* spacer;
  Plural (*rule)(std::int64_t n);
  // Per unit, the word for each plural category; an empty entry falls back to "other".
  std::array<Words, kDurationUnitCount> words;
};

Plural oneOther(std::int64_t n) { return n == 1 ? Plural::one : Plural::other; }
// French: 0 and 1 take the singular.
Plural zeroOneOther(std::int64_t n) { return n <= 1 ? Plural::one : Plural::other; }
Plural noPlural(std::int64_t) { return Plural::other; }

// 2 to 4 at the end of a number take "few", except 12 to 14: 2 and 22 give few, while 0, 5, 12 and
// 21 give many. Only exactly 1 is singular.
Plural polish(std::int64_t n) {
  if (n == 1) return Plural::one;
  const std::int64_t tens = n % 100;
  const std::int64_t ones = n % 10;
  if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return Plural::few;
  return Plural::many;
}

// Looks at the whole number, not its last digit: 3 is few, but 0, 5 and 22 are other.
Plural czech(std::int64_t n) {
  if (n == 1) return Plural::one;
  if (n >= 2 && n <= 4) return Plural::few;
  return Plural::other;
}

// 0, 1 and 2 are matched exactly; beyond them the last two digits decide. So 7 and 103 give few,
// 11 and 99 give many, and 100 and 102 give other.
Plural arabic(std::int64_t n) {
  if (n == 0) return Plural::zero;
  if (n == 1) return Plural::one;
  if (n == 2) return Plural::two;
  const std::int64_t tens = n % 100;
  if (tens >= 3 && tens <= 10) return Plural::few;
  if (tens >= 11 && tens <= 99) return Plural::many;
  return Plural::other;
}

// Words in the order zero, one, two, few, many, other.
constexpr Words simple(const char* one, const char* other) { return {"", one, "", "", "", other}; }
// For languages whose rule is noPlural: only the "other" column is ever asked for.
constexpr Words same(const char* word) { return {"", "", "", "", "", word}; }

// English must stay first, because languageOf() falls back to the first entry. The array size has
// to grow with the table, since an entry left unfilled would have a null code and a null rule.
const std::array<Language, 14>& languages() {
  static const std::array<Language, 14> all{{
      {"en",
       " ",
       oneOther,
       {simple("week", "weeks"), simple("day", "days"), simple("hour", "hours"), simple("minute", "minutes"),
        simple("second", "seconds")}},
      {"de",
       " ",
       oneOther,
       {simple("Woche", "Wochen"), simple("Tag", "Tage"), simple("Stunde", "Stunden"), simple("Minute", "Minuten"),
        simple("Sekunde", "Sekunden")}},
      {"ar",
       " ",
       arabic,
       {Words{"أسبوع", "أسبوع", "أسبوعان", "أسابيع", "أسبوعًا", "أسبوع"},
        Words{"يوم", "يوم", "يومان", "أيام", "يومًا", "يوم"}, Words{"ساعة", "ساعة", "ساعتان", "ساعات", "ساعة", "ساعة"},
        Words{"دقيقة", "دقيقة", "دقيقتان", "دقائق", "دقيقة", "دقيقة"},
        Words{"ثانية", "ثانية", "ثانيتان", "ثوانٍ", "ثانية", "ثانية"}}},
      {"cs",
       " ",
       czech,
       {Words{"", "týden", "", "týdny", "", "týdnů"}, Words{"", "den", "", "dny", "", "dní"},
        Words{"", "hodina", "", "hodiny", "", "hodin"}, Words{"", "minuta", "", "minuty", "", "minut"},
        Words{"", "sekunda", "", "sekundy", "", "sekund"}}},
      {"es",
       " ",
       oneOther,
       {simple("semana", "semanas"), simple("día", "días"), simple("hora", "horas"), simple("minuto", "minutos"),
        simple("segundo", "segundos")}},
      {"fr",
       " ",
       zeroOneOther,
       {simple("semaine", "semaines"), simple("jour", "jours"), simple("heure", "heures"), simple("minute", "minutes"),
        simple("seconde", "secondes")}},
      // With a numeral Hebrew counts two in the plural ("2 ימים"); its dual ("יומיים") says two by itself.
      {"he",
       " ",
       oneOther,
       {Words{"", "שבוע", "", "", "", "שבועות"}, Words{"", "יום", "", "", "", "ימים"},
        Words{"", "שעה", "", "", "", "שעות"}, Words{"", "דקה", "", "", "", "דקות"},
        Words{"", "שנייה", "", "", "", "שניות"}}},
      {"it",
       " ",
       oneOther,
       {simple("settimana", "settimane"), simple("giorno", "giorni"), simple("ora", "ore"), simple("minuto", "minuti"),
        simple("secondo", "secondi")}},
      {"ja", "", noPlural, {same("週間"), same("日"), same("時間"), same("分"), same("秒")}},
      {"ko", "", noPlural, {same("주"), same("일"), same("시간"), same("분"), same("초")}},
      {"nl",
       " ",
       oneOther,
       {simple("week", "weken"), simple("dag", "dagen"), simple("uur", "uur"), simple("minuut", "minuten"),
        simple("seconde", "seconden")}},
      {"pl",
       " ",
       polish,
       {Words{"", "tydzień", "", "tygodnie", "tygodni", "tygodnia"}, Words{"", "dzień", "", "dni", "dni", "dnia"},
        Words{"", "godzina", "", "godziny", "godzin", "godziny"}, Words{"", "minuta", "", "minuty", "minut", "minuty"},
        Words{"", "sekunda", "", "sekundy", "sekund", "sekundy"}}},
      // European Portuguese: only 1 takes the singular ("0 segundos").
      {"pt",
       " ",
       oneOther,
       {simple("semana", "semanas"), simple("dia", "dias"), simple("hora", "horas"), simple("minuto", "minutos"),
        simple("segundo", "segundos")}},
      {"tr", " ", noPlural, {same("hafta"), same("gün"), same("saat"), same("dakika"), same("saniye")}},
  }};
  return all;
}

const Language& languageOf(const QString& localeText) {
  // "de_AT" and "DE" both become "de"; an empty or unlisted locale matches no entry and gets
  // English.
  const QString code = localeText.left(2).toLower();
  for (const Language& language : languages()) {
    if (code == QLatin1String(language.code)) return language;
  }
  return languages()[0];
}

QString part(const Language& language, std::int64_t value, UnitIndex unit) {
  const Words& words = language.words[unit];
  const Plural plural = language.rule(value);
  const char* word = words[static_cast<int>(plural)];
  // An empty column means the language has no separate form for that category, so "other" has to
  // be filled in every row.
  if (word == nullptr || *word == '\0') word = words[static_cast<int>(Plural::other)];
  return QString::number(value) + QString::fromUtf8(language.spacer) + QString::fromUtf8(word);
}

}  // namespace

QString formatDuration(std::int64_t seconds, const QString& localeText, bool withSeconds) {
  const Language& language = languageOf(localeText);
  // A negative duration counts as zero.
  const std::int64_t total = seconds < 0 ? 0 : seconds;
  // Each unit is reduced by the next larger one, except weeks, which have no upper limit. 604800
  // and 86400 are the seconds in a week and a day: 694861 gives 694861 / 604800 = 1 week, 8 % 7 =
  // 1 day, 193 % 24 = 1 hour, 11581 % 60 = 1 minute and 1 second.
  const std::array<std::int64_t, kDurationUnitCount> values{total / 604800, (total / 86400) % 7, (total / 3600) % 24,
                                                            (total / 60) % 60, total % 60};
  QStringList parts;
  // Without seconds the rest is cut off, not rounded: 119 gives "1 minute".
  const int last = withSeconds ? kSecond : kMinute;
  for (int unit = kWeek; unit <= last; ++unit) {
    // Zero units are left out even between others: 3605 gives "1 hour 5 seconds".
    if (values[unit] != 0) parts << part(language, values[unit], static_cast<UnitIndex>(unit));
  }
  // Never an empty text: the smallest unit shown stands with 0, so 59 without seconds gives "0
  // minutes" in English.
  if (parts.isEmpty()) return part(language, 0, static_cast<UnitIndex>(last));
  // Parts are separated by a space in every language, also where the spacer is empty: 3660 gives
  // "1時間 1分" in Japanese.
  return parts.join(QLatin1Char(' '));
}

}  // namespace kv
