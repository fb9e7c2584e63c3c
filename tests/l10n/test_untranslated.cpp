// Each translated table against English: a text left exactly as the English one is a fault unless
// the words are the same in that language (names, units, abbreviations, shared loanwords). Those
// are listed here, each with why, so that a text that merely was never translated shows up.
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <QStringList>

#include <utility>

namespace kv::test {
namespace {

using Key = AppLocalizations::Key;

struct Allowed {
  const char* key;
  const char* locales;  // blank-separated codes, or "*" for every translated table
  const char* why;
};

const Allowed kAllowed[] = {
    // Names, codes and abbreviations that no language translates.
    {"general_dpi", "*", "unit abbreviation"},
    {"general_icc", "*", "name of the colour-profile standard"},
    {"general_print_mode_cmyk", "*", "ink channel letters"},
    {"general_print_mode_cmyk_w", "*", "ink channel letters"},
    {"general_print_mode_cmyk_w_cmyk", "*", "ink channel letters"},
    {"general_print_mode_cmykw", "*", "ink channel letters"},
    {"general_print_mode_w_cmyk", "*", "ink channel letters"},
    {"main_appTitle", "*", "product name"},
    {"print_step_selectImage_list_onUsb", "*", "name of the interface"},
    {"print_step_selectImage_sort_alphabetical", "*", "letters of the sort order"},
    {"print_step_selectImage_sort_reverse_alphabetical", "*", "letters of the sort order"},
    {"settings_wifi_networks_edit_dia_ssid", "*", "name of the network field"},
    {"settings_wifi_title", "ar he ja ko pl pt tr", "name of the technology"},
    {"main_appBar_about_id", "cs de es fr it ja ko nl pl pt", "abbreviation"},
    {"settings_app_printer_ip_label", "ko tr", "product name and abbreviation"},
    // Unit symbols: every screen writes lengths with the symbol, in every language.
    {"settings_app_unit_cm", "*", "unit symbol"},
    {"settings_app_unit_mm", "*", "unit symbol"},
    {"control_buttons_MoveToPos_dia_suffix", "*", "unit symbol"},
    // Words that these languages spell as English does.
    {"general_ok", "cs de fr it ja nl pl pt", "the language's own word for OK"},
    {"main_appBar_about_firmware", "cs de es fr it nl pt", "loanword of these languages"},
    {"main_appBar_about_hardware", "cs de es it nl pt", "loanword of these languages"},
    {"general_color_channel_magenta", "de es fr it nl pl pt", "colour name spelt alike"},
    {"general_color_channel_cyan", "de fr", "colour name spelt alike"},
    {"print_step_options_strategy_bi", "cs de es fr it nl", "Latin prefix these languages share"},
    {"print_step_options_strategy_uni", "cs de es fr it nl", "Latin prefix these languages share"},
    {"control_buttons_MoveToPos_dia_horizontal", "de es fr pt", "word spelt alike"},
    {"settings_calibration_horizontal_title", "de es fr pt", "word spelt alike"},
    {"control_buttons_MoveToPos_dia_vertical", "es fr pt", "word spelt alike"},
    {"settings_app_theme_title", "de nl pt", "loanword of these languages"},
    {"settings_advanced_distCtrlMode_simple", "de fr it", "word spelt alike"},
    {"general_version", "de fr", "word spelt alike"},
    {"main_appBar_about_system", "de pl", "word spelt alike"},
    {"control_title", "de fr", "word spelt alike"},
    {"print_step_progress_pause_button", "de fr", "word spelt alike"},
    {"print_step_progress_state_state", "de nl", "word spelt alike"},
    {"settings_app_printer_demo_title", "de fr", "word spelt alike"},
    {"settings_advanced_wheelDiameter_setBasedOnPrint_error_details", "de nl", "word spelt alike"},
    {"general_no", "es it", "word spelt alike"},
    {"control_initDia_initRail_button", "fr nl", "word spelt alike"},
    {"print_step_confirm_driveToLaser_here", "fr nl", "word spelt alike"},
    {"logs_title", "de", "loanword of the language"},
    {"general_date", "fr", "word spelt alike"},
    {"control_main_distance", "fr", "word spelt alike"},
    {"print_step_selectImage_details_date", "fr", "word spelt alike"},
    {"print_step_selectImage_details_size", "fr", "word spelt alike"},
    {"print_step_selectImage_sort_newest", "fr", "word spelt alike"},
    {"print_step_selectImage_sort_oldest", "fr", "word spelt alike"},
    {"print_step_options_title", "fr", "word spelt alike"},
    {"settings_wifi_networks_edit_dia_passphrase", "it", "loanword of the language"},
    {"settings_app_printer_demo_dia_button_later", "nl", "word spelt alike"},
};

QStringList translatedCodes() {
  QStringList codes = l10n::supportedLanguageCodes();
  codes.removeAll(QStringLiteral("en"));
  codes.removeAll(QStringLiteral("gsw"));
  return codes;
}

QMap<QString, QSet<QString>> allowedByKey() {
  QMap<QString, QSet<QString>> allowed;
  const QStringList all = translatedCodes();
  for (const Allowed& entry : kAllowed) {
    const QString locales = QString::fromLatin1(entry.locales);
    const QStringList codes = locales == u"*" ? all : locales.split(u' ', Qt::SkipEmptyParts);
    for (const QString& code : codes) allowed[QString::fromLatin1(entry.key)].insert(code);
  }
  return allowed;
}

TEST(Untranslated, NoTableLeavesAnEnglishTextStandingBeyondTheAllowedOnes) {
  const auto en = lookupAppLocalizations(u"en");
  const auto allowed = allowedByKey();
  QStringList left;
  for (const QString& code : translatedCodes()) {
    const auto texts = lookupAppLocalizations(code);
    for (int i = 0; i < AppLocalizations::kKeyCount; ++i) {
      const Key key = static_cast<Key>(i);
      if (texts->text(key) != en->text(key)) continue;
      const QString name = AppLocalizations::keyName(key);
      if (allowed.value(name).contains(code)) continue;
      left << code + u' ' + name + QStringLiteral(": \"") + en->text(key) + u'"';
    }
  }
  EXPECT_TRUE(left.isEmpty()) << "left in English:\n" << left.join(u'\n').toStdString();
}

// An allowed entry whose text has since been translated is dropped from the list, so the list
// keeps saying only what is true.
TEST(Untranslated, EveryAllowedEntryIsStillIdentical) {
  const auto en = lookupAppLocalizations(u"en");
  const auto allowed = allowedByKey();
  for (auto it = allowed.begin(); it != allowed.end(); ++it) {
    const auto key = AppLocalizations::keyFromName(it.key());
    ASSERT_TRUE(key.has_value()) << it.key().toStdString();
    for (const QString& code : it.value()) {
      EXPECT_EQ(lookupAppLocalizations(code)->text(*key), en->text(*key))
          << code.toStdString() << " " << it.key().toStdString();
    }
  }
}

// The swath line keeps the fixed sample texts, which may be the numbers alone or keep the English
// word; the key channel reads as a word of its own in Arabic and Hebrew.
TEST(Untranslated, SwathLineKeepsItsSampleTextsAndTheKeyChannelIsTranslated) {
  const std::pair<const char*, const char*> swaths[] = {
      {"ar", "12 40"}, {"he", "Swath 12 מתוך 40"}, {"tr", "Swath 12 40"}};
  for (const auto& [code, expected] : swaths) {
    EXPECT_EQ(lookupAppLocalizations(QString::fromLatin1(code))->print_step_progress_state_swathNum(12, 40),
              QString::fromUtf8(expected))
        << code;
  }
  for (const char* code : {"ar", "he"}) {
    EXPECT_FALSE(lookupAppLocalizations(QString::fromLatin1(code))->general_color_channel_key().contains(u"Key"))
        << code;
  }
}

}  // namespace
}  // namespace kv::test
