#include "foundation/app_settings.h"

#include "foundation/app_version.h"
#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/platform/platform.h"
#include "foundation/preference_forms.h"
#include "foundation/printer_address.h"
#include "foundation/service_address.h"
#include "foundation/version.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace kv {

namespace {

// A path inside a translated message: in a right-to-left text it keeps its own order.
QString pathArgument(const AppLocalizations& texts, const QString& path) {
  return l10n::isRightToLeft(texts.localeName()) ? bidi::leftToRight(path) : path;
}

using preferences::Flag;
using preferences::Index;
using preferences::Number;
using preferences::SmallNumber;
using preferences::Text;

// The changelog is due once per version, and again when the stored version cannot be read.
bool changelogDue(const std::optional<QString>& shown, const QString& appVersion) {
  if (!shown) return true;
  try {
    return isNewerVersion(*shown, appVersion);
  } catch (const std::invalid_argument&) {
    return true;
  }
}

struct InstalledProfile {
  const char* file;
  ICCProfileKind kind;
};
// The kind's default profile first, then any further one of the same kind.
constexpr std::array<InstalledProfile, 4> kInstalledProfiles{{
    {"sRGB.icc", ICCProfileKind::rgb},
    {"coated_FOGRA39.icc", ICCProfileKind::cmyk},
    {"K5_600x720_Bi_V1.icc", ICCProfileKind::output},
    {"K5_alternative.icc", ICCProfileKind::output},
}};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace

// One key per ICC profile kind or per channel: the prefix followed by its index.
template <typename Form>
struct AppSettings::KeyFamily {
  const char* prefix;

  template <typename Member>
  QString key(Member member) const {
    return QLatin1String(prefix) + QString::number(static_cast<int>(member));
  }
  template <typename Member>
  std::optional<typename Form::Value> read(const platform::PreferenceStore& store, Member member) const {
    return Form::read(store, key(member));
  }
};

// Every preference key of the settings, in the order of the fields.
struct AppSettings::Keys {
  template <typename Form>
  using Maybe = Key<Form, std::optional<typename Form::Value>>;

  static inline const Maybe<Text> customerID{"customerID", &Values::customerID};
  static inline const Maybe<Text> ownerIcon{"customerIcon", &Values::ownerIcon};
  static inline const Key<Flag> servixMode{"servixMode", &Values::servixMode, false};
  static inline const Maybe<Text> tutorialCompletedVersion{"tutorialCompletedVersion",
                                                           &Values::tutorialCompletedVersion};
  // Read in the whole 64-bit range, written as an int.
  static inline const Maybe<Number<int>> agreedToTermsVersion{"agreedToTermsVersion", &Values::agreedToTermsVersion};
  static inline const Maybe<Text> ignorePrinterUpdateVersion{"ignorePrinterUpdateVersion",
                                                             &Values::ignorePrinterUpdateVersion};
  static inline const Key<Index<ThemeMode, 3>> theme{"theme", &Values::themeMode, ThemeMode::system};
  static inline const Maybe<Text> locale{"locale", &Values::locale};
  static inline const Key<Text> releaseChannel{"releaseChannel", &Values::releaseChannel, QStringLiteral("Release")};
  static inline const Key<Index<Unit, kUnitCount>> unit{"unit", &Values::unit, Unit::mm};
  static inline const KeyFamily<Text> iccProfilePath{"iccProfilePath."};  // absent: the kind's default profile
  static inline const Key<SmallNumber> hdpi{"hdpi", &Values::hdpi, Resolution{}.hdpi};
  static inline const Key<SmallNumber> vdpi{"vdpi", &Values::vdpi, Resolution{}.vdpi};
  static inline const KeyFamily<SmallNumber> intensity{"intensity."};
  static constexpr int kIntensityAbsent = 100;
  static inline const Key<Flag> applyICCProfiles{"applyICCProfiles", &Values::applyICCProfiles, true};
  // Read by hand: a stored text that is no address is kept, refused.
  static inline const Key<Text> printerUrl{"printerUrl", &Values::printerUrl,
                                           QString::fromLatin1(kDefaultPrinterAddress)};
  static inline const Key<Flag> use3dControl{"use3dControl", &Values::use3dControl, false};
  static inline const Key<Index<ProcessAction, kProcessActionCount>> processAction{
      "processAction", &Values::processAction, ProcessAction::save};
  static inline const Key<Flag> usePrinterMock{"usePrinterMock", &Values::usePrinterMock, true};
  static inline const Key<Flag> offlineMode{"offlineMode", &Values::offlineMode, false};
  static inline const Maybe<Number<qint64>> wallDistance{"wallDistance", &Values::wallDistance};
  static inline const Maybe<Text> shownChangelogVersion{"shownChangelogVersion", &Values::shownChangelogVersion};
  // Read and checked by the load, never written.
  static inline const char* const artifactServiceUrl = "artifactServiceUrl";

  // The keys of one value each that the load reads by their form alone.
  static inline const auto readByForm =
      std::tie(customerID, ownerIcon, servixMode, tutorialCompletedVersion, agreedToTermsVersion,
               ignorePrinterUpdateVersion, theme, locale, releaseChannel, unit, hdpi, vdpi, applyICCProfiles,
               use3dControl, processAction, usePrinterMock, offlineMode, wallDistance, shownChangelogVersion);
};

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

void requireDocumentsDirectory(const QString& documents) {
  if (documents.isEmpty())
    throw StartupError("The documents directory is not available",
                       [](const AppLocalizations& texts) { return texts.error_startup_noDocuments(); });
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

void installDefaultIccProfiles(const QString& assetRoot, const QString& documents) {
  requireDocumentsDirectory(documents);
  for (const auto& profile : kInstalledProfiles) {
    const QString relative = iccProfileKindName(profile.kind) + QLatin1Char('/') + QLatin1String(profile.file);
    if (QFileInfo::exists(documents + QLatin1Char('/') + relative)) continue;
    installAssetFile(assetRoot, documents, QStringLiteral("iccs/") + relative, relative);
  }
}

AppSettings::AppSettings(QObject* parent) : QObject(parent) {
  // Before the load every value is the one of an absent key.
  std::apply([this](const auto&... key) { ((values_.*key.field = key.created), ...); }, Keys::readByForm);
  values_.printerUrl = Keys::printerUrl.created;
}

AppSettings::~AppSettings() = default;

QStringList AppSettings::storedKeys() {
  QStringList keys;
  std::apply([&](const auto&... key) { (keys.append(key.key()), ...); }, Keys::readByForm);
  keys << Keys::printerUrl.key() << QLatin1String(Keys::artifactServiceUrl);
  for (ICCProfileKind kind : kIccProfileKinds) keys << Keys::iccProfilePath.key(kind);
  for (Channel channel : kChannels) keys << Keys::intensity.key(channel);
  return keys;
}

std::optional<QString> AppSettings::storedLocale(const platform::PreferenceStore& store) {
  return Keys::locale.read(store);
}

void AppSettings::loadSettings(SettingsEnvironment env) {
  // The version comes from the build unless the caller names one; the start line goes out before
  // any other step can fail.
  appVersion_ = env.appVersion.isEmpty() ? QString::fromLatin1(kAppVersion) : env.appVersion;
  if (appVersion_.isEmpty())
    throw StartupError("The application has no version",
                       [](const AppLocalizations& texts) { return texts.error_startup_noVersion(); });
  Logger(QStringLiteral("loadSettings")).info(QStringLiteral("Started ozu version: ") + appVersion_);

  if (!env.preferences)
    throw StartupError("The preference store is not available",
                       [](const AppLocalizations& texts) { return texts.error_startup_noPreferences(); });
  preferences_ = env.preferences;
  platformLocaleName_ = env.platformLocaleName;
  ownerIconFetch_ = env.fetchOwnerIcon;
  const platform::PreferenceStore& store = *preferences_;
  // An absent or unreadable key gives the value the table names.
  const auto read = [&](const auto& key) { values_.*key.field = key.read(store); };

  // The first-start dialogs wait for the root app; the terms are scheduled first.
  read(Keys::tutorialCompletedVersion);
  read(Keys::agreedToTermsVersion);
  const auto agreed = values_.agreedToTermsVersion;
  if ((!agreed || *agreed < 1) && env.scheduleTerms) env.scheduleTerms(*this);
  read(Keys::shownChangelogVersion);
  if (changelogDue(values_.shownChangelogVersion, appVersion_) && env.scheduleChangelog) env.scheduleChangelog(*this);

  read(Keys::ignorePrinterUpdateVersion);
  read(Keys::customerID);
  read(Keys::ownerIcon);
  ownerIconId_ = values_.ownerIcon ? values_.customerID : std::nullopt;
  // An address the cloud service may not have is ignored, and said so. Read before the fetch,
  // which asks it.
  artifactServiceUrl_.reset();
  if (const auto address = preferences::readText(store, QLatin1String(Keys::artifactServiceUrl))) {
    artifactServiceUrl_ = artifactServiceAddress(*address);
    if (!artifactServiceUrl_) {
      Logger(QStringLiteral("AppSettings"))
          .warning(QStringLiteral("Ignoring artifact service address (https, or http to a loopback address): ") +
                   *address);
    }
  }
  fetchOwnerIcon();

  read(Keys::theme);
  read(Keys::locale);

  // A profile path is kept while its file exists; otherwise the kind's default profile is
  // taken and written back, so that a deleted profile never survives a restart.
  const QString documents = env.documentsDirectory;
  requireDocumentsDirectory(documents);
  installDefaultIccProfiles(env.assetRoot, documents);
  values_.iccProfilePaths.clear();
  for (ICCProfileKind kind : kIccProfileKinds) {
    const auto stored = Keys::iccProfilePath.read(store, kind);
    if (stored && QFileInfo::exists(*stored)) {
      values_.iccProfilePaths[kind] = *stored;
    } else {
      const QString path =
          documents + QLatin1Char('/') + iccProfileKindName(kind) + QLatin1Char('/') + defaultIccProfileFile(kind);
      values_.iccProfilePaths[kind] = path;
      write(Keys::iccProfilePath.key(kind), Text::stored(path));
    }
  }

  read(Keys::hdpi);
  read(Keys::vdpi);
  values_.intensities.clear();
  for (Channel channel : kChannels) {
    values_.intensities[channel] = Keys::intensity.read(store, channel).value_or(Keys::kIntensityAbsent);
  }
  read(Keys::applyICCProfiles);

  // A stored address that is no host or IPv4 address stays as stored: it never reaches a URL,
  // and the user finds it refused on the settings page. Swapping in another address would
  // connect to a machine the user never named.
  values_.printerUrl = Keys::printerUrl.absent;
  printerUrlRefused_ = false;
  if (const auto stored = store.value(Keys::printerUrl.key())) {
    const bool isText = stored->typeId() == QMetaType::QString;
    const auto address = isText ? normalizedPrinterAddress(stored->toString()) : std::nullopt;
    values_.printerUrl = address.value_or(stored->toString());
    printerUrlRefused_ = !address;
  }

  read(Keys::use3dControl);
  read(Keys::processAction);
  read(Keys::usePrinterMock);
  read(Keys::offlineMode);
  read(Keys::releaseChannel);
  read(Keys::unit);
  read(Keys::servixMode);
  read(Keys::wallDistance);

  emit changed();
}

void AppSettings::fetchOwnerIcon() {
  // Without a stored owner id there is nothing to ask for.
  if (values_.customerID && ownerIconFetch_) ownerIconFetch_(*this);
}

std::optional<QString> AppSettings::printerAddress() const {
  if (printerUrlRefused_) return std::nullopt;
  return normalizedPrinterAddress(values_.printerUrl);
}

QString AppSettings::iccProfilePath(ICCProfileKind kind) const {
  const auto it = values_.iccProfilePaths.find(kind);
  return it == values_.iccProfilePaths.end() ? QString() : it->second;
}

template <typename Form, typename T>
bool AppSettings::assign(const Key<Form, T>& key, const std::type_identity_t<T>& value, Notify notify) {
  T& field = values_.*key.field;
  if (field == value) return false;
  field = value;
  write(key);
  if (notify == Notify::listeners) emit changed();
  return true;
}

template <typename Form, typename T>
void AppSettings::write(const Key<Form, T>& key) {
  key.write(preferences_.get(), values_.*key.field);
}

void AppSettings::write(const QString& key, const QVariant& value) {
  if (preferences_) preferences_->setValue(key, value);
}

void AppSettings::remove(const QString& key) {
  if (preferences_) preferences_->remove(key);
}

bool AppSettings::flush() { return preferences_ ? preferences_->flush() : true; }

void AppSettings::setThemeMode(ThemeMode mode) { assign(Keys::theme, mode); }

void AppSettings::setLocale(const std::optional<QString>& code) { assign(Keys::locale, code); }

void AppSettings::setUnit(Unit unit) { assign(Keys::unit, unit); }

bool AppSettings::setPrinterUrl(const QString& url) {
  const auto address = normalizedPrinterAddress(url);
  if (!address) return false;
  if (values_.printerUrl == *address && !printerUrlRefused_) return true;
  // A refused address is replaced even by the same text.
  values_.printerUrl = *address;
  printerUrlRefused_ = false;
  write(Keys::printerUrl);
  emit changed();
  return true;
}

void AppSettings::setOfflineMode(bool offline) { assign(Keys::offlineMode, offline); }

void AppSettings::setUsePrinterMock(bool useMock) { assign(Keys::usePrinterMock, useMock); }

void AppSettings::setReleaseChannel(const QString& channel) { assign(Keys::releaseChannel, channel); }

void AppSettings::setIgnoredPrinterUpdateVersion(const QString& version) {
  assign(Keys::ignorePrinterUpdateVersion, version, Notify::nobody);
}

void AppSettings::setCustomerId(const QString& id) {
  if (assign(Keys::customerID, id)) fetchOwnerIcon();
}

void AppSettings::setIccProfilePath(ICCProfileKind kind, const QString& path) {
  auto it = values_.iccProfilePaths.find(kind);
  if (it != values_.iccProfilePaths.end() && it->second == path) return;
  values_.iccProfilePaths[kind] = path;
  write(Keys::iccProfilePath.key(kind), Text::stored(path));
  emit changed();
}

void AppSettings::setHorizontalDpi(int hdpi) { assign(Keys::hdpi, hdpi); }

void AppSettings::setVerticalDpi(int vdpi) { assign(Keys::vdpi, vdpi); }

void AppSettings::setIntensities(const Intensities& intensities) {
  // Handing back the held map is no change; any other map is one, whatever its values.
  if (&intensities == &values_.intensities) return;
  values_.intensities = intensities;
  for (Channel channel : kChannels) {
    const auto it = intensities.find(channel);
    write(Keys::intensity.key(channel),
          SmallNumber::stored(it == intensities.end() ? Keys::kIntensityAbsent : it->second));
  }
  emit changed();
}

void AppSettings::setApplyIccProfiles(bool apply) { assign(Keys::applyICCProfiles, apply); }

void AppSettings::setProcessAction(ProcessAction action) { assign(Keys::processAction, action); }

void AppSettings::setWallDistance(qint64 micrometres) { assign(Keys::wallDistance, micrometres); }

void AppSettings::setAgreedToTermsVersion(qint64 version) { assign(Keys::agreedToTermsVersion, version); }

void AppSettings::markTutorialCompleted() {
  values_.tutorialCompletedVersion = appVersion_;
  write(Keys::tutorialCompletedVersion);
}

void AppSettings::markChangelogShown() {
  values_.shownChangelogVersion = appVersion_;
  write(Keys::shownChangelogVersion);
}

void AppSettings::setUse3dControl(bool on) { assign(Keys::use3dControl, on); }

void AppSettings::setServixMode(bool on) {
  if (values_.servixMode == on) return;
  values_.servixMode = on;
  emit changed();
}

void AppSettings::saveServixMode() { write(Keys::servixMode); }

void AppSettings::setOwnerIconFromService(const std::optional<QString>& icon) {
  values_.ownerIcon = icon;
  ownerIconId_ = icon ? values_.customerID : std::nullopt;
  emit changed();
  write(Keys::ownerIcon);
}

}  // namespace kv
