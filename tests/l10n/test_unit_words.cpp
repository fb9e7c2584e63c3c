// One word per quantity in each language: the unit symbols and the yes and no answers that the
// tables write are the ones the screens write beside them, and a length reads alike everywhere.
#include "foundation/units.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"
#include "prepare/info/preview_info_bar.h"

#include "print_qstring.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace kv::test {
namespace {

using Key = AppLocalizations::Key;

QStringList translatedCodes() {
  QStringList codes = l10n::supportedLanguageCodes();
  codes.removeAll(QStringLiteral("gsw"));
  return codes;
}

// The unit symbols that the code writes after its numbers ("282 mm", "0.6 ml", "46°C", "5 GHz").
QStringList unitSymbolsIn(const QString& text) {
  static const QRegularExpression symbol(QStringLiteral("(?<![A-Za-z])(mm|cm|ml|°C|GHz|PPI|DPI)(?![A-Za-z])"));
  QStringList found;
  for (auto it = symbol.globalMatch(text); it.hasNext();) found << it.next().captured(1);
  found.sort();
  return found;
}

// A translation writes the unit symbols of its English text, no word of its own beside them.
TEST(UnitWords, EveryTableWritesTheUnitSymbolsOfItsEnglishText) {
  const auto en = lookupAppLocalizations(u"en");
  QStringList faults;
  for (const QString& code : translatedCodes()) {
    const auto texts = lookupAppLocalizations(code);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = static_cast<Key>(i);
      const QStringList expected = unitSymbolsIn(en->text(key));
      if (expected.isEmpty()) continue;
      const QStringList found = unitSymbolsIn(texts->text(key));
      if (found != expected) {
        faults << code + u' ' + AppLocalizations::keyName(key) + QStringLiteral(": ") + found.join(u',') +
                      QStringLiteral(" instead of ") + expected.join(u',');
      }
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The unit chosen in the settings, the suffix of the move dialog and every formatted length
// name the unit with one word.
TEST(UnitWords, TheUnitLabelsAreTheSuffixesOfTheFormattedLengths) {
  for (const QString& code : translatedCodes()) {
    SCOPED_TRACE(code.toStdString());
    const auto texts = lookupAppLocalizations(code);
    EXPECT_EQ(formatLength(Unit::mm, code, 282), QStringLiteral("282 ") + texts->settings_app_unit_mm());
    EXPECT_TRUE(formatLength(Unit::cm, code, 2820).endsWith(QStringLiteral(" ") + texts->settings_app_unit_cm()))
        << formatLength(Unit::cm, code, 2820).toStdString();
    EXPECT_EQ(texts->control_buttons_MoveToPos_dia_suffix(), texts->settings_app_unit_mm());
  }
}

// The size of an image or print file: no trailing zeros, the same digits in every locale.
TEST(UnitWords, ALengthReadsAlikeInEveryLocale) {
  struct Case {
    Unit unit;
    double millimetres;
    const char* english;
  };
  const Case cases[] = {
      {Unit::mm, 282, "282"},          {Unit::mm, 212.0, "212"},     {Unit::mm, 1234.5, "1,234.5"},
      {Unit::cm, 2820, "282"},         {Unit::cm, 2825, "282.5"},    {Unit::deimalInch, 254, "10"},
      {Unit::deimalInch, 100, "3.94"}, {Unit::fractInch, 25.4, "1"},
  };
  for (const QString& code : translatedCodes()) {
    const QLocale locale(code);
    for (const Case& c : cases) {
      QString expected = QString::fromLatin1(c.english);
      // Only the separators are the locale's.
      expected.replace(u',', u'\x01').replace(u'.', u'\x02');
      QString shown = formatInfoLength(c.unit, code, c.millimetres);
      const QString group = formatGroupedDecimal(locale, 1000, 0).mid(1, 1);
      const QString point = formatGroupedDecimal(locale, 0.5, 1).mid(1, 1);
      shown.replace(group, QStringLiteral("\x01")).replace(point, QStringLiteral("\x02"));
      EXPECT_EQ(shown, expected) << code.toStdString() << " " << c.millimetres << " mm";
    }
  }
}

// A frequency's decimal separator is the locale's ("2,4 GHz" in de). Whether the number stands
// apart from "GHz" is the text's own: English writes "5GHz only works" beside "5 GHz band".
TEST(UnitWords, AFrequencyTakesTheLocalesDecimalSeparator) {
  static const QRegularExpression frequency(QStringLiteral("(\\d)(?:([.,])\\d)?([ \\x{00A0}-]?)GHz"));
  QStringList faults;
  for (const QString& code : translatedCodes()) {
    const auto texts = lookupAppLocalizations(code);
    const QString point = formatDecimal(code, 0.5, 1).mid(1, 1);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = static_cast<Key>(i);
      for (auto it = frequency.globalMatch(texts->text(key)); it.hasNext();) {
        const auto match = it.next();
        if (!match.captured(2).isEmpty() && match.captured(2) != point) {
          faults << code + u' ' + AppLocalizations::keyName(key) + QStringLiteral(": \"") + match.captured(0) +
                        QStringLiteral("\" where the decimal separator is ") + point;
        }
      }
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The yes of a question reads the same in every text of a language: the answer buttons and the
// "Yes - ..." choices use the table's own yes; no text writes it another way ("Si" beside "Sí").
TEST(UnitWords, YesAndNoAreOneWordPerLanguage) {
  const auto en = lookupAppLocalizations(u"en");
  const auto folded = [](QString word) {
    word = word.normalized(QString::NormalizationForm_D);
    word.remove(QRegularExpression(QStringLiteral("\\p{Mn}")));
    return word.toCaseFolded();
  };
  QStringList faults;
  for (const QString& code : translatedCodes()) {
    const auto texts = lookupAppLocalizations(code);
    for (const auto& [answerKey, englishWord] :
         {std::pair{Key::general_yes, QStringLiteral("Yes")}, std::pair{Key::general_no, QStringLiteral("No")}}) {
      const QString word = texts->text(answerKey);
      for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
        const Key key = static_cast<Key>(i);
        const QString english = en->text(key);
        const QString text = texts->text(key);
        const QString name = AppLocalizations::keyName(key);
        // An answer with its consequence: "Yes - Save progress".
        if (english.startsWith(englishWord + QStringLiteral(" - ")) && !text.startsWith(word + QStringLiteral(" - "))) {
          faults << code + u' ' + name + QStringLiteral(" does not begin with ") + word;
        }
        // The answer written another way: a whole text, or the start of an answer with its consequence.
        const QString start = text.section(QStringLiteral(" - "), 0, 0);
        if ((start == text || text.contains(QStringLiteral(" - "))) && start != word && folded(start) == folded(word)) {
          faults << code + u' ' + name + QStringLiteral(": \"") + start + QStringLiteral("\" beside \"") + word + u'"';
        }
      }
    }
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
}  // namespace kv::test
