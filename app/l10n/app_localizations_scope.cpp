/*
 * Keeps the texts in effect for an object tree and finds them again from an object in it.
 * setLanguage resolves the code, loads its variant once into loaded_ and points current_ at it;
 * the constructor runs it first, so the getters have a variant to dereference.
 * AppLocalizations::of searches upwards through find and returns a reference to that variant.
 */
#include "l10n/app_localizations_scope.h"

#include "l10n/app_localizations_delegate.h"
#include "l10n/locale_choice.h"

#include <QCoreApplication>

#include <stdexcept>

namespace kv {

AppLocalizationsScope::AppLocalizationsScope(const QString& languageCode, QObject* owner) : QObject(owner) {
  setLanguage(languageCode);
}

void AppLocalizationsScope::setLanguage(const QString& languageCode) {
  const QString code = l10n::resolveSupportedLanguage(languageCode);
  if (current_ != nullptr && current_->localeName() == code) return;
  auto& slot = loaded_[code];
  if (!slot) slot = AppLocalizations::delegate().load(code).result();
  // The constructor's call finds no earlier texts and so sends no signal.
  const bool had = current_ != nullptr;
  current_ = slot.get();
  if (had) emit localeChanged();
}

QString AppLocalizationsScope::language() const { return current_->localeName(); }

const AppLocalizations& AppLocalizationsScope::localizations() const { return *current_; }

const AppLocalizationsScope* AppLocalizationsScope::find(const QObject* context) {
  for (const QObject* object = context; object != nullptr; object = object->parent()) {
    if (const auto* self = qobject_cast<const AppLocalizationsScope*>(object)) return self;
    // The scope is a child of its owner, not an ancestor of the widgets beside it, so the direct
    // children of each ancestor are searched as well.
    if (const auto* scope = object->findChild<AppLocalizationsScope*>(QString(), Qt::FindDirectChildrenOnly)) {
      return scope;
    }
  }
  if (context != nullptr && QCoreApplication::instance() != nullptr) {
    return QCoreApplication::instance()->findChild<AppLocalizationsScope*>(QString(), Qt::FindDirectChildrenOnly);
  }
  return nullptr;
}

const AppLocalizations& AppLocalizations::of(const QObject* context) {
  if (context == nullptr) throw std::logic_error("AppLocalizations.of needs a context");
  const AppLocalizationsScope* scope = AppLocalizationsScope::find(context);
  if (scope == nullptr) {
    throw std::logic_error(
        "AppLocalizations.of found no AppLocalizations for this context: it must lie below the root "
        "app, which registers them");
  }
  return scope->localizations();
}

}  // namespace kv
