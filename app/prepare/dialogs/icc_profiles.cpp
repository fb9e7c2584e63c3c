/*
 * Lists, copies and tracks the profile files of each kind under one documents directory. The
 * store's constructor and reload() both end in start(), which hands a listing job to the runner;
 * the job works on copied values and posts its result to the application's thread, where the map
 * changes and the signals go out. A generation number picks the newest of overlapping listings.
 * Copying works on files alone, so a new profile enters the store's map with the next reload().
 */
#include "prepare/dialogs/icc_profiles.h"

#include "foundation/log.h"
#include "foundation/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>

namespace kv {

namespace {

const Logger& listLog() {
  static const Logger logger(QStringLiteral("GetICCProfiles"));
  return logger;
}

// The comparable form of a path: resolved links when it exists, else the cleaned absolute path.
QString resolvedPath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

struct ProfileRead {
  QByteArray bytes;
  std::optional<QString> failure;
};

// A profile file read whole: only a regular file (a named pipe would hold the worker, and the
// listing or import with it, until a writer came), and only one of a profile's size.
ProfileRead readProfileFile(const QString& path) {
  RegularFileContents read = readRegularFile(path, kMaxIccProfileBytes);
  // The size refusal is looked at first, so that its text with the byte count is reported rather
  // than the read's own failure.
  if (read.tooLarge) return {{}, iccProfileTooLargeText(read.size)};
  return {std::move(read.bytes), std::move(read.failure)};
}

}  // namespace

QString iccProfileTooLargeText(qint64 bytes) {
  return QStringLiteral("Too large for an ICC profile: %1 bytes (at most %2)").arg(bytes).arg(kMaxIccProfileBytes);
}

BackgroundRunner threadPoolRunner() {
  return [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

QString iccProfileKindText(ICCProfileKind kind) { return QStringLiteral("ICCProfileKind.") + iccProfileKindName(kind); }

QString iccProfileFolder(const QString& documents, ICCProfileKind kind) {
  return documents + QLatin1Char('/') + iccProfileKindName(kind);
}

QString profileFileName(const QString& path) {
  // lastIndexOf() gives -1 for an absent separator, so a bare name is returned whole (cut + 1 is
  // 0). Both separators count: for "a/b\c.icc" they are found at 1 and 3, and the name is "c.icc".
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

bool isInProfileFolder(const QString& documents, ICCProfileKind kind, const QString& path) {
  if (path.isEmpty()) return false;
  const QString folder = resolvedPath(iccProfileFolder(documents, kind));
  // Only the direct parent is compared: a file in a subfolder does not count, nor does a link in
  // the folder whose target lies elsewhere.
  return QFileInfo(resolvedPath(path)).absolutePath() == folder;
}

ICCListing GetICCProfiles(const QString& documents) {
  ICCListing listing;
  for (ICCProfileKind kind : kIccProfileKinds) {
    const QString folder = iccProfileFolder(documents, kind);
    QDir dir(folder);
    if (!dir.exists() && !QDir(documents).mkdir(iccProfileKindName(kind))) {
      listing.failure = QStringLiteral("Cannot create the folder ") + folder;
      return listing;
    }
    if (!dir.isReadable()) {
      listing.failure = QStringLiteral("Cannot list the folder ") + folder;
      return listing;
    }
    // Broken links and other special entries are listed too; reading them fails below.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString& name : names) {
      const QString path = folder + QLatin1Char('/') + name;
      if (!path.endsWith(QLatin1String(".icc")) && !path.endsWith(QLatin1String(".icm"))) continue;
      // The bytes are dropped: the read is there to keep files that cannot be read in full out of
      // the list.
      const ProfileRead read = readProfileFile(path);
      if (read.failure) {
        listing.skipped << QStringLiteral("Error loading profile ") + path + QStringLiteral(": ") + *read.failure;
        continue;
      }
      paths << path;
    }
    // A kind without usable files gets an empty list, which still overwrites an older one when the
    // store takes the listing.
    listing.profiles[kind] = paths;
  }
  return listing;
}

ICCImportResult copyIccProfile(const QString& documents, ICCProfileKind kind, const QString& source) {
  ICCImportResult result;
  result.target = iccProfileFolder(documents, kind) + QLatin1Char('/') + profileFileName(source);
  if (QFileInfo::exists(result.target) && resolvedPath(source) == resolvedPath(result.target)) {
    return result;  // copying a file onto itself would empty it
  }
  const ProfileRead read = readProfileFile(source);
  if (read.failure) {
    result.failure = read.failure;
    return result;
  }
  const QByteArray& bytes = read.bytes;
  // Makes missing parents too, unlike the listing's mkdir(); a folder that could not be made shows
  // as a failed open below.
  QDir().mkpath(iccProfileFolder(documents, kind));
  QSaveFile out(result.target);
  // commit() comes last because it renames the finished temporary file over the target. After a
  // failed open or a short write, the destructor discards that file.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    result.failure = out.errorString();
    return result;
  }
  result.copied = true;
  return result;
}

ICCProfileStore::ICCProfileStore(QString documents, BackgroundRunner runner, QObject* parent)
    : QObject(parent), documents_(std::move(documents)), runner_(runner ? std::move(runner) : threadPoolRunner()) {
  start(false);
}

void ICCProfileStore::reload() { start(true); }

void ICCProfileStore::start(bool replace) {
  // With listings 2 and 3 under way, the result of 2 finds generation_ at 3 and is dropped,
  // whichever finishes first.
  const quint64 generation = ++generation_;
  ++pending_;
  QPointer<ICCProfileStore> self(this);
  const QString documents = documents_;
  runner_([self, documents, generation, replace] {
    ICCListing listing = GetICCProfiles(documents);
    // The guard is only read back on the application's thread: the store may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, replace, listing = std::move(listing)] {
          if (!self) return;
          // Counted down for superseded listings as well, or loading() would stay true for good.
          --self->pending_;
          for (const QString& line : listing.skipped) listLog().fine(line);
          if (listing.failure) listLog().severe(*listing.failure);
          // An older listing that completes late would put back what a newer one left out.
          if (generation == self->generation_) {
            self->lastFailure_ = listing.failure;
            // After a reload that failed part way, the map holds just the kinds listed before the
            // failure.
            if (replace) self->profiles_.clear();
            for (const auto& [kind, paths] : listing.profiles) self->profiles_[kind] = paths;
            emit self->changed();
          }
          emit self->loaded();
        },
        Qt::QueuedConnection);
  });
}

void ICCProfileStore::removePath(ICCProfileKind kind, const QString& path) {
  auto it = profiles_.find(kind);
  // Changes the list only, not the disk. A path that is not listed changes nothing and sends no
  // signal.
  if (it == profiles_.end() || !it->second.removeOne(path)) return;
  emit changed();
}

ICCProfileStore& ICCProfiles::store() {
  // The first call also starts the first listing, through the store's constructor; the store then
  // lives as long as this object.
  if (!store_) store_ = std::make_unique<ICCProfileStore>(documents_, runner_);
  return *store_;
}

}  // namespace kv
