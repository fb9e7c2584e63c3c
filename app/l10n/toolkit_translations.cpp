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
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(toolkitLocaleFor(code), QStringLiteral("qt"), QStringLiteral("_"),
                        toolkitTranslationsFolder())) {
    return;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return;
  translator_ = std::move(translator);
}

void ToolkitTranslations::remove() {
  if (!translator_) return;
  if (QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
}

}  // namespace kv::l10n
