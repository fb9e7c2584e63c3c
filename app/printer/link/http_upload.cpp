#include "printer/link/http_upload.h"

#include "foundation/regular_file.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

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
  position_ = 0;
  return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 MultipartFileBody::size() const { return head_.size() + fileSize_ + tail_.size(); }

qint64 MultipartFileBody::readData(char* data, qint64 maxSize) {
  qint64 written = 0;
  const qint64 headEnd = head_.size();
  const qint64 fileEnd = headEnd + fileSize_;
  while (written < maxSize && position_ < size()) {
    if (position_ < headEnd) {
      const qint64 n = std::min(maxSize - written, headEnd - position_);
      std::memcpy(data + written, head_.constData() + position_, static_cast<size_t>(n));
      written += n;
      position_ += n;
    } else if (position_ < fileEnd) {
      const qint64 n = file_.read(data + written, std::min(maxSize - written, fileEnd - position_));
      if (n <= 0) {
        // The file shrank or cannot be read any more: the body cannot be completed.
        fileError_ = n < 0 ? file_.errorString() : QStringLiteral("the file ended early");
        setErrorString(fileError_);
        return -1;
      }
      written += n;
      position_ += n;
    } else {
      const qint64 offset = position_ - fileEnd;
      const qint64 n = std::min(maxSize - written, static_cast<qint64>(tail_.size()) - offset);
      std::memcpy(data + written, tail_.constData() + offset, static_cast<size_t>(n));
      written += n;
      position_ += n;
    }
  }
  return written;
}

namespace {

// What is read from the file and handed to the connection at a time.
constexpr qint64 kChunk = 64 * 1024;
// What the system may hold of the request beyond what the printer took: small, so that the
// progress and the speed tell what reached the printer, not what waits in this machine.
constexpr int kSendBuffer = 32 * 1024;
constexpr int kDrainIntervalMs = 20;

// Bytes written to the connection that the other end has not acknowledged yet; 0 where the
// system cannot tell.
qint64 unacknowledged(int descriptor) {
#ifdef SIOCOUTQ
  int queued = 0;
  if (::ioctl(descriptor, SIOCOUTQ, &queued) == 0 && queued > 0) return queued;
#else
  (void)descriptor;
#endif
  return 0;
}
// An answer's head larger than this is no printer's.
constexpr qsizetype kMaxAnswerHead = 64 * 1024;

QByteArray requestTarget(const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  return target;
}

QByteArray hostHeader(const QUrl& url) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port(80) != 80) host += ':' + QByteArray::number(url.port());
  return host;
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

QString linkErrorText(int error) {
  if (error == EPIPE || error == ECONNRESET) return QStringLiteral("The printer closed the connection");
  return qt_error_string(error);
}

}  // namespace

HttpUpload::HttpUpload(QUrl url, QString path, std::chrono::milliseconds stallLimit, UploadHandlers handlers,
                       QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      path_(std::move(path)),
      stallLimit_(stallLimit),
      handlers_(std::move(handlers)) {
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, &HttpUpload::onStalled);
  drain_.setInterval(kDrainIntervalMs);
  connect(&drain_, &QTimer::timeout, this, [this] { countTaken(); });
}

HttpUpload::~HttpUpload() {
  // A transfer given up with its owner reports nothing.
  closeLink();
}

void HttpUpload::start() {
  const QString name = QFileInfo(path_).fileName();
  UploadOutcome refused;
  if (const QString problem = uploadNameProblem(name); !problem.isEmpty()) {
    refused.error = problem;
  } else if (!url_.isValid() || url_.host().isEmpty() || url_.scheme() != QStringLiteral("http")) {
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
  connector_ = new QTcpSocket(this);
  // The printer is on the local network: never through a proxy.
  connector_->setProxy(QNetworkProxy::NoProxy);
  connect(connector_, &QTcpSocket::connected, this, &HttpUpload::onConnected);
  connect(connector_, &QTcpSocket::errorOccurred, this, [this] { failWith(connector_->errorString()); });
  moved();
  connector_->connectToHost(url_.host(), static_cast<quint16>(url_.port(80)));
  if (handlers_.cancellable) {
    QPointer<HttpUpload> self(this);
    handlers_.cancellable([self] {
      if (self) self->cancel();
    });
  }
}

void HttpUpload::onConnected() {
  if (done_) return;
  moved();
  // The connection stays open through the copy of its descriptor when the socket lets go.
  descriptor_ = ::dup(static_cast<int>(connector_->socketDescriptor()));
  const int error = errno;
  connector_->disconnect(this);
  connector_->abort();
  connector_->deleteLater();
  connector_ = nullptr;
  if (descriptor_ < 0) {
    failWith(qt_error_string(error));
    return;
  }
  ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
  const int sendBuffer = kSendBuffer;
  ::setsockopt(descriptor_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
#ifdef SO_NOSIGPIPE
  const int on = 1;
  ::setsockopt(descriptor_, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  readable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
  writable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
  connect(readable_, &QSocketNotifier::activated, this, [this] {
    QString ended;
    if (!readArrived(&ended)) linkEnded(ended);
  });
  connect(writable_, &QSocketNotifier::activated, this, &HttpUpload::pump);

  QByteArray head = "PUT " + requestTarget(url_) + " HTTP/1.1\r\n";
  head += "Host: " + hostHeader(url_) + "\r\n";
  head += "Content-Type: multipart/form-data; boundary=" + body_->boundary() + "\r\n";
  head += "Content-Length: " + QByteArray::number(body_->size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  requestHeadSize_ = head.size();
  pending_ = head;
  pump();
}

void HttpUpload::pump() {
  if (done_) return;
  QString ended;
  if (!readArrived(&ended)) {
    linkEnded(ended);
    return;
  }
  if (done_) return;
  while (!done_) {
    if (pending_.isEmpty() && !bodyQueued_) {
      pending_.resize(kChunk);
      const qint64 n = body_->read(pending_.data(), kChunk);
      if (n < 0) {
        failWith(body_->fileError().isEmpty() ? body_->errorString() : body_->fileError());
        return;
      }
      pending_.resize(n);
      bodyQueued_ = n == 0;
    }
    if (pending_.isEmpty()) {
      // All of it is with the connection: what the printer takes of it and its answer are left.
      writable_->setEnabled(false);
      countTaken();
      return;
    }
    const auto n = ::send(descriptor_, pending_.constData(), static_cast<size_t>(pending_.size()), kSendFlags);
    if (n < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (wouldBlock(error)) {
        writable_->setEnabled(true);
        return;
      }
      // What the printer said before it closed still counts.
      readArrived(&ended);
      linkEnded(linkErrorText(error));
      return;
    }
    pending_.remove(0, n);
    taken_ += n;
    countTaken();
  }
}

void HttpUpload::countTaken(bool allTaken) {
  if (done_ || bodySent_ || descriptor_ < 0) {
    drain_.stop();
    return;
  }
  const qint64 received = allTaken ? taken_ : std::max(received_, taken_ - unacknowledged(descriptor_));
  const qint64 total = body_->size();
  const qint64 sent = std::clamp<qint64>(received - requestHeadSize_, 0, total);
  if (received > received_) {
    received_ = received;
    moved();
    if (sent > 0 && handlers_.progress) handlers_.progress(sent, total);
  }
  // The body's end: its last byte has reached the printer.
  if (sent >= total && bodyQueued_ && pending_.isEmpty()) {
    bodySent_ = true;
    stall_.stop();
    drain_.stop();
    if (handlers_.bodySent) handlers_.bodySent(sent);
    return;
  }
  // Until the printer has taken everything the connection took, look again.
  if (received_ < taken_) {
    if (!drain_.isActive()) drain_.start();
  } else {
    drain_.stop();
  }
}

bool HttpUpload::readArrived(QString* ended) {
  char buffer[16 * 1024];
  while (!done_ && descriptor_ >= 0) {
    const auto n = ::recv(descriptor_, buffer, sizeof buffer, 0);
    if (n > 0) {
      answer_.append(buffer, n);
      moved();
      parseAnswer();
      continue;
    }
    if (n == 0) {
      *ended = QStringLiteral("The printer closed the connection before it answered");
      return false;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (wouldBlock(error)) return true;
    *ended = linkErrorText(error);
    return false;
  }
  return true;
}

void HttpUpload::parseAnswer() {
  while (!done_) {
    const qsizetype lineEnd = answer_.indexOf("\r\n");
    if (lineEnd < 0) break;
    if (status_ == 0) {
      // "HTTP/1.1 507 Insufficient Storage"
      const QList<QByteArray> parts = answer_.left(lineEnd).split(' ');
      bool ok = false;
      const int status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
      if (!parts.value(0).startsWith("HTTP/") || !ok || status < 100 || status > 999) {
        failWith(QStringLiteral("The printer's answer is not HTTP"));
        return;
      }
      status_ = status;
    }
    const qsizetype headEnd = answer_.indexOf("\r\n\r\n");
    if (headEnd < 0) break;
    if (status_ < 200) {
      // An interim answer: the final one follows.
      answer_.remove(0, headEnd + 4);
      status_ = 0;
      continue;
    }
    // Only the status counts; the answer's body is not read.
    finishAnswered();
    return;
  }
  if (!done_ && answer_.size() > kMaxAnswerHead) failWith(QStringLiteral("The printer's answer is not HTTP"));
}

void HttpUpload::linkEnded(const QString& error) {
  if (done_) return;
  // An answer whose head was cut off still has its status.
  if (status_ != 0) {
    finishAnswered();
    return;
  }
  failWith(error);
}

void HttpUpload::moved() {
  // After the last byte only the printer's answer is left: it may take long (storing a large
  // file), and it is no stall.
  if (!done_ && !bodySent_) stall_.start(stallLimit_);
}

void HttpUpload::cancel() {
  if (done_) return;
  failWith(QStringLiteral("The upload was cancelled"));
}

void HttpUpload::onStalled() {
  if (done_) return;
  const QString limit = QString::number(stallLimit_.count()) + QStringLiteral(" ms");
  // Once connected, a stall means the printer stopped reading the body.
  if (descriptor_ >= 0 && taken_ > 0) {
    failWith(QStringLiteral("The printer stopped taking the file: nothing of it taken for ") + limit);
    return;
  }
  failWith(QStringLiteral("The printer did not answer for ") + limit);
}

void HttpUpload::failWith(const QString& error) {
  UploadOutcome outcome;
  outcome.bodyError = body_ ? body_->fileError() : QString();
  outcome.error = outcome.bodyError.isEmpty() ? error : outcome.bodyError;
  finish(outcome);
}

void HttpUpload::finishAnswered() {
  // A printer that took the file has taken its last byte, whether or not this machine's system
  // has looked at the acknowledgement yet.
  if (status_ / 100 == 2 && !bodySent_ && bodyQueued_ && pending_.isEmpty() && descriptor_ >= 0) {
    countTaken(/*allTaken=*/true);
  }
  UploadOutcome outcome;
  outcome.status = status_;
  outcome.ok = status_ / 100 == 2;
  if (!outcome.ok) outcome.error = QStringLiteral("Status code: ") + QString::number(status_);
  finish(outcome);
}

void HttpUpload::closeLink() {
  if (connector_ != nullptr) {
    connector_->disconnect(this);
    connector_->abort();
    connector_ = nullptr;
  }
  // The notifiers go before the descriptor they watch.
  delete readable_;
  readable_ = nullptr;
  delete writable_;
  writable_ = nullptr;
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

void HttpUpload::finish(UploadOutcome outcome) {
  if (done_) return;
  done_ = true;
  stall_.stop();
  drain_.stop();
  closeLink();
  if (handlers_.done) handlers_.done(outcome);
  deleteLater();
}

}  // namespace kv
