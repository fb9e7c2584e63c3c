#pragma once
// Checks for downloads that must stream: what a download has already put on disk while its
// answer is still coming, and whether the replies in flight read through a bounded buffer.
#include "foundation/reply_reading.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kv::test {

// The largest file this process holds open under `folder`, in bytes; -1 when none. Open files,
// not directory entries: a save file may have no name until it is committed.
inline qint64 bytesOpenUnder(const QString& folder) {
  const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
  qint64 largest = -1;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString path = fds.filePath(fd);
    // The link as the kernel writes it: an unnamed file reads "<folder>/#<n> (deleted)".
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    if (length <= 0 || !QFile::decodeName(QByteArray(target, length)).startsWith(prefix)) continue;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
      largest = std::max<qint64>(largest, info.st_size);
    }
  }
  return largest;
}

// Every reply of `network` still in flight reads through a buffer of bounded size (0 is none).
inline void expectBoundedReplies(const QNetworkAccessManager& network) {
  const auto replies = network.findChildren<QNetworkReply*>();
  EXPECT_FALSE(replies.isEmpty());
  for (const QNetworkReply* reply : replies) {
    EXPECT_GT(reply->readBufferSize(), 0) << reply->url().toString().toStdString();
    EXPECT_LE(reply->readBufferSize(), kv::kReplyReadBufferBytes);
  }
}

}  // namespace kv::test
