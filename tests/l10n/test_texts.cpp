// The texts of every locale: completeness, argument insertion, the key locale and the sample rows.
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"

#include "print_qstring.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace kv::test {
namespace {

using Key = AppLocalizations::Key;

// Each call returns a new object that the caller owns, and an unsupported code throws instead of
// giving null.
std::unique_ptr<AppLocalizations> load(const QString& code) { return lookupAppLocalizations(code); }

// Keys are numbered from 0 to kKeyCount - 1 without gaps, which lets the tests walk through them.
// The cast checks nothing, so the index must be in that range.
Key keyAt(int i) { return static_cast<Key>(i); }

TEST(Texts, EveryLocaleAnswersEveryKeyWithText) {
  const QStringList codes = l10n::supportedLanguageCodes();
  // A new language needs this count changed, along with the one in SampleRowsInEveryLocale and the
  // list in the locale choice tests.
  ASSERT_EQ(codes.size(), 15);
  for (const QString& code : codes) {
    const auto texts = load(code);
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->localeName(), code);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = keyAt(i);
      // Trimmed first, so a text made of blanks alone counts as missing.
      EXPECT_FALSE(texts->text(key).trimmed().isEmpty())
          << code.toStdString() << " " << AppLocalizations::keyName(key).toStdString();
      // One marker per declared argument, so message() gets the number it expects; a key without
      // arguments gets an empty list.
      QStringList markers;
      for (const QString& name : AppLocalizations::argumentNames(key)) markers << QStringLiteral("<<%1>>").arg(name);
      EXPECT_FALSE(texts->message(key, markers).trimmed().isEmpty());
    }
  }
}

TEST(Texts, KeysAreUniqueAndFoundByName) {
  QSet<QString> names;
  int withArguments = 0;
  for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
    const QString name = AppLocalizations::keyName(keyAt(i));
    EXPECT_FALSE(names.contains(name)) << name.toStdString();
    names.insert(name);
    // Looks the name up again to show that keyName and keyFromName are inverses for each key.
    const auto found = AppLocalizations::keyFromName(name);
    ASSERT_TRUE(found.has_value()) << name.toStdString();
    EXPECT_EQ(*found, keyAt(i));
    if (!AppLocalizations::argumentNames(keyAt(i)).isEmpty()) ++withArguments;
  }
  // The number of messages with arguments in the tables. It has to be changed when such a message
  // is added or removed, or when a plain text gains its first argument.
  EXPECT_EQ(withArguments, 37);
  // A name with one character too many is not found, so a known key at its start is not enough.
  // The empty name is not found either.
  EXPECT_FALSE(AppLocalizations::keyFromName(u"general_cancel_").has_value());
  EXPECT_FALSE(AppLocalizations::keyFromName(u"").has_value());
  EXPECT_EQ(AppLocalizations::argumentNames(Key::print_step_progress_state_swathNum),
            (QStringList{"swathPrinted", "swathTotal"}));
  // This is the order in which the accessor takes its values. The English sentence names
  // printerVersion first, so the order cannot be read off the text.
  EXPECT_EQ(AppLocalizations::argumentNames(Key::control_notConnected_unsupported_content),
            (QStringList{"minimumSupportedVersion", "printerVersion"}));
  EXPECT_TRUE(AppLocalizations::argumentNames(Key::general_cancel).isEmpty());
}

// Every message with arguments, in every locale but the key locale, inserts each argument exactly
// where its template has it, and leaves no placeholder behind.
TEST(Texts, EveryArgumentIsInserted) {
  for (const QString& code : l10n::supportedLanguageCodes()) {
    // The key locale writes its arguments in square brackets and inserts no values, so it has no
    // places in braces to check.
    if (code == u"gsw") continue;
    const auto texts = load(code);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = keyAt(i);
      const QStringList names = AppLocalizations::argumentNames(key);
      if (names.isEmpty()) continue;
      // text() returns the template with its placeholders still in braces, while message() fills
      // them in.
      const QString pattern = texts->text(key);
      QStringList markers;
      // The closing bracket keeps the markers apart: the marker for 1 is not found inside the one
      // for 10. They hold no braces, so they cannot be taken for placeholders.
      for (int a = 0; a < names.size(); ++a) markers << QStringLiteral("\u27e6%1\u27e7").arg(a);
      const QString result = texts->message(key, markers);
      const std::string where = code.toStdString() + " " + AppLocalizations::keyName(key).toStdString();
      for (int a = 0; a < names.size(); ++a) {
        // Compares counts instead of expecting one, since a translation may use an argument twice.
        // The next check excludes zero, which would otherwise pass when the template lacks the
        // placeholder too.
        EXPECT_EQ(result.count(markers[a]), pattern.count(u'{' + names[a] + u'}')) << where;
        EXPECT_GE(result.count(markers[a]), 1) << where;
        EXPECT_FALSE(result.contains(u'{' + names[a] + u'}')) << where;
      }
      // Builds the expected text separately by replacing one placeholder after another, which
      // works because no marker contains a placeholder. In German the swath counter becomes
      // "Druckbahn", marker 0, "von", marker 1. Comparing whole texts also finds swapped arguments
      // and changes to the words around them, which the counts above would miss.
      QString expected = pattern;
      for (int a = 0; a < names.size(); ++a) expected.replace(u'{' + names[a] + u'}', markers[a]);
      EXPECT_EQ(result, expected) << where;
    }
  }
}

TEST(Texts, WholeNumbersArePlainDecimalDigitsInEveryLocale) {
  for (const QString& code : l10n::supportedLanguageCodes()) {
    // The key locale shows the names of the arguments, so the numbers would not appear in it.
    if (code == u"gsw") continue;
    const auto texts = load(code);
    const std::string where = code.toStdString();
    // Seven digits are enough to reveal a thousands separator, and -89 shows that the sign is the
    // plain ASCII hyphen. Digits of another script, as some number formats use for Arabic, would
    // fail as well.
    const QString big = texts->print_step_progress_state_swathNum(1234567, -89);
    EXPECT_TRUE(big.contains(u"1234567")) << where << " " << big.toStdString();
    EXPECT_TRUE(big.contains(u"-89")) << where;
    EXPECT_TRUE(texts->print_step_confirm_inkTempDiff(0).contains(u'0')) << where;
    EXPECT_TRUE(texts->update_progress_copy_update(-5).contains(u"-5")) << where;
    // Nine billion does not fit into 32 bits, so a narrower integer anywhere on the way to the
    // text would change the digits.
    EXPECT_TRUE(texts->prepare_image_progress_processing(9000000000LL).contains(u"9000000000")) << where;
  }
}

TEST(Texts, InsertedValuesAreNotSubstitutedAgain) {
  const auto en = load("en");
  // The value for {min} is itself "{max}". Replacing one argument after the other would turn it
  // into "5 cm" in the second step and give "between 5 cm and 5 cm"; the template has to be read
  // once, with inserted values left alone.
  EXPECT_EQ(en->control_zControl_wallDistance_NumberError("{max}", "5 cm"), "Enter a distance between {max} and 5 cm");
  EXPECT_EQ(en->control_zControl_wallDistance_NumberError("{min}", "{min}"),
            "Enter a distance between {min} and {min}");
  EXPECT_EQ(en->update_body("{version}"), "New version {version} available - Update now?");
  // A value may also hold a brace that is never closed; it must not be read as the start of a
  // placeholder.
  EXPECT_EQ(en->settings_wifi_networks_connected("{ip} {"), "Connected as {ip} {");
  // A value with a backslash, a percent sign or a dollar sign is taken as it is.
  EXPECT_EQ(en->print_step_progress_finishTime("%1 $1 \\1"), "Finished at %1 $1 \\1");
  // Too few arguments leave the place of the missing one as it is instead of failing.
  EXPECT_EQ(en->message(Key::control_zControl_wallDistance_NumberError, {"1"}), "Enter a distance between 1 and {max}");
}

TEST(Texts, EnglishMessagesWithArguments) {
  const auto en = load("en");
  // The percent sign after the number belongs to the template, so the caller passes the bare
  // number.
  EXPECT_EQ(en->update_progress_copy_update(100), "Copying update file (100%)...");
  EXPECT_EQ(en->settings_wifi_networks_connected("192.168.1.20"), "Connected as 192.168.1.20");
  // The required version is passed first and the installed one second, the reverse of the
  // sentence. Both are strings, so the compiler would not notice a swap at a call site.
  EXPECT_EQ(en->control_notConnected_unsupported_content("2.1.21", "2.0.3"),
            "The installed firmware 2.0.3 is outdated and must be updated to 2.1.21 or newer");
  EXPECT_EQ(en->prepare_image_progress_processing(42), "Processing .korVane file - 42% done");
  // The status is itself a translated text, passed as the argument of another message.
  EXPECT_EQ(en->print_step_progress_state_state(en->print_step_progress_state_state_paused()), "Status: Paused");
  EXPECT_EQ(en->print_step_confirm_inkTempDiff(7), "The ink is 7°C colder than set");
  EXPECT_EQ(en->print_step_progress_state_swathNum(3, 12), "Swath 3 of 12");
  // The counter inserts its numbers as given: zero and a negative total are not refused or
  // clamped.
  EXPECT_EQ(en->print_step_progress_state_swathNum(0, -4), "Swath 0 of -4");
  EXPECT_EQ(en->settings_calibration_deleteProfile_dia_title("Wall A"), "Delete profile \"Wall A\"");
  EXPECT_EQ(
      en->error_PrintError_ContainerError_SignatureError("a.korVane"),
      "The file a.korVane is corrupt or incompatible - It must be ensured that a compatible app version is installed");
}

// The English texts are kept exactly, with their blanks, quotes, line breaks and slips.
TEST(Texts, EnglishTextsKeepTheirQuirks) {
  const auto en = load("en");
  EXPECT_EQ(en->main_appTitle(), "korVane Navigator");
  // The blank at the end is part of the text, because a value follows it on the screen. An editor
  // or tool that trims the tables would break it.
  EXPECT_EQ(en->settings_general_current(), "Current: ");
  EXPECT_EQ(en->settings_advanced_inkShotCount_recommended(), "Recommended: ");
  EXPECT_EQ(en->print_step_confirm_inkTempDiff_dia_content(),
            "Ink temperature loo low - Image quality might be drastically reduced");
  EXPECT_EQ(en->control_yWarning_title(), "Vertical axis unreferenced\nDefine upper limit");
  EXPECT_EQ(en->settings_wifi_5GHZ_saveDialog_content(),
            "5GHz only works, when one of the following WiFi devices is plugged in:\n- TP-Link Archer T3U Nano\n"
            "- TP-Link Archer T2U Nano");
  EXPECT_TRUE(en->update_skip_body().contains(
      "The next update will promt you again.\nYou can always update using the \"more\" menu"));
  EXPECT_EQ(en->settings_advanced_title(), "Advanced…");
  EXPECT_EQ(en->print_step_selectImage_sort_newest(), "Date ↑");
  // Two keys may share one text. Keys have to be unique, texts do not, so a text cannot be used to
  // find its key.
  EXPECT_EQ(en->general_cancel(), "Cancel");
  EXPECT_EQ(en->print_step_progress_cancelPopup_title(), "Cancel");
  EXPECT_FALSE(en->prepare_hdpi().isEmpty());
  EXPECT_FALSE(en->prepare_vdpi().isEmpty());
  // The wording of these two labels is left open here; they just have to be present and differ
  // from each other.
  EXPECT_NE(en->prepare_hdpi(), en->prepare_vdpi());
  EXPECT_FALSE(en->print_step_progress_title().isEmpty());
}

TEST(Texts, KeyLocaleShowsTheKeys) {
  const auto gsw = load("gsw");
  for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
    const Key key = keyAt(i);
    const QString name = AppLocalizations::keyName(key);
    if (AppLocalizations::argumentNames(key).isEmpty()) {
      EXPECT_EQ(gsw->text(key), name);
    } else {
      // The blank and bracket after the name make sure that the whole key was matched, not a
      // longer key beginning with the same letters.
      EXPECT_TRUE(gsw->text(key).startsWith(name + QStringLiteral(" ["))) << name.toStdString();
      EXPECT_FALSE(gsw->text(key).contains(u'{')) << name.toStdString();
    }
  }
  // After the key come the argument names in the order of the English text, then the English text
  // from its first placeholder to its last. "Swath" stands before the first one and is dropped,
  // while "of" stands between them and stays.
  EXPECT_EQ(gsw->print_step_progress_state_swathNum(3, 12),
            "print_step_progress_state_swathNum [swathPrinted] [swathTotal] [swathPrinted] of [swathTotal]");
  // The values passed do not matter, so two quite different calls give the same text.
  EXPECT_EQ(gsw->print_step_progress_state_swathNum(-1, 999), gsw->print_step_progress_state_swathNum(3, 12));
  // With a single placeholder the part from the first to the last is that placeholder alone, so
  // its name appears twice and no other word of the sentence is left.
  EXPECT_EQ(gsw->update_body("9.9.9"), "update_body [version] [version]");
  EXPECT_EQ(gsw->control_zControl_wallDistance_NumberError("1 cm", "2 cm"),
            "control_zControl_wallDistance_NumberError [min] [max] [min] and [max]");
  // Names follow the English text, not the order the message takes its arguments in.
  EXPECT_EQ(gsw->control_notConnected_unsupported_content("2.1.21", "2.0.3"),
            "control_notConnected_unsupported_content [printerVersion] [minimumSupportedVersion] [printerVersion] "
            "is outdated and must be updated to [minimumSupportedVersion]");
  EXPECT_EQ(gsw->settings_calibration_deleteProfile_dia_title("x"),
            "settings_calibration_deleteProfile_dia_title [name] [name]");
  EXPECT_EQ(gsw->general_delete(), "general_delete");
}

// The last two fields are templates with their placeholders, as text() returns them, not finished
// sentences. The strings are UTF-8 and must be read with fromUtf8.
struct SampleRow {
  const char* code;
  const char* generalDelete;
  const char* swathNum;
  const char* numberError;
};

// Has one row per supported locale; a new language needs a row here before SampleRowsInEveryLocale
// passes. Japanese and Korean put the total before the current swath, which named placeholders
// allow without a change to the callers.
const SampleRow kSampleRows[] = {
    {"ar", "حذف", "{swathPrinted} {swathTotal}", "أدخل مسافة بين {min} و {max}"},
    {"cs", "Odstranit", "Rozpětí {swathPrinted} z {swathTotal}", "Zadejte vzdálenost mezi {min} a {max}"},
    {"de", "Löschen", "Druckbahn {swathPrinted} von {swathTotal}", "Ein Abstandsmaß zwischen {min} und {max} eingeben"},
    {"en", "Delete", "Swath {swathPrinted} of {swathTotal}", "Enter a distance between {min} and {max}"},
    {"es", "Borrar", "Franja {swathPrinted} de {swathTotal}", "Introduzca una distancia entre {min} y {max}"},
    {"fr", "Supprimer", "Passe {swathPrinted} sur {swathTotal}", "Entrez une distance entre {min} et {max}"},
    {"gsw", "general_delete",
     "print_step_progress_state_swathNum [swathPrinted] [swathTotal] [swathPrinted] of [swathTotal]",
     "control_zControl_wallDistance_NumberError [min] [max] [min] and [max]"},
    {"he", "למחוק", "Swath {swathPrinted} מתוך {swathTotal}", "הזן מרחק בין {min} {max}"},
    {"it", "Cancellare", "Andana {swathPrinted} di {swathTotal}", "Immettere una distanza tra {min} e {max}"},
    {"ja", "削除", "{swathTotal}の{swathPrinted}スワス", "{min}と{max}の間の距離を入力する"},
    {"ko", "삭제", "{swathTotal}의 {swathPrinted} 스와스", "{min}와 {max} 사이의 거리를 입력합니다"},
    {"nl", "Verwijderen", "Zwaden {swathPrinted} van {swathTotal}", "Voer een afstand in tussen {min} en {max}"},
    {"pl", "Usuń", "Pokos {swathPrinted} z {swathTotal}", "Wprowadź odległość między {min} a {max}"},
    {"pt", "Eliminar", "Faixa {swathPrinted} de {swathTotal}", "Introduzir uma distância entre {min} e {max}"},
    {"tr", "Silmek", "Swath {swathPrinted} {swathTotal}", "{min} ile {max} arasına bir mesafe girin"},
};

TEST(Texts, SampleRowsInEveryLocale) {
  QSet<QString> seen;
  for (const SampleRow& row : kSampleRows) {
    const auto texts = load(row.code);
    SCOPED_TRACE(row.code);
    // A set drops repeated codes, so a size of 15 at the end means 15 different locales, and load
    // throws for a code that is not supported.
    seen.insert(row.code);
    EXPECT_EQ(texts->general_delete(), QString::fromUtf8(row.generalDelete));
    EXPECT_EQ(texts->text(Key::print_step_progress_state_swathNum), QString::fromUtf8(row.swathNum));
    EXPECT_EQ(texts->text(Key::control_zControl_wallDistance_NumberError), QString::fromUtf8(row.numberError));
  }
  EXPECT_EQ(seen.size(), 15);
}

// The two titles of the Wi-Fi band: the band's label names no unit, since its entries ("2.4", "5")
// are the frequencies themselves, and the 5 GHz notice writes the number apart from its unit.
TEST(Texts, TheWifiBandTitlesReadAsWritten) {
  const auto en = load("en");
  EXPECT_EQ(en->settings_wifi_5GHZ_saveDialog_title(), "5 GHz band");
  EXPECT_EQ(en->settings_wifi_band_title(), "WiFi band");
  // The key locale is included and passes because its text is the key name, which does not contain
  // "GHz".
  for (const QString& code : l10n::supportedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    const auto texts = load(code);
    EXPECT_FALSE(texts->settings_wifi_band_title().contains(QStringLiteral("GHz")))
        << texts->settings_wifi_band_title().toStdString();
  }
}

TEST(Texts, SwathCounterPutsTheTotalFirstInJapaneseAndKorean) {
  for (const char* code : {"ja", "ko"}) {
    const QString text = load(code)->print_step_progress_state_swathNum(3, 12);
    // indexOf gives -1 for a missing text, and -1 would pass the comparison below as "first", so
    // both numbers must be present before their places are compared. With 3 and 12 neither number
    // contains the other, which keeps the positions clear.
    ASSERT_TRUE(text.contains(u"12") && text.contains(u'3')) << code;
    EXPECT_LT(text.indexOf(u"12"), text.indexOf(u'3')) << code;
  }
  const QString de = load("de")->print_step_progress_state_swathNum(3, 12);
  EXPECT_EQ(de, "Druckbahn 3 von 12");
}

TEST(Texts, TranslationsKeepProductNamesAndLineBreaks) {
  const auto en = load("en");
  for (const QString& code : l10n::supportedLanguageCodes()) {
    // English is the measure here, and the key locale has neither its line breaks nor its product
    // names.
    if (code == u"gsw" || code == u"en") continue;
    const auto texts = load(code);
    SCOPED_TRACE(code.toStdString());
    EXPECT_TRUE(texts->prepare_image_load_korvane().contains(u".korVane"));
    EXPECT_TRUE(texts->settings_wifi_5GHZ_saveDialog_content().contains(u"TP-Link Archer T3U Nano"));
    EXPECT_TRUE(texts->settings_wifi_5GHZ_saveDialog_content().contains(u"\n- TP-Link Archer T2U Nano"));
    EXPECT_TRUE(texts->main_appTitle().contains(u"korVane"));
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = keyAt(i);
      const QString english = en->text(key);
      const QString translated = texts->text(key);
      const std::string name = AppLocalizations::keyName(key).toStdString();
      // The name is required just where the English text has it, so a message that gains or loses
      // it is covered without a change here.
      if (english.contains(u".korVane")) {
        EXPECT_TRUE(translated.contains(u".korVane")) << name;
      }
      // The counts must be equal, so a break added in a translation fails as well as a lost one.
      EXPECT_EQ(translated.count(u'\n'), english.count(u'\n')) << name;
      // Labels such as "Current: " are followed by a value, so their trailing blank stays.
      if (english.endsWith(u' ')) {
        EXPECT_TRUE(translated.endsWith(u' ')) << name;
      }
    }
  }
}

// Right-to-left texts are stored in logical order; the layout, not the text, sets the direction.
TEST(Texts, RightToLeftTextsCarryNoDirectionMarks) {
  // Covers the left-to-right, right-to-left and Arabic letter marks, the embeddings and overrides
  // U+202A to U+202E, and the isolates U+2066 to U+2069. These characters are invisible in most
  // editors and easily come along with copied text.
  const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{061C}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
  for (const char* code : {"ar", "he"}) {
    const auto texts = load(code);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      EXPECT_FALSE(texts->text(keyAt(i)).contains(marks))
          << code << " " << AppLocalizations::keyName(keyAt(i)).toStdString();
    }
  }
}

TEST(Texts, UnsupportedLocaleIsAnError) {
  const QString tail = QStringLiteral(
      ". This is likely an issue with the localizations generation tool. Please report it together with a "
      "reproducible sample and the configuration of the text generator that produced these texts.");
  struct Case {
    const char* locale;
    // The locale as the error message spells it: language and country joined by an underscore.
    // "zh-Hans-CN" loses its script and becomes "zh_CN", while an empty locale stays empty.
    const char* shown;
  };
  for (const Case& c : {Case{"sv_SE", "sv_SE"}, Case{"xx", "xx"}, Case{"zh-Hans-CN", "zh_CN"}, Case{"", ""}}) {
    try {
      lookupAppLocalizations(QString::fromLatin1(c.locale));
      // Reached just when the lookup returned instead of throwing. It does not end the test, so
      // the remaining locales are still tried.
      ADD_FAILURE() << "no error for " << c.locale;
    } catch (const UnsupportedLocaleError& e) {
      EXPECT_EQ(e.localeText(), c.shown);
      // The whole message is compared, so a change of its wording has to be repeated in tail
      // above.
      EXPECT_EQ(
          QString::fromStdString(e.what()),
          QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + c.shown + u'"' + tail);
    }
  }
}

// The lookup accepts a hyphen as well as an underscore and drops both the country and an encoding
// suffix: "fr_FR.UTF-8" ends as "fr". No fallback to English takes place here; chooseLanguage does
// that before the lookup.
TEST(Texts, LookupIgnoresCountryAndReplacesDeprecatedCodes) {
  EXPECT_EQ(lookupAppLocalizations(u"iw")->localeName(), "he");
  EXPECT_EQ(lookupAppLocalizations(u"iw_IL")->localeName(), "he");
  EXPECT_EQ(lookupAppLocalizations(u"de_AT")->localeName(), "de");
  EXPECT_EQ(lookupAppLocalizations(u"pt-BR")->localeName(), "pt");
  EXPECT_EQ(lookupAppLocalizations(u"gsw_CH")->localeName(), "gsw");
  EXPECT_EQ(lookupAppLocalizations(u"fr_FR.UTF-8")->localeName(), "fr");
  // Each lookup makes a new variant.
  EXPECT_NE(lookupAppLocalizations(u"en"), lookupAppLocalizations(u"en"));
}

TEST(Texts, DelegateOperations) {
  const AppLocalizationsDelegate& delegate = AppLocalizations::delegate();
  // The delegate is one shared object, so repeated calls give the same address.
  EXPECT_EQ(&delegate, &AppLocalizations::delegate());
  for (const QString& code : l10n::supportedLanguageCodes())
    EXPECT_TRUE(delegate.isSupported(code)) << code.toStdString();
  EXPECT_TRUE(delegate.isSupported(u"iw"));
  EXPECT_TRUE(delegate.isSupported(u"he_IL"));
  EXPECT_TRUE(delegate.isSupported(u"ja_JP"));
  EXPECT_FALSE(delegate.isSupported(u"sv_SE"));
  // The old code for Indonesian gets no special treatment: a deprecated code helps only when its
  // language is in the list, as "iw" does for Hebrew.
  EXPECT_FALSE(delegate.isSupported(u"in"));
  EXPECT_FALSE(delegate.isSupported(u""));

  auto future = delegate.load(u"iw_IL");
  // The texts are ready when load returns, so result() below does not have to wait and no event
  // loop is needed.
  EXPECT_TRUE(future.isFinished());
  ASSERT_NE(future.result(), nullptr);
  EXPECT_EQ(future.result()->localeName(), "he");
  // The error comes out of load itself and not through the future, so a caller has to guard the
  // call, not the reading of the result.
  EXPECT_THROW(delegate.load(u"sv"), UnsupportedLocaleError);

  // A separately made delegate does not ask for a reload either, so replacing one delegate with
  // another keeps the loaded texts.
  AppLocalizationsDelegate other;
  EXPECT_FALSE(delegate.shouldReload(other));
  EXPECT_FALSE(delegate.shouldReload(delegate));
}

}  // namespace
}  // namespace kv::test
