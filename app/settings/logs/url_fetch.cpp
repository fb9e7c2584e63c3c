/*
 * Streams the body of one HTTP answer into a save file and reports the result through a callback.
 * start prepares the file and the request, readyRead feeds chunks to onReadable, and finished
 * leads through onFinished to finish, which hands over the result. The reply pointer doubles as
 * the running flag: both slots return when it is null, and abort and finish clear it. A write
 * failure is only remembered while data arrives and becomes an error at the end.
 */
#include "settings/logs/url_fetch.h"

#include "foundation/reply_reading.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kv {

namespace {
const QString kCannotFetch = QStringLiteral("Can not fetch url");
}

UrlFileFetch::UrlFileFetch(QNetworkAccessManager& network, QObject* parent) : QObject(parent), network_(network) {}

UrlFileFetch::~UrlFileFetch() { abort(); }

void UrlFileFetch::start(const QUrl& url, const QString& path, Done done, std::chrono::milliseconds transferTimeout) {
  abort();
  done_ = std::move(done);
  writeFailed_ = false;
  file_ = std::make_unique<QSaveFile>(path);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
  reply_ = network_.get(request);
  boundReadBuffer(*reply_);
  connect(reply_, &QNetworkReply::readyRead, this, &UrlFileFetch::onReadable);
  connect(reply_, &QNetworkReply::finished, this, &UrlFileFetch::onFinished);
}

void UrlFileFetch::abort() {
  if (reply_) {
    QNetworkReply* reply = reply_;
    // Cleared and disconnected before the abort, because QNetworkReply::abort emits finished at
    // once and onFinished would then call back.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  if (file_) file_->cancelWriting();
  file_.reset();
  done_ = nullptr;
}

void UrlFileFetch::onReadable() {
  if (!reply_) return;
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Only a 200 writes; any other body is read only so that the answer can end.
  if (status != 200 || writeFailed_) {
    discardReadable(*reply_);
    return;
  }
  // Unbuffered: each chunk is on disk once it is written.
  if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    writeFailed_ = true;
    discardReadable(*reply_);
    return;
  }
  if (drainInto(*reply_, *file_) < 0) writeFailed_ = true;
}

void UrlFileFetch::onFinished() {
  if (!reply_) return;
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply_->error();
  // Drains what is left in the reply before the result is judged; this can still set writeFailed_,
  // which is read below.
  onReadable();
  if (status == 0 || (status == 200 && error != QNetworkReply::NoError)) {
    // No answer, a timeout or a body cut short.
    finish(kCannotFetch);
    return;
  }
  if (status != 200) {
    finish(QStringLiteral("Error code: ") + QString::number(status));
    return;
  }
  if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    writeFailed_ = true;  // an empty body
  if (writeFailed_ || !file_->commit()) {
    finish(kCannotFetch);
    return;
  }
  finish(std::nullopt);
}

void UrlFileFetch::finish(const std::optional<QString>& error) {
  // The callback is moved out and the reply and file are let go before it runs, so done may call
  // start again or delete this object: no member is touched after it.
  Done done = std::move(done_);
  if (reply_) {
    reply_->deleteLater();
    reply_ = nullptr;
  }
  if (file_) file_->cancelWriting();
  file_.reset();
  if (done) done(error);
}

UrlFileFetch* fetchUrlToFile(QNetworkAccessManager& network, const QUrl& url, const QString& path,
                             UrlFileFetch::Done done, QObject* owner, std::chrono::milliseconds transferTimeout) {
  auto* fetch = new UrlFileFetch(network, owner);
  fetch->start(url, path, std::move(done), transferTimeout);
  return fetch;
}

}  // namespace kv
