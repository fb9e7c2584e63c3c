/*
 * Keeps head-offset maps as serialized Settings files and brings them back into the editor. Save,
 * load and remove first go through pathOf, which turns a name into a path or refuses it before the
 * disk is touched. Listing and loading share readProfile, so list() offers just those names whose
 * files could be parsed at that moment. Errors travel back as text, and because empty text means
 * success, a failure has to carry a reason.
 */
#include "settings/calibration/calibration_profiles.h"

#include "foundation/service_locator.h"
#include "printer/protocol/fields.h"
#include "settings/editor/printer_settings_editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace kv {

namespace {

const Logger& profileLogger() {
  static const Logger logger(QStringLiteral("ProfileSelectorModel"));
  return logger;
}

std::optional<k5::settings::Settings> readProfile(const QString& path, QString* error) {
  QFile file(path);
  // Turns away directories and special files before the open, which could block on a pipe.
  if (!QFileInfo(path).isFile()) {
    *error = QStringLiteral("not a file");
    return std::nullopt;
  }
  if (file.size() > kProfileFileLimit) {
    *error = QStringLiteral("larger than %1 bytes").arg(kProfileFileLimit);
    return std::nullopt;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    *error = file.errorString();
    return std::nullopt;
  }
  // Asks for one byte more than the limit, so a file that grew after the size check is still
  // noticed: 65536 bytes pass, 65537 are refused.
  const QByteArray bytes = file.read(kProfileFileLimit + 1);
  if (bytes.size() > kProfileFileLimit) {
    *error = QStringLiteral("larger than %1 bytes").arg(kProfileFileLimit);
    return std::nullopt;
  }
  k5::settings::Settings settings;
  // The cast to int loses nothing, since at most 65536 bytes get this far.
  if (!settings.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) {
    *error = QStringLiteral("not a settings message");
    return std::nullopt;
  }
  return settings;
}

// Walks channels 0 to 4 instead of the map's entries, so a channel that the map lacks is set as
// well, to whatever channelValue gives for it.
ChannelValues allChannels(const k5::globals::ChannelMap& map) {
  ChannelValues values;
  for (int i = 0; i < 5; ++i) {
    const auto channel = static_cast<k5::globals::InkChannel>(i);
    values.set(channel, protocol::channelValue(map, channel));
  }
  return values;
}

}  // namespace

bool isValidProfileName(const QString& name) {
  // size() counts UTF-16 units, so a character outside the basic plane counts as two and 50 of
  // them fill the limit of 100.
  if (name.isEmpty() || name.size() > kProfileNameMaxLength) return false;
  if (name == QLatin1String(".") || name == QLatin1String("..")) return false;
  // Both separators are refused on every platform, so a name such as "a/b" cannot lead into
  // another folder.
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
  }
  return true;
}

ProfileFolder defaultProfileFolder() {
  return [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); };
}

QStringList listCalibrationProfiles(const QString& folder) {
  QStringList names;
  if (folder.isEmpty()) return names;
  // Hidden entries are included because a name such as ".left" is valid. Directories come along
  // too and are dropped by readProfile.
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& entry : entries) {
    const QString path = entry.filePath();
    if (!path.endsWith(QLatin1String(kProfileExtension))) continue;
    QString error;
    if (!readProfile(path, &error)) {
      profileLogger().fine(QStringLiteral("Error loading profile") + path + QStringLiteral(": ") + error);
      continue;
    }
    // Cuts the 10 characters of the extension: "left.kvprofile" becomes "left".
    names << entry.fileName().chopped(static_cast<int>(qstrlen(kProfileExtension)));
  }
  // Case-insensitive, as a folder lists; names that differ only in case by character codes, so
  // that "left" and "Left" do not swap places between two listings.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  return names;
}

// An empty std::function throws when called, hence the default. The signal from this first list()
// reaches nobody, as nothing can be connected yet; readers take names() after construction.
ProfileSelectorModel::ProfileSelectorModel(ProfileFolder folder, PrinterSettingsEditor* editor, QObject* parent)
    : QObject(parent), folder_(folder ? std::move(folder) : defaultProfileFolder()), editor_(editor) {
  list();
}

void ProfileSelectorModel::list() {
  names_ = listCalibrationProfiles(folder_());
  emit changed();
}

// An empty result signals failure, and *error is written just in that case. The folder function is
// asked on each call, so a changed folder takes effect at once.
QString ProfileSelectorModel::pathOf(const QString& name, ProfileError* error) const {
  if (!isValidProfileName(name)) {
    *error = QStringLiteral("invalid profile name");
    return {};
  }
  const QString folder = folder_();
  if (folder.isEmpty()) {
    *error = QStringLiteral("no application-support folder");
    return {};
  }
  return folder + QLatin1Char('/') + name + QLatin1String(kProfileExtension);
}

ProfileError ProfileSelectorModel::save(const QString& name, const CalibrationMaps& maps) {
  ProfileError error;
  const QString path = pathOf(name, &error);
  if (path.isEmpty()) return error;
  k5::settings::Settings settings;
  *settings.mutable_voffsetsup() = maps.vOffsetsUp;
  *settings.mutable_voffsetsdown() = maps.vOffsetsDown;
  *settings.mutable_hoffsets() = maps.hOffsets;
  const std::string bytes = settings.SerializeAsString();
  // A folder that cannot be created shows up as a failed open below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Data goes to a temporary file that commit() renames into place. Returning before that discards
  // it, so an earlier profile of the same name keeps its contents.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    // The fallback text matters: an empty string would be taken for success.
    return file.errorString().isEmpty() ? QStringLiteral("could not write %1").arg(path) : file.errorString();
  }
  // Overwriting keeps the name's place; a new name goes to the end until list() sorts again.
  if (!names_.contains(name)) names_ << name;
  emit changed();
  return {};
}

ProfileError ProfileSelectorModel::load(const QString& name) {
  ProfileError error;
  const QString path = pathOf(name, &error);
  if (path.isEmpty()) return error;
  const auto settings = readProfile(path, &error);
  if (!settings) return error;
  // Set, together with the count, before the editor is touched, so code that reacts to the
  // editor's setters already finds the new profile here. The order of the values must match the
  // fields of CalibrationMaps, as all three have the same type.
  loaded_ = CalibrationMaps{settings->hoffsets(), settings->voffsetsup(), settings->voffsetsdown()};
  ++loadCount_;
  PrinterSettingsEditor& editor = storeOrLocated(editor_.data());
  editor.setHOffsets(allChannels(loaded_->hOffsets));
  editor.setVOffsetsUp(allChannels(loaded_->vOffsetsUp));
  editor.setVOffsetsDown(allChannels(loaded_->vOffsetsDown));
  emit changed();
  return {};
}

// The maps in loaded_ stay, even if they came from the deleted profile. A file that is already
// gone counts as a failure.
ProfileError ProfileSelectorModel::remove(const QString& name) {
  ProfileError error;
  const QString path = pathOf(name, &error);
  if (path.isEmpty()) return error;
  QFile file(path);
  if (!file.remove()) return file.errorString();
  names_.removeAll(name);
  emit changed();
  return {};
}

ProfileError saveCalibrationProfile(ProfileSelectorModel& model, const QString& name,
                                    const k5::globals::ChannelMap& hOffsets, const k5::globals::ChannelMap& vOffsetsUp,
                                    const k5::globals::ChannelMap& vOffsetsDown) {
  return model.save(name, CalibrationMaps{hOffsets, vOffsetsUp, vOffsetsDown});
}

ProfileError loadCalibrationProfile(ProfileSelectorModel& model, const QString& name) { return model.load(name); }

ProfileError deleteCalibrationProfile(ProfileSelectorModel& model, const QString& name) { return model.remove(name); }

}  // namespace kv
