// Choosing the language, the writing direction, and how a widget reaches its texts.
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"

#include "print_qstring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace kv::test {
namespace {

TEST(LocaleChoice, SupportedCodesInListOrder) {
  EXPECT_EQ(l10n::supportedLanguageCodes(),
            (QStringList{"en", "ar", "cs", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "tr", "pl", "pt", "gsw"}));
  // Guards the fixed indices below; 14 is the last entry, whose code is "gsw".
  ASSERT_EQ(l10n::kLanguageCount, 15);
  EXPECT_STREQ(l10n::kLanguages[0].name, "English");
  EXPECT_STREQ(l10n::kLanguages[1].name, "العربية");
  EXPECT_STREQ(l10n::kLanguages[14].name, "Translation Helper");
}

TEST(LocaleChoice, Table) {
  struct Case {
    const char* stored;  // "" when nothing is stored
    const char* platform;
    // The language code before it is checked against the supported list: "sv_SE" gives "sv" here
    // although English is shown.
    const char* requested;
    const char* shown;
  };
  // A stored code wins over the platform even when it is unsupported: "xx" on "de_DE" shows
  // English, not German. "" and "none" both count as nothing stored. "iw_IL" is cut to "iw" and
  // then shown as "he", its current code.
  const Case cases[] = {
      {"", "iw_IL", "iw", "he"},     {"", "de_AT", "de", "de"},
      {"", "sv_SE", "sv", "en"},     {"", "fr_FR", "fr", "fr"},
      {"", "de_CH", "de", "de"},     {"none", "ja_JP", "ja", "ja"},
      {"none", "sv_SE", "sv", "en"}, {"gsw", "de_DE", "gsw", "gsw"},
      {"tr", "de_DE", "tr", "tr"},   {"he", "en_US", "he", "he"},
      {"xx", "de_DE", "xx", "en"},  // a stored code outside the list falls back to English
      {"", "C", "C", "en"},          {"", "", "", "en"},
      {"", "pt", "pt", "pt"},        {"", "ko_KR.UTF-8", "ko", "ko"},
      {"", "in_ID", "in", "en"},  // Indonesian is not supported under its old code either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.platform);
    EXPECT_EQ(l10n::requestedLanguage(c.stored, c.platform), c.requested);
    EXPECT_EQ(l10n::chooseLanguage(c.stored, c.platform), c.shown);
    // lookupAppLocalizations throws for an unsupported locale, so this also shows that each chosen
    // code can be loaded.
    EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage(c.stored, c.platform))->localeName(), c.shown);
  }
}

TEST(LocaleChoice, ChosenLanguageShowsItsTexts) {
  EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage("", "iw_IL"))->general_delete(), "למחוק");
  EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage("", "de_AT"))->general_delete(), "Löschen");
  EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage("", "sv_SE"))->general_delete(), "Delete");
  // The key locale answers with the message key itself.
  EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage("gsw", "de_AT"))->general_delete(), "general_delete");
  EXPECT_EQ(lookupAppLocalizations(l10n::chooseLanguage("none", "fr_FR"))->general_delete(), "Supprimer");
}

TEST(LocaleChoice, RightToLeftForArabicAndHebrew) {
  for (const QString& code : l10n::supportedLanguageCodes()) {
    const bool rtl = code == u"ar" || code == u"he";
    EXPECT_EQ(l10n::isRightToLeft(code), rtl) << code.toStdString();
    EXPECT_EQ(l10n::layoutDirectionFor(code), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  }
  // The direction must also be right for codes outside the list, a deprecated one and one with a
  // country.
  EXPECT_TRUE(l10n::isRightToLeft(u"iw"));
  EXPECT_TRUE(l10n::isRightToLeft(u"ar_EG"));

  // The layout direction belongs to the whole application, so it is put back at the end for the
  // tests that follow. The checks between use EXPECT, which goes on after a failure, so the last
  // line is still reached.
  const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
  l10n::applyLayoutDirection(u"ar");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  QWidget widget;
  EXPECT_TRUE(widget.isRightToLeft());
  l10n::applyLayoutDirection(u"de");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  l10n::applyLayoutDirection(u"he");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  QGuiApplication::setLayoutDirection(before);
}

// Holds only while no scope hangs on the application object, since that one would serve these
// widgets too. A null widget throws the same error.
TEST(Of, FailsWithoutRegisteredTexts) {
  QWidget root;
  auto* child = new QLabel(&root);
  EXPECT_THROW(AppLocalizations::of(child), std::logic_error);
  EXPECT_THROW(AppLocalizations::of(&root), std::logic_error);
  EXPECT_THROW(AppLocalizations::of(nullptr), std::logic_error);
}

TEST(Of, FindsTheNearestScope) {
  QWidget root;
  auto* page = new QWidget(&root);
  auto* label = new QLabel(page);
  // The scope is attached to the root, two levels above the label, so the lookup has to climb
  // through the page to reach it.
  auto* scope = new AppLocalizationsScope("de", &root);
  EXPECT_EQ(AppLocalizations::of(label).general_delete(), "Löschen");
  EXPECT_EQ(AppLocalizations::of(&root).localeName(), "de");
  EXPECT_EQ(scope->language(), "de");

  // A nested scope overrides the outer one for its subtree only.
  new AppLocalizationsScope("gsw", page);
  EXPECT_EQ(AppLocalizations::of(label).general_delete(), "general_delete");
  EXPECT_EQ(AppLocalizations::of(&root).general_delete(), "Löschen");
}

TEST(Of, ScopeSwitchesLanguage) {
  QWidget root;
  auto* label = new QLabel(&root);
  auto* scope = new AppLocalizationsScope("iw", &root);
  // The scope reports the code it resolved, not the one it was given.
  EXPECT_EQ(scope->language(), "he");
  QSignalSpy changed(scope, &AppLocalizationsScope::localeChanged);

  const AppLocalizations& hebrew = AppLocalizations::of(label);
  scope->setLanguage("ja");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(AppLocalizations::of(label).localeName(), "ja");
  // A reference taken before the change still points at living texts.
  EXPECT_EQ(hebrew.localeName(), "he");

  // Setting the language already in use emits nothing, so the count stays at 1; the unsupported
  // "sv" then changes Japanese to English and makes it 2.
  scope->setLanguage("ja");
  EXPECT_EQ(changed.count(), 1);
  scope->setLanguage("sv");  // not supported: English, as the toolkit resolves it
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(AppLocalizations::of(label).general_delete(), "Delete");
}

TEST(Of, ApplicationScopeReachesParentlessWidgets) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  // Held by a unique_ptr so that it can be removed in the middle of the test. Left in place, it
  // would give texts to the widgets of FailsWithoutRegisteredTexts.
  auto scope = std::make_unique<AppLocalizationsScope>("fr", QCoreApplication::instance());
  QWidget dialog;
  EXPECT_EQ(AppLocalizations::of(&dialog).general_delete(), "Supprimer");
  // The same widget finds its texts and then fails, so the lookup follows the scopes present at
  // the time of the call.
  scope.reset();
  EXPECT_THROW(AppLocalizations::of(&dialog), std::logic_error);
}

}  // namespace
}  // namespace kv::test
