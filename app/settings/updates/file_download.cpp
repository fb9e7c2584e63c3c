/*
 * Streams a URL into a part file and gives it the target name only after the status, the length
 * and the caller's check have passed. The reply's signals drive onHeaders(), onReadable() and
 * onFinished(), while a one-shot timer, restarted as data arrives, ends a silent transfer. A null
 * reply_ means that no transfer runs; handlers test it again after calling one another, because a
 * failure clears it. The outcome is reported by finished() or failed(), but abort() is silent.
 */
#include "settings/updates/file_download.h"

#include "foundation/reply_reading.h"
#include "foundation/service_address.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace kv {

// An existing folder counts as success for mkpath, so its permissions are narrowed to the owner as
// well.
bool ensurePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void removeAbandonedDownload(const QString& target) { QFile::remove(target + QStringLiteral(".part")); }

FileDownload::FileDownload(QNetworkAccessManager& network, QObject* parent) : QObject(parent), network_(network) {
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, &FileDownload::onStalled);
}

FileDownload::~FileDownload() { abort(); }

void FileDownload::start(const QUrl& url, const QString& target, Check check) {
  // Must precede the new target_, as abort() derives the old part file's name from it.
  abort();
  target_ = target;
  check_ = std::move(check);
  doneBytes_ = 0;
  totalBytes_ = 0;
  headersSeen_ = false;
  lengthGiven_ = false;
  // Reported on the next turn, as a network failure would be.
  auto failLater = [this](const QString& error) {
    QTimer::singleShot(0, this, [this, error] { emit failed(error, false); });
  };
  if (!isAllowedServiceLink(url)) {
    // User name and password are cut from the URL before it enters the message.
    failLater(QStringLiteral("Refusing to download from ") + url.toString(QUrl::RemoveUserInfo));
    return;
  }
  if (!ensurePrivateFolder(QFileInfo(target).absolutePath())) {
    failLater(QStringLiteral("Cannot create the folder of ") + target);
    return;
  }
  part_.setFileName(partPath());
  // Unbuffered: each chunk is on disk once it is written.
  if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    failLater(QStringLiteral("Cannot write ") + partPath() + QStringLiteral(": ") + part_.errorString());
    return;
  }
  part_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QNetworkRequest request(url);
  // Redirects from http to https are followed, those from https to http are not.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  reply_ = network_.get(request);
  boundReadBuffer(*reply_);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &FileDownload::onHeaders);
  connect(reply_, &QNetworkReply::readyRead, this, &FileDownload::onReadable);
  connect(reply_, &QNetworkReply::finished, this, &FileDownload::onFinished);
  // Runs from the request on, so a server that never answers is caught too.
  stall_.start(stallLimit_);
}

// Closes the part file but leaves it on disk; the next start() or the destructor removes it
// through abort().
void FileDownload::onStalled() {
  if (!reply_) return;
  dropReply();
  if (part_.isOpen()) part_.close();
  emit failed(QStringLiteral("The download stalled: nothing arrived for ") + QString::number(stallLimit_.count()) +
                  QStringLiteral(" ms"),
              true);
}

void FileDownload::abort() {
  dropReply();
  if (part_.isOpen()) part_.close();
  // After a successful download the part file has already been renamed, so this does not touch the
  // target.
  if (!target_.isEmpty()) QFile::remove(partPath());
}

// Disconnects before aborting, because abort() makes the reply emit finished(), which would enter
// onFinished(). Deletion is deferred since this can run inside one of the reply's own signals.
void FileDownload::dropReply() {
  stall_.stop();
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_.clear();
  reply->disconnect(this);
  reply->abort();
  reply->deleteLater();
}

// May run several times per transfer. With a 302 followed by a 200, the first is skipped and the
// second sets headersSeen_, after which further calls return at once.
void FileDownload::onHeaders() {
  if (!reply_ || headersSeen_) return;
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  // A redirect's own headers are not the file's.
  const int code = status.toInt();
  if (code >= 300 && code < 400) return;
  headersSeen_ = true;
  stall_.start(stallLimit_);
  if (code < 200 || code > 299) {
    fail(QStringLiteral("The server answered with status ") + QString::number(code), false);
    return;
  }
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  lengthGiven_ = length.isValid();
  // Zero stands for an unknown length in the signals; lengthGiven_ tells it apart from a real
  // length of 0.
  totalBytes_ = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
  emit headersArrived(totalBytes_);
}

void FileDownload::onReadable() {
  if (!reply_) return;
  // Body data is written only once a final 2xx status is known, so a redirect's or error page's
  // body never reaches the part file.
  onHeaders();
  if (!reply_ || !headersSeen_) return;
  const qint64 moved = drainInto(*reply_, part_);
  if (moved < 0) {
    fail(QStringLiteral("Cannot write ") + partPath() + QStringLiteral(": ") + part_.errorString(), false);
    return;
  }
  // An empty read does not restart the stall timer.
  if (moved == 0) return;
  stall_.start(stallLimit_);
  doneBytes_ += moved;
  emit progressed(doneBytes_, totalBytes_);
}

void FileDownload::onFinished() {
  if (!reply_) return;
  // Collects what is still buffered before the length is compared.
  onReadable();
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  // Separates a request that got no status, such as an unknown host, from a transfer that broke
  // off after one; failed() passes this on as its flag.
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (reply->error() != QNetworkReply::NoError) {
    fail(reply->errorString(), !answered);
    return;
  }
  if (!headersSeen_) {
    fail(QStringLiteral("No answer"), !answered);
    return;
  }
  // With 1000 bytes announced and 600 received, the file is rejected although the reply reported
  // no error.
  if (lengthGiven_ && doneBytes_ != totalBytes_) {
    fail(QStringLiteral("The download ended after %1 of %2 bytes").arg(doneBytes_).arg(totalBytes_), false);
    return;
  }
  dropReply();
  if (!part_.flush()) {
    fail(QStringLiteral("Cannot write ") + partPath(), false);
    return;
  }
  // Closed before the check and the rename, which both work on the file by its path.
  part_.close();
  if (check_) {
    if (const auto problem = check_(partPath())) {
      fail(*problem, false);
      return;
    }
  }
  std::error_code error;
  // Replaces an installer left from an earlier download, where QFile::rename would refuse an
  // existing target.
  std::filesystem::rename(partPath().toStdString(), target_.toStdString(), error);
  if (error) {
    fail(QStringLiteral("Cannot move the download to ") + target_ + QStringLiteral(": ") +
             QString::fromStdString(error.message()),
         false);
    return;
  }
  emit finished(target_);
}

// Cleans up before signalling, so a receiver may call start() again at once.
void FileDownload::fail(const QString& error, bool requestFailed) {
  abort();
  emit failed(error, requestFailed);
}

}  // namespace kv
