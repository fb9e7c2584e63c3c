// Texts with arguments as they are shown: the print progress's times with the spelled-out
// durations, and the swath counter, read as a sentence of each language at the counts that
// change a word's form.
#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"

#include "print_qstring.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kv::test {
namespace {

// The counts at which a word changes its form in one of the languages: zero, one, two, few,
// many, the teens and the twenties, and a hundred.
constexpr std::array<int, 8> kCounts{0, 1, 2, 3, 5, 11, 21, 100};

// n minutes; zero reads as seconds and a hundred minutes as one hour and forty minutes.
qint64 minutes(int n) { return static_cast<qint64>(n) * 60; }

struct TimeRow {
  const char* code;
  bool remaining;  // the remaining time, else the elapsed time
  std::array<const char*, kCounts.size()> expected;
};

const TimeRow kTimeRows[] = {
    {"en",
     true,
     {"0 seconds remaining", "1 minute remaining", "2 minutes remaining", "3 minutes remaining", "5 minutes remaining",
      "11 minutes remaining", "21 minutes remaining", "1 hour 40 minutes remaining"}},
    // The adjective agreed with nothing once the time held minutes and seconds.
    {"pt",
     true,
     {"Tempo restante: 0 segundos", "Tempo restante: 1 minuto", "Tempo restante: 2 minutos",
      "Tempo restante: 3 minutos", "Tempo restante: 5 minutos", "Tempo restante: 11 minutos",
      "Tempo restante: 21 minutos", "Tempo restante: 1 hora 40 minutos"}},
    {"pt",
     false,
     {"Tempo decorrido: 0 segundos", "Tempo decorrido: 1 minuto", "Tempo decorrido: 2 minutos",
      "Tempo decorrido: 3 minutos", "Tempo decorrido: 5 minutos", "Tempo decorrido: 11 minutos",
      "Tempo decorrido: 21 minutos", "Tempo decorrido: 1 hora 40 minutos"}},
    {"es",
     true,
     {"Tiempo restante: 0 segundos", "Tiempo restante: 1 minuto", "Tiempo restante: 2 minutos",
      "Tiempo restante: 3 minutos", "Tiempo restante: 5 minutos", "Tiempo restante: 11 minutos",
      "Tiempo restante: 21 minutos", "Tiempo restante: 1 hora 40 minutos"}},
    {"it",
     false,
     {"Tempo trascorso: 0 secondi", "Tempo trascorso: 1 minuto", "Tempo trascorso: 2 minuti",
      "Tempo trascorso: 3 minuti", "Tempo trascorso: 5 minuti", "Tempo trascorso: 11 minuti",
      "Tempo trascorso: 21 minuti", "Tempo trascorso: 1 ora 40 minuti"}},
    {"fr",
     true,
     {"Temps restant : 0 seconde", "Temps restant : 1 minute", "Temps restant : 2 minutes", "Temps restant : 3 minutes",
      "Temps restant : 5 minutes", "Temps restant : 11 minutes", "Temps restant : 21 minutes",
      "Temps restant : 1 heure 40 minutes"}},
    // The verb before the time took the number of the time ("zbývají 2 minuty", "zbývá 5 minut").
    {"cs",
     true,
     {"Zbývající čas: 0 sekund", "Zbývající čas: 1 minuta", "Zbývající čas: 2 minuty", "Zbývající čas: 3 minuty",
      "Zbývající čas: 5 minut", "Zbývající čas: 11 minut", "Zbývající čas: 21 minut",
      "Zbývající čas: 1 hodina 40 minut"}},
    {"pl",
     true,
     {"Pozostało: 0 sekund", "Pozostało: 1 minuta", "Pozostało: 2 minuty", "Pozostało: 3 minuty", "Pozostało: 5 minut",
      "Pozostało: 11 minut", "Pozostało: 21 minut", "Pozostało: 1 godzina 40 minut"}},
    {"de",
     false,
     {"0 Sekunden vergangen", "1 Minute vergangen", "2 Minuten vergangen", "3 Minuten vergangen", "5 Minuten vergangen",
      "11 Minuten vergangen", "21 Minuten vergangen", "1 Stunde 40 Minuten vergangen"}},
    // Two is the dual after its number, as every unit reads.
    {"ar",
     true,
     {"الوقت المتبقي: 0 ثانية", "الوقت المتبقي: 1 دقيقة", "الوقت المتبقي: 2 دقيقتان", "الوقت المتبقي: 3 دقائق",
      "الوقت المتبقي: 5 دقائق", "الوقت المتبقي: 11 دقيقة", "الوقت المتبقي: 21 دقيقة",
      "الوقت المتبقي: 1 ساعة 40 دقيقة"}},
    {"he",
     false,
     {"זמן שחלף: 0 שניות", "זמן שחלף: 1 דקה", "זמן שחלף: 2 דקות", "זמן שחלף: 3 דקות", "זמן שחלף: 5 דקות",
      "זמן שחלף: 11 דקות", "זמן שחלף: 21 דקות", "זמן שחלף: 1 שעה 40 דקות"}},
    {"nl",
     true,
     {"0 seconden resterend", "1 minuut resterend", "2 minuten resterend", "3 minuten resterend", "5 minuten resterend",
      "11 minuten resterend", "21 minuten resterend", "1 uur 40 minuten resterend"}},
    {"tr",
     true,
     {"0 saniye kaldı", "1 dakika kaldı", "2 dakika kaldı", "3 dakika kaldı", "5 dakika kaldı", "11 dakika kaldı",
      "21 dakika kaldı", "1 saat 40 dakika kaldı"}},
    {"ja",
     true,
     {"残り 0秒", "残り 1分", "残り 2分", "残り 3分", "残り 5分", "残り 11分", "残り 21分", "残り 1時間 40分"}},
    {"ko",
     true,
     {"0초 남음", "1분 남음", "2분 남음", "3분 남음", "5분 남음", "11분 남음", "21분 남음", "1시간 40분 남음"}},
};

TEST(ArgumentTexts, PrintTimesReadAsASentenceAtEveryCount) {
  for (const TimeRow& row : kTimeRows) {
    const auto texts = lookupAppLocalizations(QString::fromLatin1(row.code));
    for (size_t i = 0; i < kCounts.size(); ++i) {
      const QString time = formatDuration(minutes(kCounts[i]), QString::fromLatin1(row.code));
      const QString shown = row.remaining ? texts->print_step_progress_state_remainingTime(time)
                                          : texts->print_step_progress_state_elapsedTime(time);
      EXPECT_EQ(shown, QString::fromUtf8(row.expected[i])) << row.code << " " << kCounts[i];
    }
  }
}

// Hours and days follow the same forms as minutes: Arabic's dual keeps its number, Hebrew counts
// two with the plural, Portuguese takes the plural for zero.
TEST(ArgumentTexts, EveryUnitTakesItsLanguagesFormForTwo) {
  struct Case {
    const char* code;
    qint64 seconds;
    const char* expected;
  };
  const Case cases[] = {
      {"ar", 2, "2 ثانيتان"},
      {"ar", 2 * 3600, "2 ساعتان"},
      {"ar", 2 * 604800 + 2 * 86400, "2 أسبوعان 2 يومان"},
      {"ar", 102 * 604800, "102 أسبوع"},
      {"he", 2 * 86400, "2 ימים"},
      {"he", 2 * 604800 + 2 * 3600, "2 שבועות 2 שעות"},
      {"pt", 0, "0 segundos"},
      {"pt", 1, "1 segundo"},
      {"fr", 0, "0 seconde"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatDuration(c.seconds, QString::fromLatin1(c.code)), QString::fromUtf8(c.expected))
        << c.code << " " << c.seconds;
  }
}

// The counter names the swath of the total as the language's table has it: Korean and Japanese
// with the total first, Arabic with the two numbers alone.
TEST(ArgumentTexts, SwathCounterReadsAsTheLanguageCountsIt) {
  struct Case {
    const char* code;
    const char* expected;
  };
  const Case cases[] = {
      {"ko", "40의 12 스와스"},      {"ja", "40の12スワス"},   {"nl", "Zwaden 12 van 40"},
      {"de", "Druckbahn 12 von 40"}, {"pt", "Faixa 12 de 40"}, {"ar", "12 40"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookupAppLocalizations(QString::fromLatin1(c.code))->print_step_progress_state_swathNum(12, 40),
              QString::fromUtf8(c.expected))
        << c.code;
  }
}

// A percentage on a settings page reads as the progress texts of its language's table beside it:
// the sign where the table puts it, with no space the table does not have.
TEST(ArgumentTexts, APagesPercentageTakesTheFormOfItsTablesProgressTexts) {
  for (const QString& code : l10n::supportedLanguageCodes()) {
    if (code == QStringLiteral("gsw")) continue;  // reads the German table through the app's fallback
    SCOPED_TRACE(code.toStdString());
    const auto texts = lookupAppLocalizations(code);
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(texts->update_progress_copy_update(30).contains(formatPercent(30, code)))
        << texts->update_progress_copy_update(30).toStdString();
  }
}

}  // namespace
}  // namespace kv::test
