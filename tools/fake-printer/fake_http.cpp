/*
 * Serves HTTP over plain TCP sockets, with one Connection record for each open link. Bytes go from
 * onReadable(), which collects the head and then the body, to handle(), which picks the route, and
 * on to upload(), serveDocument() or serveFile(), most of which end in answer(). The shared faults
 * switches are consulted at each stage, so a fault can strike while the body arrives, before the
 * answer or inside it. Each finished request is copied into requests_, so its fields must be
 * filled in before that copy. Closing a link can erase its Connection at once, which dictates the
 * order of the last steps in several methods.
 */
#include "fake_http.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace kvfake {

namespace {

constexpr qsizetype kMaxHead = 64 * 1024;
// Slow reading takes one chunk for each timer tick: 4096 bytes every 20 ms is 200 KiB a second, so
// a body of 1 MiB needs 256 ticks, a little over five seconds.
constexpr qint64 kSlowChunk = 4096;
constexpr int kSlowIntervalMs = 20;

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    case 507:
      return "Insufficient Storage";
    // A fault may ask for any status number, and this keeps the status line complete for those
    // without a phrase above.
    default:
      return "Status";
  }
}

// The value of `key="..."` in a header, with backslash escapes undone.
std::optional<QString> quotedParameter(const QByteArray& header, const QByteArray& key) {
  const QByteArray needle = key + "=\"";
  qsizetype at = 0;
  while ((at = header.indexOf(needle, at)) >= 0) {
    // Only a whole parameter name: "name" must not match the end of "filename".
    if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') break;
    at += needle.size();
  }
  if (at < 0) return std::nullopt;
  QByteArray value;
  for (qsizetype i = at + needle.size(); i < header.size(); ++i) {
    const char c = header[i];
    // A backslash makes the next character literal, so a\"b yields a"b and the inner quote does
    // not end the value. If the header ends before a closing quote, the result is none rather than
    // the part read so far.
    if (c == '\\' && i + 1 < header.size()) {
      value.append(header[++i]);
    } else if (c == '"') {
      return QString::fromUtf8(value);
    } else {
      value.append(c);
    }
  }
  return std::nullopt;
}

}  // namespace

QByteArray multipartBoundary(const QByteArray& contentType) {
  // Only this comparison uses a lower-case copy. The boundary is cut from the original text
  // because its letters must match the body exactly. For example, multipart/form-data;
  // boundary="Ab1"; x=y gives Ab1 once the tail and the quotes are removed.
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return {};
  const qsizetype at = contentType.indexOf("boundary=");
  if (at < 0) return {};
  QByteArray boundary = contentType.mid(at + 9);
  const qsizetype end = boundary.indexOf(';');
  if (end >= 0) boundary = boundary.left(end);
  boundary = boundary.trimmed();
  if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
    boundary = boundary.mid(1, boundary.size() - 2);
  return boundary;
}

std::optional<MultipartPart> parseSinglePart(const QByteArray& body, const QByteArray& boundary, QString* error) {
  const auto fail = [error](const QString& why) -> std::optional<MultipartPart> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (boundary.isEmpty()) return fail(QStringLiteral("no boundary"));
  // The match is strict: nothing may come before the first boundary line, and the closing line
  // must include its final line break. The line break in front of the closing boundary belongs to
  // the delimiter and not to the file content.
  const QByteArray opening = "--" + boundary + "\r\n";
  const QByteArray closing = "\r\n--" + boundary + "--\r\n";
  if (!body.startsWith(opening)) return fail(QStringLiteral("the body does not start with the boundary"));
  if (!body.endsWith(closing)) return fail(QStringLiteral("the body does not end with the closing boundary"));
  const qsizetype headEnd = body.indexOf("\r\n\r\n", opening.size());
  if (headEnd < 0) return fail(QStringLiteral("the part has no header end"));
  MultipartPart part;
  // Splitting at '\n' leaves a '\r' at the end of each line but the last, which the trim in the
  // loop removes.
  const QList<QByteArray> lines = body.mid(opening.size(), headEnd - opening.size()).split('\n');
  for (QByteArray line : lines) {
    line = line.trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) return fail(QStringLiteral("a part header without a colon"));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-disposition") {
      if (!value.startsWith("form-data")) return fail(QStringLiteral("the part is not form-data"));
      // A missing name is accepted and stays empty, whereas a missing file name makes the whole
      // part fail at the end.
      part.name = quotedParameter(value, "name").value_or(QString());
      part.fileName = quotedParameter(value, "filename").value_or(QString());
    } else if (name == "content-type") {
      part.contentType = value;
    }
  }
  part.offset = headEnd + 4;
  // With boundary "b" the closing delimiter is 9 bytes, so a body of 60 bytes whose content starts
  // at 49 holds 2 bytes of content. The result is -2 when the blank line after the part's headers
  // shares its line break with the closing delimiter, which is why the sign is checked next.
  part.size = body.size() - closing.size() - part.offset;
  if (part.size < 0) return fail(QStringLiteral("the part overlaps the closing boundary"));
  // One part only: the content holds no further boundary line.
  if (body.mid(part.offset, part.size).contains("\r\n--" + boundary + "\r\n")) {
    return fail(QStringLiteral("more than one part"));
  }
  if (part.fileName.isEmpty()) return fail(QStringLiteral("the part has no file name"));
  return part;
}

// State of one link, owned by connections_ from its acceptance until the socket reports that it is
// disconnected. The buffer holds bytes only until the head is complete; after that they go to the
// body. A link can carry several requests in turn, as answer() resets haveHead, while closing is
// never reset once a fault has set it.
struct FakeHttp::Connection {
  QPointer<QTcpSocket> socket;
  QByteArray buffer;
  bool haveHead = false;
  Request request;
  QByteArray body;
  bool closing = false;
  QTimer slow;
};

FakeHttp::FakeHttp(kv::sim::UploadFolder& folder, std::function<void(const k5::filesystem::FileInfo&)> stored,
                   QObject* parent)
    : QObject(parent), folder_(folder), stored_(std::move(stored)) {
  connect(&server_, &QTcpServer::newConnection, this, &FakeHttp::onConnection);
}

FakeHttp::~FakeHttp() {
  // The sockets are disconnected from this object before the abort. Otherwise the disconnected
  // handler would erase entries from connections_ while this loop is walking through it.
  for (auto& connection : connections_) {
    if (connection->socket) {
      connection->socket->disconnect(this);
      connection->socket->abort();
    }
  }
}

bool FakeHttp::listen(const QHostAddress& address, quint16 port, QString* error) {
  if (!server_.listen(address, port)) {
    if (error) *error = QStringLiteral("HTTP: ") + server_.errorString();
    return false;
  }
  return true;
}

std::optional<k5::filesystem::FileInfo> FakeHttp::addFile(const QString& id, const QByteArray& bytes, QString* error) {
  std::string why;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  // The id serves both as the file name and as the explicit id, whereas upload() passes only a
  // name. The stored callback runs here too, but nothing is added to requests_.
  auto info = folder_.store(id.toStdString(), {data, static_cast<std::size_t>(bytes.size())}, &why, id.toStdString());
  if (!info && error) *error = QString::fromStdString(why);
  if (info && stored_) stored_(*info);
  return info;
}

void FakeHttp::onConnection() {
  // One signal may stand for several waiting links, so the queue is drained.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->socket = socket;
    socket->setParent(this);
    c->slow.setInterval(kSlowIntervalMs);
    connect(&c->slow, &QTimer::timeout, this, [this, c] { onReadable(c); });
    connect(socket, &QTcpSocket::readyRead, this, [this, c] {
      // Under slowRead the arrival of data triggers reading only until the head is in. From then
      // on the timer alone pulls the body, which keeps the pace independent of how fast the sender
      // is.
      if (!faults.slowRead || !c->haveHead) onReadable(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, c] {
      c->slow.stop();
      if (c->socket) c->socket->deleteLater();
      // This destroys the Connection together with its timer, so any code that can cause a
      // disconnect must not use c afterwards.
      std::erase_if(connections_, [c](const auto& held) { return held.get() == c; });
    });
    connections_.push_back(std::move(connection));
    // Bytes that arrived before the handlers were connected may raise no further signal, so they
    // are read here. The record is already in connections_ by then, where the disconnected handler
    // looks for it.
    if (socket->bytesAvailable() > 0) onReadable(c);
  }
}

// How much of the body is read before the connection's fault strikes: the whole body, else the
// point where a fault stops reading. Reading no further than that keeps a fault where it is
// announced however the bytes arrive (on a busy machine the whole body can be waiting at once).
qint64 FakeHttp::bodyBytesInProgress() const {
  qint64 sum = 0;
  for (const auto& c : connections_) {
    // answer() clears haveHead and the body, so answered requests drop out of the sum, while a
    // stalled one still counts.
    if (c->haveHead) sum += c->body.size();
  }
  return sum;
}

qint64 FakeHttp::readLimit(const Connection& c) const {
  const qint64 length = c.request.contentLength;
  if (length < 0) return -1;
  qint64 limit = length;
  // Rounding up matches the test in onReadable(): for a length of 1001 the limit is 501, and twice
  // that reaches 1001. Rounding down would stop at 500, and the close would never be triggered.
  if (faults.closeMidBody) limit = std::min(limit, (length + 1) / 2);
  // An early answer needs some body left unread, so a threshold at or beyond the length is ignored
  // and the upload runs its normal course.
  if (faults.earlyStatus && faults.earlyAfter < length) limit = std::min(limit, faults.earlyAfter);
  if (faults.stopReadingAfter >= 0) limit = std::min(limit, faults.stopReadingAfter);
  return limit;
}

void FakeHttp::onReadable(Connection* c) {
  QTcpSocket* socket = c->socket;
  // After an early answer the socket may still be sending while more body arrives; the closing
  // flag keeps those bytes from being processed.
  if (socket == nullptr || c->closing) return;
  if (!c->haveHead) {
    c->buffer.append(socket->readAll());
    const qsizetype end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      // The size limit applies only while the end of the head has not been found.
      if (c->buffer.size() > kMaxHead) answer(c, 400, "head too large", "text/plain");
      return;
    }
    const QList<QByteArray> lines = c->buffer.left(end).split('\n');
    c->request = Request{};
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    c->request.method = first.value(0);
    c->request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // A repeated header keeps its last value, and a line with no colon, or with nothing before
      // it, is skipped.
      if (colon > 0) c->request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    bool ok = false;
    const qint64 length = c->request.headers.value("content-length").toLongLong(&ok);
    // A missing, unreadable or negative length all count as no length. This must be set before
    // readLimit() is called just below, since the limit is derived from it.
    c->request.contentLength = ok ? length : -1;
    c->body = c->buffer.mid(end + 4, readLimit(*c) < 0 ? -1 : readLimit(*c));
    c->buffer.clear();
    c->haveHead = true;
    if (faults.stopReadingAfter >= 0) {
      // Whatever this side's buffers do not take stays with the sender.
      socket->setReadBufferSize(kSlowChunk);
      socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(4 * kSlowChunk));
    }
    if (faults.slowRead) {
      socket->setReadBufferSize(kSlowChunk);
      // A slow printer's system holds little of the body either, as a small device's would.
      socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, int(4 * kSlowChunk));
      c->slow.start();
    }
  } else {
    const qint64 limit = readLimit(*c);
    const qint64 wanted = limit < 0 ? 0 : limit - c->body.size();
    // The wanted count never goes past the limit, so reading stops exactly where a fault is due,
    // and a slow read takes at most one chunk of it.
    const qint64 take = faults.slowRead ? std::min<qint64>(kSlowChunk, wanted) : wanted;
    if (take > 0) c->body.append(socket->read(take));
  }
  c->request.bodyReceived = c->body.size();
  if (c->request.method == "PUT" || c->request.method == "POST") {
    // These checks need only the head, so a missing or excessive length is answered without
    // waiting for the body. The two faults that follow must also come before the wait for the full
    // body, or they could not strike partway.
    if (c->request.contentLength < 0) {
      answer(c, 411, "a length is required", "text/plain");
      return;
    }
    if (c->request.contentLength > kMaxBody) {
      answer(c, 413, "too large", "text/plain");
      return;
    }
    if (faults.closeMidBody && c->body.size() * 2 >= c->request.contentLength) {
      c->closing = true;
      c->request.note = QStringLiteral("closed in the middle of the body");
      requests_.append(c->request);
      emit requestFinished();
      // The abort can report the disconnect immediately and erase c, so the request is recorded
      // beforehand and nothing uses c afterwards.
      socket->abort();
      return;
    }
    if (faults.earlyStatus && c->body.size() >= faults.earlyAfter && c->body.size() < c->request.contentLength) {
      c->closing = true;
      c->request.status = *faults.earlyStatus;
      c->request.note = QStringLiteral("answered before the end of the body");
      requests_.append(c->request);
      socket->write("HTTP/1.1 " + QByteArray::number(*faults.earlyStatus) + ' ' + reason(*faults.earlyStatus) +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      // The rest of the body is never read.
      socket->disconnectFromHost();
      emit requestFinished();
      return;
    }
    // With stopReadingAfter below the length this return is taken every time, so the sender gets
    // no answer.
    if (c->body.size() < c->request.contentLength) return;
  }
  c->slow.stop();
  // Zero lifts the bound that a slow or stopped read put on the buffer, so the next request on
  // this link starts without it.
  socket->setReadBufferSize(0);
  handle(c);
}

void FakeHttp::handle(Connection* c) {
  Request& r = c->request;
  // The request carries only a path and query, so a dummy scheme and host are put in front to let
  // QUrl parse it.
  const QUrl url(QString::fromLatin1(QByteArray("http://fake") + r.target), QUrl::StrictMode);
  const QString path = url.path(QUrl::FullyEncoded);
  if (faults.stall) {
    r.note = QStringLiteral("stalled");
    // The record keeps status 0, which marks a request that got no answer, and the link stays
    // open.
    requests_.append(r);
    emit requestFinished();
    return;  // never answered
  }
  if (path == QStringLiteral("/upload") || path == QStringLiteral("/update")) {
    if (r.method != "PUT") {
      answer(c, 405, "PUT only", "text/plain");
      return;
    }
    if (faults.answerDelayMs > 0) {
      // A printer that stores a large file before it answers.
      const bool isUpdate = path == QStringLiteral("/update");
      QTimer::singleShot(faults.answerDelayMs, this, [this, c, isUpdate] {
        // The sender may have given up meanwhile: its connection is gone then.
        const bool open =
            std::any_of(connections_.begin(), connections_.end(), [c](const auto& held) { return held.get() == c; });
        if (open && c->socket) upload(c, isUpdate);
      });
      return;
    }
    upload(c, path == QStringLiteral("/update"));
    return;
  }
  if (r.method != "GET") {
    answer(c, 405, "GET only", "text/plain");
    return;
  }
  if (path == QStringLiteral("/logs")) {
    serveDocument(c, logsBody, "application/zip");
    return;
  }
  if (path == QStringLiteral("/changelog")) {
    QByteArray body;
    // With no charset named, the text goes out as Latin-1 and the header says nothing about it, so
    // the client has to fall back on its own default.
    if (changelogCharset.isEmpty() || changelogCharset.toLower() == "iso-8859-1") {
      body = changelogText.toLatin1();
    } else {
      body = changelogText.toUtf8();
    }
    QByteArray type = "text/markdown";
    if (!changelogCharset.isEmpty()) type += "; charset=" + changelogCharset;
    serveDocument(c, body, type);
    return;
  }
  serveFile(c);
}

void FakeHttp::upload(Connection* c, bool isUpdate) {
  Request& r = c->request;
  QString error;
  const auto part = parseSinglePart(c->body, multipartBoundary(r.headers.value("content-type")), &error);
  if (!part) {
    r.note = error;
    answer(c, 400, error.toUtf8(), "text/plain");
    return;
  }
  // The part's details and hash are recorded before the status fault is looked at, so a test can
  // check what arrived even when the upload is refused.
  r.partName = part->name;
  r.partFileName = part->fileName;
  r.partContentType = part->contentType;
  r.partBytes = part->size;
  r.partSha256 = QCryptographicHash::hash(QByteArrayView(c->body.constData() + part->offset, part->size),
                                          QCryptographicHash::Sha256);
  if (faults.status) {
    answer(c, *faults.status, {}, "text/plain");
    return;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(c->body.constData() + part->offset);
  if (isUpdate) {
    // Only the size of an update file is kept, under its cleaned name, and a second upload with
    // the same name replaces the first entry.
    updates_[QString::fromStdString(kv::sim::UploadFolder::safeName(part->fileName.toStdString()))] = part->size;
    answer(c, 201, {}, "text/plain");
    return;
  }
  std::string why;
  auto info = folder_.store(part->fileName.toStdString(), {data, static_cast<std::size_t>(part->size)}, &why);
  if (!info) {
    r.note = QString::fromStdString(why);
    answer(c, 400, QByteArray::fromStdString(why), "text/plain");
    return;
  }
  // The answer is written and requestFinished emitted before the stored callback runs. answer()
  // also clears the body, so the data pointer and the part's offset are of no use after this call.
  answer(c, 201, {}, "text/plain");
  if (stored_) stored_(*info);
}

void FakeHttp::serveDocument(Connection* c, const QByteArray& body, const QByteArray& contentType) {
  // The status fault also covers the log archive and the changelog, whereas serveFile() does not
  // look at it.
  if (faults.status) {
    answer(c, *faults.status, {}, "text/plain");
    return;
  }
  if (faults.closeMidResponse) {
    c->request.status = 200;
    c->request.note = QStringLiteral("closed in the middle of the answer");
    requests_.append(c->request);
    c->haveHead = false;
    c->body.clear();
    QTcpSocket* socket = c->socket;
    if (socket != nullptr) {
      // The full length is announced but only half is sent: the default log archive of 22 bytes
      // promises 22 and delivers 11, which lets the client detect the cut. This path bypasses
      // answer(), so it records the request and resets the connection itself.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
      socket->write(body.left(body.size() / 2));
      socket->flush();
      socket->disconnectFromHost();
    }
    emit requestFinished();
    return;
  }
  answer(c, 200, body, contentType);
}

void FakeHttp::serveFile(Connection* c) {
  Request& r = c->request;
  const QUrl url(QString::fromLatin1(QByteArray("http://fake") + r.target), QUrl::StrictMode);
  // Split the encoded path first: an id may hold "/" once decoded.
  const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
  // The leading slash produces an empty first segment, so /preview/a%2Fb has exactly three, and
  // the last one decodes to the id a/b.
  if (segments.size() == 3 &&
      (segments[1] == QStringLiteral("preview") || segments[1] == QStringLiteral("preview_white"))) {
    const QString id = QUrl::fromPercentEncoding(segments[2].toLatin1());
    const auto bytes = folder_.preview(id.toStdString(), segments[1] == QStringLiteral("preview_white"));
    if (!bytes) {
      answer(c, 404, "no such preview", "text/plain");
      return;
    }
    answer(c, 200, QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
           "image/png", !faults.previewNoLength);
    return;
  }
  if (segments.size() == 3 && segments[1] == QStringLiteral("download") &&
      segments[2].endsWith(QStringLiteral(".korvane"))) {
    // The file name in the path only has to end in .korvane; the file is chosen by the id in the
    // query alone.
    const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const auto bytes = folder_.contents(id.toStdString());
    if (!bytes) {
      answer(c, 404, "no such file", "text/plain");
      return;
    }
    answer(c, 200, QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
           "application/octet-stream");
    return;
  }
  answer(c, 404, "not found", "text/plain");
}

void FakeHttp::answer(Connection* c, int status, const QByteArray& body, const QByteArray& contentType,
                      bool withLength) {
  c->request.status = status;
  // The record is a copy, so changes to c->request after this point do not reach it. Clearing
  // haveHead and the body makes the link ready for another request, which also means that the body
  // argument must not refer to c->body.
  requests_.append(c->request);
  QTcpSocket* socket = c->socket;
  c->haveHead = false;
  c->body.clear();
  if (socket != nullptr) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (status == 301) head += "Location: http://127.0.0.1/elsewhere\r\n";
    if (withLength) {
      head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    } else {
      head += "Connection: close\r\n";
    }
    head += "\r\n";
    socket->write(head);
    // With holdAfter 10 and a body of 22 bytes, 10 are sent now and 12 wait, although the header
    // already announces 22. A hold at or beyond the body size holds nothing back.
    if (status != 204 && faults.holdAfter >= 0 && faults.holdAfter < body.size()) {
      socket->write(body.left(faults.holdAfter));
      socket->flush();
      QPointer<QTcpSocket> guard(socket);
      held_ << [guard, rest = body.mid(faults.holdAfter), withLength] {
        // The client may hang up before the release, in which case the guard is null and the rest
        // is dropped.
        if (!guard) return;
        guard->write(rest);
        if (!withLength) guard->disconnectFromHost();
      };
    } else {
      if (status != 204) socket->write(body);
      // Without a length the client can recognise the end of the body only by the close, so the
      // link ends once the written bytes are out.
      if (!withLength) socket->disconnectFromHost();
    }
  }
  // This is also emitted for a held answer, so it does not mean that the whole body was sent.
  emit requestFinished();
}

void FakeHttp::releaseHeld() {
  // The list is emptied before anything is sent, so an answer that becomes held during the release
  // waits for the next call.
  const QList<std::function<void()>> held = std::exchange(held_, {});
  for (const auto& rest : held) rest();
}

}  // namespace kvfake
