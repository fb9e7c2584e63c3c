/*
 * Opens a path without blocking, then asks the open descriptor what it is and refuses all but
 * regular files. readRegularFile builds on that: it compares the size with the limit first, then
 * reads and checks that the byte count matches. Failures come back as text, and no partial bytes
 * are handed out.
 */
#include "foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv {

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString notRegularText(mode_t mode) {
  if (S_ISDIR(mode)) return systemText(EISDIR);
  const char* what = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  return QStringLiteral("not a regular file (%1)").arg(QLatin1String(what));
}

}  // namespace

std::optional<QString> openRegularFile(QFile& file, const QString& path) {
  file.close();
  file.setFileName(path);
  const QByteArray local = QFile::encodeName(path);
  // O_NONBLOCK lets the open of a named pipe return with no writer present, O_NOCTTY keeps a
  // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs
  // started by exec.
  const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return systemText(errno);
  struct stat st {};
  // Asking the descriptor rather than the path means the file checked is the one read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return systemText(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegularText(st.st_mode);
  }
  // Reads of a regular file never block; the flag only mattered for the open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here `file` owns the descriptor and closes it; only when this open fails must it be
  // closed by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return file.errorString();
  }
  return std::nullopt;
}

RegularFileContents readRegularFile(const QString& path, qint64 limit) {
  RegularFileContents result;
  QFile file;
  if (auto failure = openRegularFile(file, path)) {
    result.failure = std::move(failure);
    return result;
  }
  result.size = file.size();
  if (result.size > limit) {
    result.tooLarge = true;
    result.failure = QStringLiteral("larger than %1 bytes").arg(limit);
    return result;
  }
  // One byte more than the size: a file that grows meanwhile is seen, and never read on.
  result.bytes = file.read(result.size + 1);
  // For a size of 10, 11 bytes are asked for: 11 means the file grew, 9 that it shrank, and both
  // are refused below.
  if (file.error() != QFileDevice::NoError) {
    result.bytes.clear();
    result.failure = file.errorString();
  } else if (result.bytes.size() != result.size) {
    result.bytes.clear();
    result.failure = QStringLiteral("the file changed while it was read");
  }
  return result;
}

}  // namespace kv
