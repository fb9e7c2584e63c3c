/*
 * Decides which supported language to show and which way it is written. chooseLanguage takes the
 * stored code or, failing that, the platform's, and resolves it to a supported one; the direction
 * functions canonicalise the code in the same way. The lists are read from kLanguages, so their
 * order is that table's order.
 */
#include "l10n/locale_choice.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_delegate.h"

#include <QGuiApplication>

namespace kv::l10n {

QStringList supportedLanguageCodes() {
  QStringList codes;
  for (const auto& entry : kLanguages) codes.append(QString::fromLatin1(entry.code));
  return codes;
}

QString requestedLanguage(const QString& storedLocale, const QString& platformLocaleName) {
  const QString stored = storedLocale.trimmed();
  if (!stored.isEmpty() && stored != u"none") return stored;
  // Here "_" alone ends the language: "de_AT" gives "de", while "de-AT" passes whole and is split
  // later in resolveSupportedLanguage.
  const qsizetype underscore = platformLocaleName.indexOf(u'_');
  return underscore < 0 ? platformLocaleName : platformLocaleName.first(underscore);
}

QString resolveSupportedLanguage(QStringView languageCode) {
  const QString code = canonicalLanguageCode(parseLocaleName(languageCode).language);
  return isSupportedLanguageCode(code) ? code : QStringLiteral("en");
}

QString chooseLanguage(const QString& storedLocale, const QString& platformLocaleName) {
  return resolveSupportedLanguage(requestedLanguage(storedLocale, platformLocaleName));
}

bool isRightToLeft(QStringView languageCode) {
  const QString code = canonicalLanguageCode(parseLocaleName(languageCode).language);
  return code == u"ar" || code == u"he";
}

Qt::LayoutDirection layoutDirectionFor(QStringView languageCode) {
  return isRightToLeft(languageCode) ? Qt::RightToLeft : Qt::LeftToRight;
}

void applyLayoutDirection(QStringView languageCode) {
  QGuiApplication::setLayoutDirection(layoutDirectionFor(languageCode));
}

}  // namespace kv::l10n

namespace kv {

const std::vector<std::pair<QString, QString>>& supportedLanguages() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<std::pair<QString, QString>> languages = [] {
    std::vector<std::pair<QString, QString>> list;
    for (const auto& entry : l10n::kLanguages) {
      list.emplace_back(QString::fromUtf8(entry.code), QString::fromUtf8(entry.name));
    }
    return list;
  }();
  return languages;
}

}  // namespace kv
