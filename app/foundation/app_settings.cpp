#include "foundation/app_settings.h"

#include "foundation/app_version.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/platform/platform.h"
#include "foundation/printer_address.h"
#include "foundation/service_address.h"
#include "foundation/version.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <array>
#include <utility>

namespace kv {

namespace {

constexpr int kDialogStepDelayMs = 60;

std::optional<QString> readString(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
  return value->toString();
}

std::optional<qint64> readInt(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value) return std::nullopt;
  switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
      return value->toLongLong();
    case QMetaType::ULongLong: {
      const qulonglong v = value->toULongLong();
      if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(v);
    }
    default:
      return std::nullopt;
  }
}

std::optional<int> readSmallInt(const platform::PreferenceStore& store, const QString& key) {
  const auto value = readInt(store, key);
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

std::optional<bool> readBool(const platform::PreferenceStore& store, const QString& key) {
  const auto value = store.value(key);
  if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
  return value->toBool();
}

// An enum index outside its range (only possible after outside editing) counts as absent.
int readIndex(const platform::PreferenceStore& store, const QString& key, int count) {
  const auto value = readSmallInt(store, key);
  if (!value || *value < 0 || *value >= count) return 0;
  return *value;
}

QString iccKey(ICCProfileKind kind) {
  return QStringLiteral("iccProfilePath.") + QString::number(static_cast<int>(kind));
}
QString intensityKey(Channel channel) {
  return QStringLiteral("intensity.") + QString::number(static_cast<int>(channel));
}

struct DefaultProfile {
  const char* file;
  ICCProfileKind kind;
};
constexpr std::array<DefaultProfile, 4> kInstalledProfiles{{
    {"sRGB.icc", ICCProfileKind::rgb},
    {"coated_FOGRA39.icc", ICCProfileKind::cmyk},
    {"K5_600x720_Bi_V1.icc", ICCProfileKind::output},
    {"K5_alternative.icc", ICCProfileKind::output},
}};

// A path inside a translated message: in a right-to-left text it keeps its own order.
QString pathArgument(const AppLocalizations& texts, const QString& path) {
  return l10n::isRightToLeft(texts.localeName()) ? QChar(0x2066) + path + QChar(0x2069) : path;
}

}  // namespace

QString StartupError::localizedMessage(const AppLocalizations& texts) const {
  return localized_ ? localized_(texts) : QString::fromStdString(what());
}

QString defaultIccProfileFile(ICCProfileKind kind) {
  switch (kind) {
    case ICCProfileKind::rgb:
      return QStringLiteral("sRGB.icc");
    case ICCProfileKind::cmyk:
      return QStringLiteral("coated_FOGRA39.icc");
    case ICCProfileKind::output:
      return QStringLiteral("K5_600x720_Bi_V1.icc");
  }
  return {};
}

QString installAssetFile(const QString& assetRoot, const QString& documentsDirectory, const QString& assetPath,
                         const QString& targetPath) {
  const QString source = assetRoot + QLatin1Char('/') + assetPath;
  QFile asset(source);
  if (!asset.open(QIODevice::ReadOnly)) {
    const QString name = QStringLiteral("assets/") + assetPath;
    const QString reason = asset.errorString();
    throw StartupError("Missing asset " + name.toStdString() + ": " + reason.toStdString(),
                       [name, reason](const AppLocalizations& texts) {
                         return texts.error_startup_missingAsset(pathArgument(texts, name), reason);
                       });
  }
  const QByteArray bytes = asset.readAll();
  const QString target = documentsDirectory + QLatin1Char('/') + targetPath;
  const QString parent = QFileInfo(target).absolutePath();
  if (!QDir().mkpath(parent)) {
    throw StartupError("Cannot create the folder " + parent.toStdString(), [parent](const AppLocalizations& texts) {
      return texts.error_startup_createFolder(pathArgument(texts, parent));
    });
  }
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    const QString reason = out.errorString();
    throw StartupError("Cannot write " + target.toStdString() + ": " + reason.toStdString(),
                       [target, reason](const AppLocalizations& texts) {
                         return texts.error_startup_writeFile(pathArgument(texts, target), reason);
                       });
  }
  return target;
}

AppSettings::AppSettings(QObject* parent) : QObject(parent) {}

AppSettings::~AppSettings() = default;

void AppSettings::installDefaultIccProfiles(const QString& documents, const QString& assetRoot) {
  for (const auto& profile : kInstalledProfiles) {
    const QString relative = iccProfileKindName(profile.kind) + QLatin1Char('/') + QLatin1String(profile.file);
    if (QFileInfo::exists(documents + QLatin1Char('/') + relative)) continue;
    installAssetFile(assetRoot, documents, QStringLiteral("iccs/") + relative, relative);
  }
}

void AppSettings::loadSettings(SettingsEnvironment env) {
  // 1-2. The version comes from the build.
  appVersion_ = env.appVersion.isEmpty() ? QString::fromLatin1(kAppVersion) : env.appVersion;
  if (appVersion_.isEmpty())
    throw StartupError("The application has no version",
                       [](const AppLocalizations& texts) { return texts.error_startup_noVersion(); });
  Logger(QStringLiteral("loadSettings")).info(QStringLiteral("Started ozu version: ") + appVersion_);

  // 3.
  if (!env.preferences)
    throw StartupError("The preference store is not available",
                       [](const AppLocalizations& texts) { return texts.error_startup_noPreferences(); });
  preferences_ = env.preferences;
  ownerIconFetcher_ = env.fetchOwnerIcon;
  platformLocaleName_ = env.platformLocaleName;
  const platform::PreferenceStore& store = *preferences_;
  RootNavigator* navigator = env.navigator ? env.navigator : &navigatorKey();

  // 4-6.
  tutorialCompletedVersion_ = readString(store, QStringLiteral("tutorialCompletedVersion"));
  agreedToTermsVersion_ = readInt(store, QStringLiteral("agreedToTermsVersion"));
  if ((!agreedToTermsVersion_ || *agreedToTermsVersion_ < 1) && env.showTerms) {
    // The first-start dialogs take turns: the terms first, alone, then the changelog.
    auto show = env.showTerms;
    navigator->openInTurn([self = QPointer<AppSettings>(this),
                           show](QWidget* context) -> QDialog* { return self ? show(*self, context) : nullptr; },
                          kDialogStepDelayMs);
  }
  const auto shownChangelog = readString(store, QStringLiteral("shownChangelogVersion"));
  bool changelogDue = !shownChangelog;
  if (shownChangelog) {
    try {
      changelogDue = isNewerVersion(*shownChangelog, appVersion_);
    } catch (const std::invalid_argument&) {
      changelogDue = true;  // an unreadable stored version: show the changelog once more
    }
  }
  if (changelogDue && env.showChangelog) {
    auto show = env.showChangelog;
    navigator->openInTurn(
        [self = QPointer<AppSettings>(this), show](QWidget* context) -> QDialog* {
          if (!self) return nullptr;
          QDialog* dialog = show(*self, context);
          self->write(QStringLiteral("shownChangelogVersion"), self->appVersion_);
          return dialog;
        },
        kDialogStepDelayMs);
  }

  // 7-10. The service address first: the owner-icon fetch below needs it.
  if (const auto address = readString(store, QStringLiteral("artifactServiceUrl"))) {
    artifactServiceUrl_ = artifactServiceAddress(*address);
    if (!artifactServiceUrl_) {
      Logger(QStringLiteral("AppSettings"))
          .warning(QStringLiteral("Ignoring artifact service address (https, or http to a loopback address): ") +
                   *address);
    }
  }
  ignorePrinterUpdateVersion_ = readString(store, QStringLiteral("ignorePrinterUpdateVersion"));
  customerID_ = readString(store, QStringLiteral("customerID"));
  ownerIcon_ = readString(store, QStringLiteral("customerIcon"));
  if (ownerIcon_) ownerIconId_ = customerID_;
  fetchOwnerIcon();

  // 11-12.
  themeMode_ = static_cast<ThemeMode>(readIndex(store, QStringLiteral("theme"), 3));
  locale_ = readString(store, QStringLiteral("locale"));

  // 13-14.
  const QString documents = env.documentsDirectory;
  if (documents.isEmpty())
    throw StartupError("The documents directory is not available",
                       [](const AppLocalizations& texts) { return texts.error_startup_noDocuments(); });
  installDefaultIccProfiles(documents, env.assetRoot);

  // 15.
  iccProfilePaths_.clear();
  for (ICCProfileKind kind : kIccProfileKinds) {
    const auto stored = readString(store, iccKey(kind));
    if (stored && QFileInfo::exists(*stored)) {
      iccProfilePaths_[kind] = *stored;
    } else {
      const QString path =
          documents + QLatin1Char('/') + iccProfileKindName(kind) + QLatin1Char('/') + defaultIccProfileFile(kind);
      iccProfilePaths_[kind] = path;
      write(iccKey(kind), path);
    }
  }

  // 16-27.
  resolution_ = Resolution{readSmallInt(store, QStringLiteral("hdpi")).value_or(600),
                           readSmallInt(store, QStringLiteral("vdpi")).value_or(720)};
  intensities_.clear();
  for (Channel channel : kChannels) intensities_[channel] = readSmallInt(store, intensityKey(channel)).value_or(100);
  applyICCProfiles_ = readBool(store, QStringLiteral("applyICCProfiles")).value_or(true);
  // A stored address that is no host or IPv4 address stays as stored: it never reaches a URL,
  // and the user finds it refused on the settings page. Swapping in another address would
  // connect to a machine the user never named.
  printerUrl_ = QString::fromLatin1(kDefaultPrinterAddress);
  printerUrlRefused_ = false;
  if (const auto stored = store.value(QStringLiteral("printerUrl"))) {
    const bool isText = stored->typeId() == QMetaType::QString;
    const auto address = isText ? normalizedPrinterAddress(stored->toString()) : std::nullopt;
    printerUrl_ = address.value_or(stored->toString());
    printerUrlRefused_ = !address;
  }
  use3dControl_ = readBool(store, QStringLiteral("use3dControl")).value_or(false);
  processAction_ = static_cast<ProcessAction>(readIndex(store, QStringLiteral("processAction"), kProcessActionCount));
  usePrinterMock_ = readBool(store, QStringLiteral("usePrinterMock")).value_or(true);
  offlineMode_ = readBool(store, QStringLiteral("offlineMode")).value_or(false);
  releaseChannel_ = readString(store, QStringLiteral("releaseChannel")).value_or(QStringLiteral("Release"));
  unit_ = static_cast<Unit>(readIndex(store, QStringLiteral("unit"), kUnitCount));
  servixMode_ = readBool(store, QStringLiteral("servixMode")).value_or(false);
  wallDistance_ = readInt(store, QStringLiteral("wallDistance"));

  // 28.
  emit changed();
}

std::optional<QString> AppSettings::printerAddress() const {
  if (printerUrlRefused_) return std::nullopt;
  return normalizedPrinterAddress(printerUrl_);
}

QString AppSettings::iccProfilePath(ICCProfileKind kind) const {
  const auto it = iccProfilePaths_.find(kind);
  return it == iccProfilePaths_.end() ? QString() : it->second;
}

void AppSettings::write(const QString& key, const QVariant& value) {
  if (preferences_) preferences_->setValue(key, value);
}

void AppSettings::remove(const QString& key) {
  if (preferences_) preferences_->remove(key);
}

bool AppSettings::flush() { return preferences_ ? preferences_->flush() : true; }

void AppSettings::setThemeMode(ThemeMode mode) {
  if (themeMode_ == mode) return;
  themeMode_ = mode;
  write(QStringLiteral("theme"), static_cast<int>(mode));
  emit changed();
}

void AppSettings::setLocale(const std::optional<QString>& code) {
  if (locale_ == code) return;
  locale_ = code;
  if (code) {
    write(QStringLiteral("locale"), *code);
  } else {
    remove(QStringLiteral("locale"));
  }
  emit changed();
}

void AppSettings::setUnit(Unit unit) {
  if (unit_ == unit) return;
  unit_ = unit;
  write(QStringLiteral("unit"), static_cast<int>(unit));
  emit changed();
}

bool AppSettings::setPrinterUrl(const QString& url) {
  const auto address = normalizedPrinterAddress(url);
  if (!address) return false;
  if (printerUrl_ == *address && !printerUrlRefused_) return true;
  printerUrl_ = *address;
  printerUrlRefused_ = false;
  write(QStringLiteral("printerUrl"), *address);
  emit changed();
  return true;
}

void AppSettings::setOfflineMode(bool offline) {
  if (offlineMode_ == offline) return;
  offlineMode_ = offline;
  write(QStringLiteral("offlineMode"), offline);
  emit changed();
}

void AppSettings::setUsePrinterMock(bool useMock) {
  if (usePrinterMock_ == useMock) return;
  usePrinterMock_ = useMock;
  write(QStringLiteral("usePrinterMock"), useMock);
  emit changed();
}

void AppSettings::setReleaseChannel(const QString& channel) {
  if (releaseChannel_ == channel) return;
  releaseChannel_ = channel;
  write(QStringLiteral("releaseChannel"), channel);
  emit changed();
}

void AppSettings::setIgnoredPrinterUpdateVersion(const QString& version) {
  if (ignorePrinterUpdateVersion_ == version) return;
  ignorePrinterUpdateVersion_ = version;
  write(QStringLiteral("ignorePrinterUpdateVersion"), version);
}

void AppSettings::setCustomerId(const QString& id) {
  if (customerID_ == id) return;
  customerID_ = id;
  write(QStringLiteral("customerID"), id);
  emit changed();
  fetchOwnerIcon();
}

void AppSettings::setIccProfilePath(ICCProfileKind kind, const QString& path) {
  auto it = iccProfilePaths_.find(kind);
  if (it != iccProfilePaths_.end() && it->second == path) return;
  iccProfilePaths_[kind] = path;
  write(iccKey(kind), path);
  emit changed();
}

void AppSettings::setHorizontalDpi(int hdpi) {
  if (resolution_.hdpi == hdpi) return;
  resolution_ = Resolution{hdpi, resolution_.vdpi};
  write(QStringLiteral("hdpi"), hdpi);
  emit changed();
}

void AppSettings::setVerticalDpi(int vdpi) {
  if (resolution_.vdpi == vdpi) return;
  resolution_ = Resolution{resolution_.hdpi, vdpi};
  write(QStringLiteral("vdpi"), vdpi);
  emit changed();
}

void AppSettings::setIntensities(const Intensities& intensities) {
  // Handing back the held map is no change; any other map is one, whatever its values.
  if (&intensities == &intensities_) return;
  intensities_ = intensities;
  for (Channel channel : kChannels) {
    const auto it = intensities.find(channel);
    write(intensityKey(channel), it == intensities.end() ? 100 : it->second);
  }
  emit changed();
}

void AppSettings::setApplyIccProfiles(bool apply) {
  if (applyICCProfiles_ == apply) return;
  applyICCProfiles_ = apply;
  write(QStringLiteral("applyICCProfiles"), apply);
  emit changed();
}

void AppSettings::setProcessAction(ProcessAction action) {
  if (processAction_ == action) return;
  processAction_ = action;
  write(QStringLiteral("processAction"), static_cast<int>(action));
  emit changed();
}

void AppSettings::setWallDistance(qint64 micrometres) {
  if (wallDistance_ == micrometres) return;
  wallDistance_ = micrometres;
  write(QStringLiteral("wallDistance"), micrometres);
  emit changed();
}

void AppSettings::setAgreedToTermsVersion(qint64 version) {
  if (agreedToTermsVersion_ == version) return;
  agreedToTermsVersion_ = version;
  write(QStringLiteral("agreedToTermsVersion"), static_cast<int>(version));  // an integer in the store
  emit changed();
}

void AppSettings::markTutorialCompleted() {
  tutorialCompletedVersion_ = appVersion_;
  write(QStringLiteral("tutorialCompletedVersion"), appVersion_);
}

void AppSettings::setUse3dControl(bool on) {
  if (use3dControl_ == on) return;
  use3dControl_ = on;
  write(QStringLiteral("use3dControl"), on);
  emit changed();
}

void AppSettings::setServixMode(bool on) {
  if (servixMode_ == on) return;
  servixMode_ = on;
  emit changed();
}

void AppSettings::saveServixMode() { write(QStringLiteral("servixMode"), servixMode_); }

void AppSettings::setOwnerIconFromService(const std::optional<QString>& icon) {
  ownerIcon_ = icon;
  ownerIconId_ = icon ? customerID_ : std::nullopt;
  emit changed();
  if (icon) {
    write(QStringLiteral("customerIcon"), *icon);
  } else {
    remove(QStringLiteral("customerIcon"));
  }
}

void AppSettings::fetchOwnerIcon() {
  if (!customerID_ || !ownerIconFetcher_) return;
  ownerIconFetcher_(*this);
}

}  // namespace kv
