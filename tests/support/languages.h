#pragma once
// The languages a screen is read in: each with a table of its own.
#include "foundation/app_settings.h"
#include "l10n/app_localizations_scope.h"
#include "l10n/locale_choice.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace kv::test {

// The fourteen languages with a table of their own (Swiss German reads the German one).
inline QStringList translatedLanguageCodes() {
  QStringList codes = l10n::supportedLanguageCodes();
  codes.removeAll(QStringLiteral("gsw"));
  return codes;
}

// Runs `check` once per language, with the texts and the number formats both in it.
inline void inEveryLanguage(AppLocalizationsScope& scope, AppSettings& settings,
                            const std::function<void(const QString&)>& check) {
  for (const QString& code : translatedLanguageCodes()) {
    SCOPED_TRACE(code.toStdString());
    settings.setLocale(code);
    scope.setLanguage(code);
    check(code);
  }
}

}  // namespace kv::test
