#pragma once
// The application's persistent settings. A setter compares, stores, starts the preference
// write and notifies; the exceptions are noted at each setter.
#include "foundation/theme_mode.h"
#include "foundation/units.h"
#include "foundation/prepare_types.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kv {

namespace platform {
class PreferenceStore;
}
namespace preferences {
template <typename Form, typename Holder, typename T>
struct Key;
}

// The defaults are also the values of an absent "hdpi" or "vdpi" key.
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

class AppSettings;

// What the settings load reads from outside, and the steps of it that belong to the features;
// tests give their own.
struct SettingsEnvironment {
  std::shared_ptr<platform::PreferenceStore> preferences;
  QString documentsDirectory;
  QString platformLocaleName;  // e.g. "en_US"
  QString appVersion;          // empty: the version the build was made with
  // Where the default ICC profiles lie ("iccs/<kind>/<file>").
  QString assetRoot = QStringLiteral(":/assets");
  // Run by the load when the terms are not agreed to, then when this version's changelog has not
  // been shown: each schedules its dialog for the root app. Empty: nothing is scheduled.
  std::function<void(AppSettings& settings)> scheduleTerms;
  std::function<void(AppSettings& settings)> scheduleChangelog;
  // The owner icon's request, which AppSettings::fetchOwnerIcon runs. Empty: nothing is fetched.
  std::function<void(AppSettings& settings)> fetchOwnerIcon;
};

// Copies "<assetRoot>/<assetPath>" to "<documentsDirectory>/<targetPath>", creating missing
// parent folders and replacing any file there; returns the target path. Throws StartupError.
QString installAssetFile(const QString& assetRoot, const QString& documentsDirectory, const QString& assetPath,
                         const QString& targetPath);

// Throws the StartupError of a missing documents directory when `documents` is empty.
void requireDocumentsDirectory(const QString& documents);

// The default profile of each kind in the documents directory.
QString defaultIccProfileFile(ICCProfileKind kind);

// Copies each default ICC profile that is not in the documents directory yet from the assets
// ("iccs/<kind>/<file>" to "<kind>/<file>"): the default of each kind and a second output
// profile. Throws StartupError.
void installDefaultIccProfiles(const QString& assetRoot, const QString& documents);

class AppSettings : public QObject {
  Q_OBJECT
 public:
  explicit AppSettings(QObject* parent = nullptr);
  ~AppSettings() override;

  // Logs the start line, reads every value from the preference store, schedules the terms and
  // the changelog when due, starts the owner icon's fetch and installs the default ICC profiles,
  // in this order; a stored ICC profile path is kept only while its file exists. Throws
  // StartupError when it cannot complete.
  void loadSettings(SettingsEnvironment environment);

  // Fields.
  const QString& appVersion() const { return appVersion_; }
  const std::optional<QString>& customerID() const { return values_.customerID; }
  const std::optional<QString>& ownerIcon() const { return values_.ownerIcon; }
  // The owner id the cached icon was fetched for (not stored; the load takes customerID).
  const std::optional<QString>& ownerIconId() const { return ownerIconId_; }
  bool servixMode() const { return values_.servixMode; }
  const std::optional<QString>& tutorialCompletedVersion() const { return values_.tutorialCompletedVersion; }
  std::optional<qint64> agreedToTermsVersion() const { return values_.agreedToTermsVersion; }
  const std::optional<QString>& ignorePrinterUpdateVersion() const { return values_.ignorePrinterUpdateVersion; }
  ThemeMode themeMode() const { return values_.themeMode; }
  const std::optional<QString>& locale() const { return values_.locale; }
  const QString& releaseChannel() const { return values_.releaseChannel; }
  Unit unit() const { return values_.unit; }
  const IccProfilePaths& iccProfilePaths() const { return values_.iccProfilePaths; }
  QString iccProfilePath(ICCProfileKind kind) const;
  Resolution resolution() const { return Resolution{values_.hdpi, values_.vdpi}; }
  int hdpi() const { return values_.hdpi; }
  int vdpi() const { return values_.vdpi; }
  const Intensities& intensities() const { return values_.intensities; }
  bool applyICCProfiles() const { return values_.applyICCProfiles; }
  // The printer's address as stored, also when it is refused (the user sees and mends it).
  const QString& printerUrl() const { return values_.printerUrl; }
  // The address the link and every printer URL use; none while the stored text is refused, and
  // then nothing is sent to any printer.
  std::optional<QString> printerAddress() const;
  bool use3dControl() const { return values_.use3dControl; }
  ProcessAction processAction() const { return values_.processAction; }
  bool usePrinterMock() const { return values_.usePrinterMock; }
  bool offlineMode() const { return values_.offlineMode; }
  std::optional<qint64> wallDistance() const { return values_.wallDistance; }
  // The app version whose changelog was shown last.
  const std::optional<QString>& shownChangelogVersion() const { return values_.shownChangelogVersion; }
  // The maker's cloud service (preference key artifactServiceUrl, no default); none when unset
  // or not an allowed address, and then nothing asks the service.
  const std::optional<QUrl>& artifactServiceUrl() const { return artifactServiceUrl_; }

  // Derived values.
  Unit effectiveUnit() const { return values_.unit; }
  ThemeMode effectiveThemeMode() const { return values_.themeMode; }
  // The chosen language code, else the platform's locale name.
  QString formatLocale() const { return values_.locale.value_or(platformLocaleName_); }
  QString localeText() const { return formatLocale(); }
  const QString& platformLocaleName() const { return platformLocaleName_; }
  // The dismissed firmware version, "0.0.0" when none.
  QString ignoredPrinterUpdateVersion() const {
    return values_.ignorePrinterUpdateVersion.value_or(QStringLiteral("0.0.0"));
  }

  // Every preference key the settings read or write, one per ICC profile kind and per channel
  // included.
  static QStringList storedKeys();
  // The language code as the load reads it from `store`: none when absent or not a text.
  static std::optional<QString> storedLocale(const platform::PreferenceStore& store);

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
  void setCustomerId(const QString& id);                        // then fetchOwnerIcon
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
  void markChangelogShown();                     // this version; no comparison, does not notify
  void setUse3dControl(bool on);
  void setServixMode(bool on);  // notifies when changed, writes nothing
  void saveServixMode();        // writes the current value, does not notify

  // Starts the request for the stored owner's icon (the load's fetchOwnerIcon step), without
  // waiting for it; nothing without such a request.
  void fetchOwnerIcon();
  // The printer owner's icon, as the owner-icon fetch found it: a text is stored, notified and
  // written under "customerIcon"; none clears it, notifies and removes the key.
  void setOwnerIconFromService(const std::optional<QString>& icon);

  // Completes every pending preference write; called before the process ends.
  bool flush();

  const std::shared_ptr<platform::PreferenceStore>& preferences() const { return preferences_; }

 signals:
  void changed();

 private:
  // The values kept under the preference keys; each key, its stored form and its value while
  // the key is absent are declared once, in the table AppSettings::Keys (app_settings.cpp).
  struct Values {
    std::optional<QString> customerID;
    std::optional<QString> ownerIcon;
    bool servixMode{};
    std::optional<QString> tutorialCompletedVersion;
    std::optional<qint64> agreedToTermsVersion;
    std::optional<QString> ignorePrinterUpdateVersion;
    ThemeMode themeMode{};
    std::optional<QString> locale;
    QString releaseChannel;
    Unit unit{};
    IccProfilePaths iccProfilePaths;
    int hdpi{};
    int vdpi{};
    Intensities intensities;
    bool applyICCProfiles{};
    QString printerUrl;
    bool use3dControl{};
    ProcessAction processAction{};
    bool usePrinterMock{};
    bool offlineMode{};
    std::optional<qint64> wallDistance;
    std::optional<QString> shownChangelogVersion;
  };
  template <typename Form, typename T = typename Form::Value>
  using Key = preferences::Key<Form, Values, T>;
  template <typename Form>
  struct KeyFamily;
  struct Keys;
  enum class Notify { listeners, nobody };

  // Compares, stores, writes the key and, unless told otherwise, notifies; false when the value
  // was already held.
  template <typename Form, typename T>
  bool assign(const Key<Form, T>& key, const std::type_identity_t<T>& value, Notify notify = Notify::listeners);
  // Writes the held value under its key; an absent one removes the key.
  template <typename Form, typename T>
  void write(const Key<Form, T>& key);
  void write(const QString& key, const QVariant& value);
  void remove(const QString& key);

  std::shared_ptr<platform::PreferenceStore> preferences_;
  QString platformLocaleName_;
  QString appVersion_;
  Values values_;
  std::optional<QString> ownerIconId_;
  bool printerUrlRefused_ = false;
  std::optional<QUrl> artifactServiceUrl_;
  std::function<void(AppSettings&)> ownerIconFetch_;
};

}  // namespace kv
