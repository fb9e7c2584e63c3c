#pragma once
// The application's persistent settings. A setter compares, stores, starts the preference
// write and notifies; the exceptions are noted at each setter.
#include "foundation/theme_mode.h"
#include "foundation/units.h"
#include "foundation/prepare_types.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QDialog;
class QWidget;

namespace kv {

namespace platform {
class PreferenceStore;
}
class RootNavigator;
class AppSettings;

struct Resolution {
  int hdpi = 600;
  int vdpi = 720;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

using IccProfilePaths = std::map<ICCProfileKind, QString>;
using Intensities = std::map<Channel, int>;

class AppLocalizations;

// A start-up step that cannot go on: missing asset, no preference store, unwritable documents
// directory. The English message goes to the log; the window shows it in the user's language.
class StartupError : public std::runtime_error {
 public:
  using Localized = std::function<QString(const AppLocalizations&)>;
  explicit StartupError(const std::string& message, Localized localized = {})
      : std::runtime_error(message), localized_(std::move(localized)) {}
  // The message in the language of `texts`; the English one when it has no text of its own.
  QString localizedMessage(const AppLocalizations& texts) const;

 private:
  Localized localized_;
};

// What the settings load reads from outside; tests give their own.
struct SettingsEnvironment {
  std::shared_ptr<platform::PreferenceStore> preferences;
  QString documentsDirectory;
  QString platformLocaleName;  // e.g. "en_US"
  QString assetRoot = QStringLiteral(":/assets");
  QString appVersion;                  // empty: the version the build was made with
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  // The two dialog steps, run in turn once the navigator has a context (RootNavigator::openInTurn);
  // each returns the dialog it opened, or null. The shell hands in the real dialogs. Empty: the
  // step is skipped.
  std::function<QDialog*(AppSettings& settings, QWidget* context)> showTerms;
  std::function<QDialog*(AppSettings& settings, QWidget* context)> showChangelog;
  // Fetches the printer owner's icon; empty: nothing is fetched.
  std::function<void(AppSettings& settings)> fetchOwnerIcon;
};

// Copies "<assetRoot>/<assetPath>" to "<documentsDirectory>/<targetPath>", creating missing
// parent folders and replacing any file there; returns the target path. Throws StartupError.
QString installAssetFile(const QString& assetRoot, const QString& documentsDirectory, const QString& assetPath,
                         const QString& targetPath);

// The default profile of each kind in the documents directory, and every profile installed from the assets.
QString defaultIccProfileFile(ICCProfileKind kind);

class AppSettings : public QObject {
  Q_OBJECT
 public:
  explicit AppSettings(QObject* parent = nullptr);
  ~AppSettings() override;

  // Loads every value from the preference store, installs missing default ICC profiles and
  // schedules the terms and changelog steps. Throws StartupError when it cannot complete.
  void loadSettings(SettingsEnvironment environment);

  // Fields.
  const QString& appVersion() const { return appVersion_; }
  const std::optional<QString>& customerID() const { return customerID_; }
  const std::optional<QString>& ownerIcon() const { return ownerIcon_; }
  // The owner id the cached icon was fetched for (not stored; the load takes customerID).
  const std::optional<QString>& ownerIconId() const { return ownerIconId_; }
  bool servixMode() const { return servixMode_; }
  const std::optional<QString>& tutorialCompletedVersion() const { return tutorialCompletedVersion_; }
  std::optional<qint64> agreedToTermsVersion() const { return agreedToTermsVersion_; }
  const std::optional<QString>& ignorePrinterUpdateVersion() const { return ignorePrinterUpdateVersion_; }
  ThemeMode themeMode() const { return themeMode_; }
  const std::optional<QString>& locale() const { return locale_; }
  const QString& releaseChannel() const { return releaseChannel_; }
  Unit unit() const { return unit_; }
  const IccProfilePaths& iccProfilePaths() const { return iccProfilePaths_; }
  QString iccProfilePath(ICCProfileKind kind) const;
  Resolution resolution() const { return resolution_; }
  int hdpi() const { return resolution_.hdpi; }
  int vdpi() const { return resolution_.vdpi; }
  const Intensities& intensities() const { return intensities_; }
  bool applyICCProfiles() const { return applyICCProfiles_; }
  // The printer's address as stored, also when it is refused (the user sees and mends it).
  const QString& printerUrl() const { return printerUrl_; }
  // The address the link and every printer URL use; none while the stored text is refused, and
  // then nothing is sent to any printer.
  std::optional<QString> printerAddress() const;
  bool use3dControl() const { return use3dControl_; }
  ProcessAction processAction() const { return processAction_; }
  bool usePrinterMock() const { return usePrinterMock_; }
  bool offlineMode() const { return offlineMode_; }
  std::optional<qint64> wallDistance() const { return wallDistance_; }
  // The maker's cloud service (preference key artifactServiceUrl, no default); none when unset
  // or not an allowed address, and then nothing asks the service.
  const std::optional<QUrl>& artifactServiceUrl() const { return artifactServiceUrl_; }

  // Derived values.
  Unit effectiveUnit() const { return unit_; }
  ThemeMode effectiveThemeMode() const { return themeMode_; }
  // The chosen language code, else the platform's locale name.
  QString formatLocale() const { return locale_.value_or(platformLocaleName_); }
  QString localeText() const { return formatLocale(); }
  const QString& platformLocaleName() const { return platformLocaleName_; }
  // The dismissed firmware version, "0.0.0" when none.
  QString ignoredPrinterUpdateVersion() const { return ignorePrinterUpdateVersion_.value_or(QStringLiteral("0.0.0")); }

  // Setters: compare, store, write, notify, unless noted.
  void setThemeMode(ThemeMode mode);
  void setLocale(const std::optional<QString>& code);  // absent removes the key
  void setUnit(Unit unit);
  // Trims the address and stores it only when it is a host name or an IPv4 address (see
  // normalizedPrinterAddress); false, with nothing stored, for any other text. The caller reconnects.
  bool setPrinterUrl(const QString& url);
  void setOfflineMode(bool offline);
  void setUsePrinterMock(bool useMock);  // takes effect at the next start
  void setReleaseChannel(const QString& channel);
  void setIgnoredPrinterUpdateVersion(const QString& version);  // does not notify
  void setCustomerId(const QString& id);                        // then fetches the owner icon
  void setIccProfilePath(ICCProfileKind kind, const QString& path);
  void setHorizontalDpi(int hdpi);
  void setVerticalDpi(int vdpi);
  // A new map is always taken: writes all five keys (a missing channel as 100) and notifies;
  // the held map itself changes nothing.
  void setIntensities(const Intensities& intensities);
  void setApplyIccProfiles(bool apply);
  void setProcessAction(ProcessAction action);
  void setWallDistance(qint64 micrometres);
  void setAgreedToTermsVersion(qint64 version);  // nothing when already that version
  void markTutorialCompleted();                  // no comparison, does not notify
  void setUse3dControl(bool on);
  void setServixMode(bool on);  // notifies when changed, writes nothing
  void saveServixMode();        // writes the current value, does not notify

  // The printer owner's icon, as the owner-icon fetch found it: a text is stored, notified and
  // written under "customerIcon"; none clears it, notifies and removes the key.
  void setOwnerIconFromService(const std::optional<QString>& icon);
  // Starts the owner-icon fetch; does nothing without a customer id or a fetcher.
  void fetchOwnerIcon();

  // Completes every pending preference write; called before the process ends.
  bool flush();

  const std::shared_ptr<platform::PreferenceStore>& preferences() const { return preferences_; }

 signals:
  void changed();

 private:
  void write(const QString& key, const QVariant& value);
  void remove(const QString& key);
  void installDefaultIccProfiles(const QString& documents, const QString& assetRoot);

  std::shared_ptr<platform::PreferenceStore> preferences_;
  std::function<void(AppSettings&)> ownerIconFetcher_;
  QString platformLocaleName_;

  QString appVersion_;
  std::optional<QString> customerID_;
  std::optional<QString> ownerIcon_;
  std::optional<QString> ownerIconId_;
  bool servixMode_ = false;
  std::optional<QString> tutorialCompletedVersion_;
  std::optional<qint64> agreedToTermsVersion_;
  std::optional<QString> ignorePrinterUpdateVersion_;
  ThemeMode themeMode_ = ThemeMode::system;
  std::optional<QString> locale_;
  QString releaseChannel_ = QStringLiteral("Release");
  Unit unit_ = Unit::mm;
  IccProfilePaths iccProfilePaths_;
  Resolution resolution_;
  Intensities intensities_;
  bool applyICCProfiles_ = true;
  QString printerUrl_ = QStringLiteral("10.23.42.1");
  bool printerUrlRefused_ = false;
  bool use3dControl_ = false;
  ProcessAction processAction_ = ProcessAction::save;
  bool usePrinterMock_ = true;
  bool offlineMode_ = false;
  std::optional<qint64> wallDistance_;
  std::optional<QUrl> artifactServiceUrl_;
};

}  // namespace kv
