#pragma once
// Looking up the texts of a locale, and the delegate the root app registers for them.
#include "l10n/app_localizations.h"

#include <QFuture>
#include <QString>
#include <QStringView>

#include <memory>
#include <stdexcept>

namespace kv {

// Raised by lookupAppLocalizations for a language outside the fifteen supported ones.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  explicit UnsupportedLocaleError(const QString& localeText);
  // The locale as text: language code, then "_" and the country code where there is one.
  const QString& localeText() const { return localeText_; }

 private:
  QString localeText_;
};

namespace l10n {

// A locale name ("de", "de_AT", "de-AT", "zh_Hans_CN", "de_AT.UTF-8") split into its language
// and country; the script and any encoding are dropped.
struct LocaleParts {
  QString language;
  QString country;
};
LocaleParts parseLocaleName(QStringView name);

// Replaces a deprecated language code by its current one ("iw" -> "he", "in" -> "id", ...).
QString canonicalLanguageCode(QStringView code);

// True when `languageCode` (already canonical) is one of the fifteen supported codes.
bool isSupportedLanguageCode(QStringView languageCode);

// The message of UnsupportedLocaleError for `localeText`.
QString unsupportedLocaleMessage(const QString& localeText);

}  // namespace l10n

// A new variant for the language of `localeName` (after the replacement of deprecated codes).
// Throws UnsupportedLocaleError when the language is not supported.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView localeName);

// The registration object of the application's texts.
class AppLocalizationsDelegate {
 public:
  // Whether the language of `localeName`, after the replacement of deprecated codes, is supported.
  bool isSupported(QStringView localeName) const;
  // The texts of `localeName`; the future is finished when returned. Throws like
  // lookupAppLocalizations for an unsupported locale.
  QFuture<std::shared_ptr<const AppLocalizations>> load(QStringView localeName) const;
  // The texts never need reloading when the delegate is replaced.
  bool shouldReload(const AppLocalizationsDelegate& old) const;
};

}  // namespace kv
