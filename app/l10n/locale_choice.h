#pragma once
// Which language the application shows, and the writing direction that goes with it.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <Qt>

#include <utility>
#include <vector>

namespace kv::l10n {

// The supported language codes in the order of the language list: "en" first, "gsw" last.
QStringList supportedLanguageCodes();

// The language the user asked for: the stored code (`storedLocale`, empty when absent), or when
// absent or "none" the language part of the platform's locale name (before the first "_").
QString requestedLanguage(const QString& storedLocale, const QString& platformLocaleName);

// The supported language code that `languageCode` resolves to: its canonical code ("iw" -> "he")
// when supported, otherwise "en". Country parts are ignored.
QString resolveSupportedLanguage(QStringView languageCode);

// The language the application shows for a stored code and the platform's locale name:
// resolveSupportedLanguage(requestedLanguage(...)). Always one of supportedLanguageCodes().
QString chooseLanguage(const QString& storedLocale, const QString& platformLocaleName);

// Right to left for Arabic and Hebrew (also under a deprecated code such as "iw").
bool isRightToLeft(QStringView languageCode);
Qt::LayoutDirection layoutDirectionFor(QStringView languageCode);

// Sets the application's layout direction for `languageCode`; needs a QGuiApplication.
void applyLayoutDirection(QStringView languageCode);

}  // namespace kv::l10n

namespace kv {

// The fifteen languages as (code, the language's own name): English first, "gsw" last.
const std::vector<std::pair<QString, QString>>& supportedLanguages();

}  // namespace kv
