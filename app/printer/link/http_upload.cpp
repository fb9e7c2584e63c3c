#include "printer/link/http_upload.h"

#include "foundation/regular_file.h"
#include "foundation/reply_reading.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace kv {

QString uploadNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("the file has no name");
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) {
      return QStringLiteral("the file name holds a control character: ") + name.toHtmlEscaped().simplified();
    }
  }
  return {};
}

QByteArray quotedPartName(const QString& name) {
  QByteArray out;
  for (const char c : name.toUtf8()) {
    if (c == '"' || c == '\\') out.append('\\');
    out.append(c);
  }
  return out;
}

MultipartFileBody::MultipartFileBody(const QString& path, const QString& partName, QObject* parent)
    : QIODevice(parent), file_(path) {
  boundary_ = "korvane-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  const QByteArray name = quotedPartName(partName);
  head_ = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  tail_ = "\r\n--" + boundary_ + "--\r\n";
}

bool MultipartFileBody::openBody() {
  // Never a blocking open: a named pipe given as the file would hold the upload before it began.
  if (const auto failure = openRegularFile(file_, file_.fileName())) {
    setErrorString(file_.fileName() + QStringLiteral(": ") + *failure);
    return false;
  }
  fileSize_ = file_.size();
  return QIODevice::open(QIODevice::ReadOnly);
}

qint64 MultipartFileBody::size() const { return head_.size() + fileSize_ + tail_.size(); }

qint64 MultipartFileBody::readData(char* data, qint64 maxSize) {
  qint64 position = pos();
  qint64 written = 0;
  const qint64 headEnd = head_.size();
  const qint64 fileEnd = headEnd + fileSize_;
  while (written < maxSize && position < size()) {
    if (position < headEnd) {
      const qint64 n = std::min(maxSize - written, headEnd - position);
      std::memcpy(data + written, head_.constData() + position, static_cast<size_t>(n));
      written += n;
      position += n;
    } else if (position < fileEnd) {
      if (!file_.seek(position - headEnd)) {
        fileError_ = file_.errorString();
        setErrorString(fileError_);
        return -1;
      }
      const qint64 n = file_.read(data + written, std::min(maxSize - written, fileEnd - position));
      if (n <= 0) {
        // The file shrank or cannot be read any more: the body cannot be completed.
        fileError_ = n < 0 ? file_.errorString() : QStringLiteral("the file ended early");
        setErrorString(fileError_);
        return -1;
      }
      written += n;
      position += n;
    } else {
      const qint64 offset = position - fileEnd;
      const qint64 n = std::min(maxSize - written, static_cast<qint64>(tail_.size()) - offset);
      std::memcpy(data + written, tail_.constData() + offset, static_cast<size_t>(n));
      written += n;
      position += n;
    }
  }
  return written;
}

HttpUpload::HttpUpload(QNetworkAccessManager& network, QUrl url, QString path, std::chrono::milliseconds stallLimit,
                       UploadHandlers handlers, QObject* parent)
    : QObject(parent),
      network_(network),
      url_(std::move(url)),
      path_(std::move(path)),
      stallLimit_(stallLimit),
      handlers_(std::move(handlers)) {
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, &HttpUpload::onStalled);
}

void HttpUpload::start() {
  const QString name = QFileInfo(path_).fileName();
  UploadOutcome refused;
  if (const QString problem = uploadNameProblem(name); !problem.isEmpty()) {
    refused.error = problem;
  } else if (!url_.isValid() || url_.host().isEmpty()) {
    refused.error = QStringLiteral("the printer address is not valid");
  }
  if (refused.error.isEmpty()) {
    body_ = new MultipartFileBody(path_, name, this);
    if (!body_->openBody()) refused.error = body_->errorString();
  }
  if (!refused.error.isEmpty()) {
    QTimer::singleShot(0, this, [this, refused] { finish(refused); });
    return;
  }
  QNetworkRequest request(url_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentLengthHeader, body_->size());
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray("multipart/form-data; boundary=") + body_->boundary());
  reply_ = network_.put(request, body_);
  // Only the status counts; the printer's answer is read only so that it can end.
  discardBody(*reply_);
  connect(reply_, &QNetworkReply::uploadProgress, this, &HttpUpload::onUploadProgress);
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { moved(); });
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { moved(); });
  connect(reply_, &QNetworkReply::finished, this, &HttpUpload::onFinished);
  moved();
  if (handlers_.cancellable) {
    QPointer<HttpUpload> self(this);
    handlers_.cancellable([self] {
      if (self) self->cancel();
    });
  }
}

void HttpUpload::moved() {
  // After the last byte only the printer's answer is left: it may take long (storing a large
  // file), and it is no stall.
  if (!done_ && !bodySent_) stall_.start(stallLimit_);
}

void HttpUpload::cancel() {
  if (done_) return;
  cancelled_ = true;
  stall_.stop();
  if (reply_) reply_->abort();
}

void HttpUpload::onUploadProgress(qint64 sent, qint64 total) {
  // An aborted transfer may still report what it had sent: it has ended.
  if (done_ || stalled_ || cancelled_) return;
  moved();
  if (sent <= 0 || total <= 0 || bodySent_) return;
  if (handlers_.progress) handlers_.progress(sent, total);
  if (sent >= total) {
    bodySent_ = true;
    stall_.stop();
    if (handlers_.bodySent) handlers_.bodySent(sent);
  }
}

void HttpUpload::onStalled() {
  stalled_ = true;
  if (reply_) reply_->abort();
}

void HttpUpload::onFinished() {
  QNetworkReply* reply = reply_.data();
  if (reply == nullptr) return;
  reply_.clear();
  reply->deleteLater();
  UploadOutcome outcome;
  outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  outcome.bodyError = body_ ? body_->fileError() : QString();
  if (cancelled_) {
    outcome.error = QStringLiteral("The upload was cancelled");
  } else if (stalled_) {
    outcome.error = QStringLiteral("The printer did not answer for ") + QString::number(stallLimit_.count()) +
                    QStringLiteral(" ms");
  } else if (!outcome.bodyError.isEmpty()) {
    outcome.error = outcome.bodyError;
  } else if (outcome.status != 0) {
    outcome.ok = outcome.status / 100 == 2;
    if (!outcome.ok) outcome.error = QStringLiteral("Status code: ") + QString::number(outcome.status);
  } else {
    outcome.error = reply->errorString();
  }
  finish(outcome);
}

void HttpUpload::finish(UploadOutcome outcome) {
  if (done_) return;
  done_ = true;
  stall_.stop();
  if (handlers_.done) handlers_.done(outcome);
  deleteLater();
}

}  // namespace kv
