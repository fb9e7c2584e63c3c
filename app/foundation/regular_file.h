#pragma once
// Reading a file that a user named: only a regular file, opened without waiting, and read whole
// only up to a size. Opening a named pipe waits for a writer, and a device may wait too, so a
// blocking open of such a path would hold its caller for good.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace kv {

// Opens `path` for reading into `file` when it is a regular file; the open never waits. A folder
// gives "Is a directory", a named pipe, device or socket "not a regular file (a named pipe)" and
// the like, a failed open the system's text. On failure `file` stays closed and the reason is
// returned.
std::optional<QString> openRegularFile(QFile& file, const QString& path);

struct RegularFileContents {
  QByteArray bytes;
  std::optional<QString> failure;
  // The file holds more than the limit; `failure` then says "larger than N bytes".
  bool tooLarge = false;
  qint64 size = 0;  // the file's size when it was opened
};

// The whole of a regular file of at most `limit` bytes. A larger one is refused by its size,
// before anything is read; so is one whose size changes while it is read.
RegularFileContents readRegularFile(const QString& path, qint64 limit);

}  // namespace kv
