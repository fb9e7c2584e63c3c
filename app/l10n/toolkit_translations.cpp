#include "l10n/toolkit_translations.h"

#include "l10n/locale_choice.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kv::l10n {

QLocale toolkitLocaleFor(const QString& languageCode) {
  const QString code = resolveSupportedLanguage(languageCode);
  // The tables' Portuguese is Portugal's; the toolkit's plain "pt" would be Brazil's.
  if (code == u"pt") return QLocale(QLocale::Portuguese, QLocale::Portugal);
  if (code == u"gsw") return QLocale(QLocale::English, QLocale::UnitedStates);
  return QLocale(code);
}

QString toolkitTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

ToolkitTranslations::ToolkitTranslations(const QString& languageCode, QObject* parent) : QObject(parent) {
  setLanguage(languageCode);
}

ToolkitTranslations::~ToolkitTranslations() { remove(); }

void ToolkitTranslations::setLanguage(const QString& languageCode) {
  const QString code = resolveSupportedLanguage(languageCode);
  if (code == language_ && !language_.isEmpty()) return;
  language_ = code;
  remove();
  if (code == u"en" || code == u"gsw" || QCoreApplication::instance() == nullptr) return;
  // "qt_<language>" is the toolkit's catalogue: it loads the base module's texts with it.
  // Portugal's catalogue is an older one that lacks newer texts (the standard buttons): Brazil's
  // base module lies under it, asked only where Portugal's has no text.
  struct Catalogue {
    QLocale locale;
    const char* name;
  };
  std::vector<Catalogue> catalogues;
  if (code == u"pt") catalogues.push_back({QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase"});
  catalogues.push_back({toolkitLocaleFor(code), "qt"});
  for (const Catalogue& catalogue : catalogues) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue.locale, QString::fromLatin1(catalogue.name), QStringLiteral("_"),
                          toolkitTranslationsFolder())) {
      continue;
    }
    if (!QCoreApplication::installTranslator(translator.get())) continue;
    translators_.push_back(std::move(translator));
  }
}

void ToolkitTranslations::remove() {
  if (QCoreApplication::instance() != nullptr) {
    for (const auto& translator : translators_) QCoreApplication::removeTranslator(translator.get());
  }
  translators_.clear();
}

}  // namespace kv::l10n
