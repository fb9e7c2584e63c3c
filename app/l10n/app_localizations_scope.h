#pragma once
// Holds the texts in effect for a widget tree. The root app creates one on its root widget (or on
// the application object, so that parentless dialogs find it too) and switches it when the stored
// language changes; AppLocalizations::of finds the nearest one.
#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace kv {

class AppLocalizationsScope : public QObject {
  Q_OBJECT

 public:
  // Registers the texts of `languageCode` (resolved like the toolkit does: unsupported -> "en")
  // on `owner`, which also owns the scope.
  AppLocalizationsScope(const QString& languageCode, QObject* owner);

  // Switches to the texts of `languageCode` (resolved as above); emits localeChanged() when the
  // language in effect changes.
  void setLanguage(const QString& languageCode);
  QString language() const;
  const AppLocalizations& localizations() const;

  // The nearest scope on `context`, its ancestors or the application object; null when none.
  static const AppLocalizationsScope* find(const QObject* context);

 signals:
  void localeChanged();

 private:
  // Variants loaded so far, kept for the scope's life so that references handed out by
  // AppLocalizations::of stay valid across a locale change.
  std::map<QString, std::shared_ptr<const AppLocalizations>> loaded_;
  const AppLocalizations* current_ = nullptr;
};

}  // namespace kv
