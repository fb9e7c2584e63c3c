#pragma once
// Calibration profiles: named snapshots of the printer's three head-offset maps, kept as files
// "<name>.kvprofile" in the application-support folder, each a binary Settings with only the
// fields vOffsetsUp, vOffsetsDown and hOffsets.
#include "foundation/log.h"
#include "printer/proto/k5.pb.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv {

class PrinterSettingsEditor;

inline constexpr const char* kProfileExtension = ".kvprofile";
// A profile file larger than this is not read.
inline constexpr qint64 kProfileFileLimit = 64 * 1024;
inline constexpr int kProfileNameMaxLength = 100;

struct CalibrationMaps {
  k5::globals::ChannelMap hOffsets;
  k5::globals::ChannelMap vOffsetsUp;
  k5::globals::ChannelMap vOffsetsDown;
};

// Whether `name` can name a profile file: not empty, at most 100 characters, no path separator,
// no control character, not "." or "..".
bool isValidProfileName(const QString& name);

// The folder of the profiles; empty when the platform gives none.
using ProfileFolder = std::function<QString()>;
ProfileFolder defaultProfileFolder();

// The names of the readable profiles, by name without regard to case (then by character codes);
// a file that cannot be read, is too large or does not parse is logged at FINE and left out.
QStringList listCalibrationProfiles(const QString& folder);

// The outcome of a file operation: empty on success, else the reason.
using ProfileError = QString;

class ProfileSelectorModel : public QObject {
  Q_OBJECT
 public:
  // Lists the folder at once. A null editor is looked up when a profile is loaded.
  explicit ProfileSelectorModel(ProfileFolder folder = {}, PrinterSettingsEditor* editor = nullptr,
                                QObject* parent = nullptr);

  const QStringList& names() const { return names_; }
  // The maps of the profile loaded last; none before the first load.
  const std::optional<CalibrationMaps>& loaded() const { return loaded_; }
  // Counts loads, so that loading the same profile again is seen as new.
  int loadCount() const { return loadCount_; }

  void list();

 signals:
  void changed();

 private:
  friend ProfileError saveCalibrationProfile(ProfileSelectorModel&, const QString&, const k5::globals::ChannelMap&,
                                             const k5::globals::ChannelMap&, const k5::globals::ChannelMap&);
  friend ProfileError loadCalibrationProfile(ProfileSelectorModel&, const QString&);
  friend ProfileError deleteCalibrationProfile(ProfileSelectorModel&, const QString&);
  ProfileError save(const QString& name, const CalibrationMaps& maps);
  ProfileError load(const QString& name);
  ProfileError remove(const QString& name);
  QString pathOf(const QString& name, ProfileError* error) const;

  ProfileFolder folder_;
  QPointer<PrinterSettingsEditor> editor_;
  QStringList names_;
  std::optional<CalibrationMaps> loaded_;
  int loadCount_ = 0;
};

// Writes the file of `name` atomically with the three maps and adds the name (once).
ProfileError saveCalibrationProfile(ProfileSelectorModel& model, const QString& name,
                                    const k5::globals::ChannelMap& hOffsets, const k5::globals::ChannelMap& vOffsetsUp,
                                    const k5::globals::ChannelMap& vOffsetsDown);
// Reads the file, keeps its maps in the model and hands them to the editor as fresh CYAN..FIFTH
// maps, in the order hOffsets, vOffsetsUp, vOffsetsDown. A failure changes nothing.
ProfileError loadCalibrationProfile(ProfileSelectorModel& model, const QString& name);
// Deletes the file and takes the name out of the list; a failure keeps the name.
ProfileError deleteCalibrationProfile(ProfileSelectorModel& model, const QString& name);

}  // namespace kv
