#pragma once
// The ICC profiles in the documents directory, one folder per kind: the listing, the store that
// holds it, and the import and delete of single profiles. Listing, reading and copying run on a
// worker; their results come back on the store's thread.
#include "foundation/prepare_types.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kv {

using ICCProfileMap = std::map<ICCProfileKind, QStringList>;

// Runs a job away from the user-interface thread; the default is the global thread pool.
using BackgroundRunner = std::function<void(std::function<void()> job)>;
BackgroundRunner threadPoolRunner();

// The most bytes of a profile file, as the engine takes them: far above any real profile, so that
// a huge file in a profile folder or chosen for import is refused by its size, never read whole.
inline constexpr qint64 kMaxIccProfileBytes = qint64{64} << 20;
// "Too large for an ICC profile: N bytes (at most 67108864)", in the engine's words.
QString iccProfileTooLargeText(qint64 bytes);

// "ICCProfileKind." followed by the value's name.
QString iccProfileKindText(ICCProfileKind kind);
// The documents directory + "/" + the kind's name.
QString iccProfileFolder(const QString& documents, ICCProfileKind kind);
// The file name of a path: the text after the last "/" or "\".
QString profileFileName(const QString& path);
// Whether `path` names a file directly inside the kind's folder (links and ".." resolved).
bool isInProfileFolder(const QString& documents, ICCProfileKind kind, const QString& path);

struct ICCListing {
  ICCProfileMap profiles;
  // The FINE lines of left-out files, logged on the receiving thread.
  QStringList skipped;
  // Set when a folder could not be made or listed; the listing then holds the kinds before it.
  std::optional<QString> failure;
};

// Lists the profile files of each kind in the order rgb, cmyk, output: a folder that does not
// exist is made (its parent must exist); an entry counts when its path ends with ".icc" or
// ".icm" (case-sensitive) and it reads in full: a regular file of at most kMaxIccProfileBytes.
// Blocking; runs on a worker, but never waits on a named pipe or device.
ICCListing GetICCProfiles(const QString& documents);

struct ICCImportResult {
  QString target;
  bool copied = false;  // false with no failure: the chosen file is that very profile already
  std::optional<QString> failure;
};

// Copies `source` into the kind's folder under its own file name. The copy is written beside
// the target and renamed over it, so a failed copy leaves a same-named profile as it was. Only
// a regular file of at most kMaxIccProfileBytes is copied. Blocking; runs on a worker.
ICCImportResult copyIccProfile(const QString& documents, ICCProfileKind kind, const QString& source);

class ICCProfileStore : public QObject {
  Q_OBJECT
 public:
  // Starts the first listing.
  explicit ICCProfileStore(QString documents, BackgroundRunner runner = {}, QObject* parent = nullptr);

  const ICCProfileMap& profiles() const { return profiles_; }
  const QString& documentsDirectory() const { return documents_; }
  const BackgroundRunner& runner() const { return runner_; }
  // The failure of the last completed listing, if it failed.
  const std::optional<QString>& lastFailure() const { return lastFailure_; }
  // True while a listing runs.
  bool loading() const { return pending_ > 0; }

  // Lists again; when it completes the map is replaced and listeners notified. Of overlapping
  // reloads only the newest one's result is taken.
  void reload();
  // Takes a deleted profile out of its kind's list and notifies.
  void removePath(ICCProfileKind kind, const QString& path);

 signals:
  void changed();
  // A listing completed (taken or superseded).
  void loaded();

 private:
  void start(bool replace);

  QString documents_;
  BackgroundRunner runner_;
  ICCProfileMap profiles_;
  std::optional<QString> lastFailure_;
  quint64 generation_ = 0;
  int pending_ = 0;
};

// The one profile store of the run, made when it is first asked for.
class ICCProfiles {
 public:
  static constexpr const char* kServiceName = "ICCProfiles";
  explicit ICCProfiles(QString documents, BackgroundRunner runner = {})
      : documents_(std::move(documents)), runner_(std::move(runner)) {}
  ICCProfileStore& store();
  bool created() const { return store_ != nullptr; }

 private:
  QString documents_;
  BackgroundRunner runner_;
  std::unique_ptr<ICCProfileStore> store_;
};

}  // namespace kv
