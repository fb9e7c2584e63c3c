#pragma once
// The toolkit's own texts (standard buttons, file dialogs, context menus, the line edit's menu)
// in the application's language: Qt's translation catalogues, installed on the application
// object and switched with the language.
#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QTranslator;

namespace kv::l10n {

// The locale whose catalogue speaks a supported language code as the tables do ("pt" is
// European Portuguese); the key locale and English take the toolkit's own English.
QLocale toolkitLocaleFor(const QString& languageCode);

// The folder of the toolkit's catalogues.
QString toolkitTranslationsFolder();

class ToolkitTranslations : public QObject {
  Q_OBJECT

 public:
  // Installs the catalogue of `languageCode` (resolved like the texts: unsupported -> "en").
  explicit ToolkitTranslations(const QString& languageCode, QObject* parent = nullptr);
  ~ToolkitTranslations() override;

  // Replaces the installed catalogue by the one of `languageCode`. Without a catalogue for the
  // language (English, the key locale, a missing file) the toolkit speaks English.
  void setLanguage(const QString& languageCode);
  QString language() const { return language_; }
  // Whether a catalogue is installed.
  bool installed() const { return !translators_.empty(); }

 private:
  void remove();

  QString language_;
  // The catalogues in the order installed; the last one is asked first.
  std::vector<std::unique_ptr<QTranslator>> translators_;
};

}  // namespace kv::l10n
