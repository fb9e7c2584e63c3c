/*
 * Turns a locale name into the texts of its language. The name is split by parseLocaleName, its
 * language code is brought up to date by canonicalLanguageCode, and createVariant builds the texts
 * for the result; a language it returns no variant for ends in UnsupportedLocaleError. The
 * delegate's isSupported takes the same first two steps but looks the code up in kLanguages, so it
 * answers without building a variant.
 */
#include "l10n/app_localizations_delegate.h"

#include <QFuture>

#include <utility>

namespace kv {

UnsupportedLocaleError::UnsupportedLocaleError(const QString& localeText)
    : std::runtime_error(l10n::unsupportedLocaleMessage(localeText).toStdString()), localeText_(localeText) {}

namespace l10n {
namespace {

bool isAsciiLetters(QStringView part) {
  if (part.isEmpty()) return false;
  for (QChar c : part) {
    const char16_t u = c.unicode();
    if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))) return false;
  }
  return true;
}

bool isAsciiDigits(QStringView part) {
  if (part.isEmpty()) return false;
  for (QChar c : part) {
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  }
  return true;
}

}  // namespace

// The first part is the language; the country is the first later part of two letters or three
// digits. In "zh_Hans_CN", "Hans" fits neither and is skipped, so the result is "zh" and "CN";
// "es-419" gives "es" and "419".
LocaleParts parseLocaleName(QStringView name) {
  // POSIX names carry an encoding and a modifier: "de_AT.UTF-8@euro".
  qsizetype cut = name.size();
  for (QChar stop : {QChar(u'.'), QChar(u'@')}) {
    const qsizetype at = name.indexOf(stop);
    if (at >= 0 && at < cut) cut = at;
  }
  name = name.first(cut).trimmed();

  LocaleParts parts;
  qsizetype start = 0;
  bool first = true;
  // Running up to and including size() gives an empty name one pass, which sets an empty language.
  // A trailing separator, as in "de_", yields an empty part that neither country test accepts.
  while (start <= name.size()) {
    qsizetype end = start;
    while (end < name.size() && name[end] != u'_' && name[end] != u'-') ++end;
    const QStringView part = name.sliced(start, end - start);
    if (first) {
      parts.language = part.toString().toLower();
      first = false;
    } else if (parts.country.isEmpty() &&
               ((part.size() == 2 && isAsciiLetters(part)) || (part.size() == 3 && isAsciiDigits(part)))) {
      parts.country = part.toString().toUpper();
    }
    start = end + 1;
  }
  return parts;
}

QString canonicalLanguageCode(QStringView code) {
  // Deprecated language codes and the codes that replaced them.
  static constexpr std::pair<char16_t const*, char16_t const*> kReplaced[] = {
      {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
  };
  // The match is exact and case-sensitive, which suits the callers here because parseLocaleName
  // has lower-cased the language.
  for (const auto& [old, current] : kReplaced) {
    if (code == QStringView(old)) return QString::fromUtf16(current);
  }
  return code.toString();
}

bool isSupportedLanguageCode(QStringView languageCode) {
  for (const auto& entry : kLanguages) {
    if (languageCode == QLatin1StringView(entry.code)) return true;
  }
  return false;
}

QString unsupportedLocaleMessage(const QString& localeText) {
  return QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + localeText +
         QStringLiteral(
             "\". This is likely an issue with the localizations generation tool. Please report "
             "it together with a reproducible sample and the configuration of the text "
             "generator that produced these texts.");
}

}  // namespace l10n

std::unique_ptr<AppLocalizations> lookupAppLocalizations(QStringView localeName) {
  const l10n::LocaleParts parts = l10n::parseLocaleName(localeName);
  const QString code = l10n::canonicalLanguageCode(parts.language);
  if (auto variant = l10n::createVariant(code)) return variant;
  throw UnsupportedLocaleError(parts.country.isEmpty() ? code : code + u'_' + parts.country);
}

bool AppLocalizationsDelegate::isSupported(QStringView localeName) const {
  return l10n::isSupportedLanguageCode(l10n::canonicalLanguageCode(l10n::parseLocaleName(localeName).language));
}

// An unsupported locale throws from this call itself, before a future exists, so the caller must
// catch it here and not through the future.
QFuture<std::shared_ptr<const AppLocalizations>> AppLocalizationsDelegate::load(QStringView localeName) const {
  std::shared_ptr<const AppLocalizations> variant = lookupAppLocalizations(localeName);
  return QtFuture::makeReadyFuture(std::move(variant));
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate&) const { return false; }

const AppLocalizationsDelegate& AppLocalizations::delegate() {
  static const AppLocalizationsDelegate instance;
  return instance;
}

}  // namespace kv
