#pragma once
// The about dialog: the application's name, version, icon and about text, the four document
// buttons, and the connected printer's identity; a licences button lists the registered
// licences. Closed by its button or a press outside it.
#include "settings/about/documents.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class LicenseRegistry;
class PrinterModel;

struct AboutStores {
  AppSettings* settings = nullptr;  // null: the registered ones
  PrinterModel* printer = nullptr;
  RootNavigator* navigator = nullptr;
  DocumentStores documents;
  // Opens the printer's changelog; empty: openPrinterChangelog().
  std::function<void()> printerChangelog;
  const LicenseRegistry* licenses = nullptr;  // null: licenseRegistry()
};

class AboutAppDialog : public QDialog {
  Q_OBJECT
 public:
  AboutAppDialog(bool connected, const AboutStores& services, QWidget* parent = nullptr);

  QLabel* nameLabel() const { return name_; }
  QLabel* versionLabel() const { return version_; }
  // The six printer lines, or the not-connected text.
  QLabel* printerText() const { return printer_; }
  QPushButton* privacyButton() const { return privacy_; }
  QPushButton* printerChangelogButton() const { return printerChangelog_; }
  QPushButton* appChangelogButton() const { return appChangelog_; }
  QPushButton* limitationsButton() const { return limitations_; }
  QPushButton* licensesButton() const { return licenses_; }
  QPushButton* closeButton() const { return close_; }

 private:
  // The icon, the name, the version and the about text.
  void buildHead(QVBoxLayout* layout, const AppLocalizations& l10n, const AppSettings& settings);
  // The four documents; `context` is what the privacy policy is opened for.
  void buildDocumentButtons(QVBoxLayout* layout, const AppLocalizations& l10n, bool connected,
                            const AboutStores& services, const QObject* context);
  void buildPrinterIdentity(QVBoxLayout* layout, const AppLocalizations& l10n, bool connected,
                            const AppSettings& settings, const PrinterModel& printer);
  // The licences and close buttons.
  void buildActions(QVBoxLayout* layout, const AppLocalizations& l10n, const AboutStores& services);

  QLabel* name_;
  QLabel* version_;
  QLabel* printer_;
  QPushButton* privacy_;
  QPushButton* printerChangelog_;
  QPushButton* appChangelog_;
  QPushButton* limitations_;
  QPushButton* licenses_;
  QPushButton* close_;
};

// Opens the about dialog on the root navigator, dismissible by a press outside it.
AboutAppDialog* showAboutAppDialog(QWidget* context, bool connected, const AboutStores& services = {});

// The page of the registered licences (`registry`, null: `licenseRegistry()`).
class LicensesDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LicensesDialog(QWidget* parent = nullptr, const LicenseRegistry* registry = nullptr);
};

}  // namespace kv
