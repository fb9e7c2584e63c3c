/*
 * Serves planned HTTP responses on a loopback address and records the requests it gets; it also
 * builds small update archives in tar form. A connection's bytes collect in a buffer until head
 * and body are complete; then the request is recorded, announced and answered from a table keyed
 * by the exact target, query included. The body goes out in steps that can be delayed, held or cut
 * short. Timers and socket signals drive all this on the object's event loop, so no locks are
 * used, and a connection carries one request.
 */
#include "fake_cloud.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstring>
#include <utility>

namespace kvfake {

namespace {

QByteArray reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Writes width - 1 octal digits, padded with zeros, and a closing NUL: 0644 in a field of 8
// becomes "0000644". The value must fit, since only the leading digits of a longer one would be
// copied.
void putOctal(char* field, int width, qint64 value) {
  const QByteArray digits = QByteArray::number(value, 8).rightJustified(width - 1, '0');
  std::memcpy(field, digits.constData(), static_cast<size_t>(width - 1));
  field[width - 1] = '\0';
}

QByteArray tarEntry(const QByteArray& name, const QByteArray& content) {
  QByteArray header(512, '\0');
  // At most 99 bytes, so the 100-byte name field keeps its closing NUL.
  std::memcpy(header.data(), name.constData(), static_cast<size_t>(std::min<qsizetype>(name.size(), 99)));
  putOctal(header.data() + 100, 8, 0644);
  putOctal(header.data() + 108, 8, 0);
  putOctal(header.data() + 116, 8, 0);
  putOctal(header.data() + 124, 12, content.size());
  putOctal(header.data() + 136, 12, 0);
  header[156] = '0';
  // An octal escape takes at most three digits, so this is "ustar", a NUL and the version "00": 8
  // bytes.
  std::memcpy(header.data() + 257, "ustar\00000", 8);
  // The checksum is defined over the header with its own field read as spaces, so this comes after
  // all other fields are filled and before the sum.
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (char c : header) sum += static_cast<unsigned char>(c);
  const QByteArray checksum = QByteArray::number(sum, 8).rightJustified(6, '0');
  std::memcpy(header.data() + 148, checksum.constData(), 6);
  header[154] = '\0';
  header[155] = ' ';
  QByteArray padded = content;
  // The outer modulo avoids a needless block: 513 bytes get 511 of padding, 512 and 0 get none.
  padded.append(QByteArray((512 - content.size() % 512) % 512, '\0'));
  return header + padded;
}

}  // namespace

// The 1024 zero bytes are the two empty blocks that end a tar archive.
QByteArray makeUpdateFile(const QString& version, const QByteArray& payload) {
  QJsonObject metadata{{QStringLiteral("version"), version}};
  return tarEntry("update/metadata.json", QJsonDocument(metadata).toJson(QJsonDocument::Compact)) +
         tarEntry("update/rootfs.img", payload) + QByteArray(1024, '\0');
}

FakeCloud::FakeCloud(QHostAddress address, QObject* parent) : QObject(parent), address_(std::move(address)) {
  connect(&server_, &QTcpServer::newConnection, this, &FakeCloud::onConnection);
}

FakeCloud::~FakeCloud() = default;

// Port 0 lets the system choose.
bool FakeCloud::start(quint16 port, QString* error) {
  if (!address_.isLoopback()) {
    if (error) *error = QStringLiteral("not a loopback address: ") + address_.toString();
    return false;
  }
  if (!server_.listen(address_, port)) {
    if (error) *error = server_.errorString();
    return false;
  }
  // Keeps the port actually bound, for baseUrl and for listening again after a refusal.
  port_ = server_.serverPort();
  return true;
}

QUrl FakeCloud::baseUrl() const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(address_.toString());
  url.setPort(port_);
  return url;
}

void FakeCloud::setResponse(const QByteArray& target, const CloudResponse& response) { responses_[target] = response; }
void FakeCloud::removeResponse(const QByteArray& target) { responses_.remove(target); }

// Requests are matched as raw bytes, so the name and channel are encoded as they travel: "a b"
// becomes "a%20b".
QByteArray FakeCloud::artifactTarget(const QString& name, const QString& channel) {
  return "/api/v1/artifact/artifacts/" + QUrl::toPercentEncoding(name) +
         "?version_type=" + QUrl::toPercentEncoding(channel);
}

QByteArray FakeCloud::artifactRecord(const QString& version, const QString& link, const QString& changeLog,
                                     const QString& channel) {
  const QJsonObject record{
      {QStringLiteral("artifact_id"), 7},        {QStringLiteral("artifact_type"), QStringLiteral("file")},
      {QStringLiteral("change_log"), changeLog}, {QStringLiteral("version"), version},
      {QStringLiteral("version_type"), channel}, {QStringLiteral("link"), link},
      {QStringLiteral("timestamp"), 1765000000}};
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

void FakeCloud::setArtifact(const QString& name, const QString& channel, const QString& version, const QString& link,
                            const QString& changeLog) {
  CloudResponse response;
  response.body = artifactRecord(version, link, changeLog, channel);
  setResponse(artifactTarget(name, channel), response);
}

void FakeCloud::setArtifactResponse(const QString& name, const QString& channel, const CloudResponse& response) {
  setResponse(artifactTarget(name, channel), response);
}

// The bytes replace any body in `options`, and a JSON content type becomes a binary one. Call it
// after start, because the returned address contains the bound port.
QUrl FakeCloud::addDownload(const QString& name, const QByteArray& bytes, CloudResponse options) {
  options.body = bytes;
  if (options.contentType == "application/json") options.contentType = "application/octet-stream";
  const QByteArray target = "/files/" + QUrl::toPercentEncoding(name);
  setResponse(target, options);
  QUrl url = baseUrl();
  // setPath takes the plain name, while the table key above needs the encoded one.
  url.setPath(QStringLiteral("/files/") + name);
  return url;
}

QByteArray FakeCloud::ownerIconTarget(const QString& ownerId) {
  return "/api/v1/printer/" + QUrl::toPercentEncoding(ownerId) + "/owner_icon";
}

void FakeCloud::setOwnerIcon(const QString& ownerId, const CloudResponse& response) {
  setResponse(ownerIconTarget(ownerId), response);
}

void FakeCloud::setRefuseConnections(bool refuse) {
  if (refuse) {
    // Only new connections are refused; accepted ones carry on. Listening again uses the same
    // port, so addresses already handed out stay valid.
    server_.close();
  } else if (!server_.isListening()) {
    server_.listen(address_, port_);
  }
}

void FakeCloud::releaseHeld() {
  // The list is emptied first, so a body that comes to be held while these run waits for the next
  // call.
  const QList<std::function<void()>> held = std::exchange(held_, {});
  for (const auto& rest : held) rest();
}

QList<QByteArray> FakeCloud::targets() const {
  QList<QByteArray> all;
  for (const auto& request : requests_) all << request.target;
  return all;
}

int FakeCloud::countOf(const QByteArray& target) const {
  int count = 0;
  for (const auto& request : requests_) count += request.target == target ? 1 : 0;
  return count;
}

void FakeCloud::onConnection() {
  // One signal can stand for several waiting connections.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // The key is the socket's address, which a later socket may reuse, so a leftover buffer must
      // not stay behind.
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

// Runs for each arriving piece and starts over from the whole buffer, so a request split at any
// byte is read correctly.
void FakeCloud::onReadable(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  CloudRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Names are stored in lower case because HTTP ignores their case; trimming also drops the
    // carriage return left by the split. A repeated header keeps its last value.
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  const auto planned = responses_.constFind(request.target);
  // Decided on the head alone, so a dropped request is recorded with an empty body.
  if (planned != responses_.constEnd() && planned->dropRequest) {
    buffers_.remove(socket);
    requests_ << request;
    emit requestReceived(request);
    socket->abort();
    return;
  }
  const qint64 length = request.headers.value("content-length", "0").toLongLong();
  // The 4 is the blank line's length: with `end` at 100 and a length of 10, the buffer needs 114
  // bytes. A missing length counts as 0.
  if (buffer.size() - end - 4 < length) return;  // the body is still coming
  request.body = buffer.mid(end + 4, length);
  // `buffer` refers into this map and is invalid from here on; the body was copied out before.
  buffers_.remove(socket);
  // Later bytes on this connection must not start a second request. The disconnected handler
  // stays, as it deletes the socket.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  requests_ << request;
  emit requestReceived(request);
  answer(socket, request);
}

void FakeCloud::answer(QTcpSocket* socket, const CloudRequest& request) {
  CloudResponse response;
  const auto it = responses_.constFind(request.target);
  if (it != responses_.constEnd()) {
    response = *it;
  } else {
    response.status = 404;
    response.body = "{\"detail\":\"Not found\"}";
  }
  QPointer<QTcpSocket> guard(socket);
  // The lambda holds its own copy of the response, so changing the table during the delay does not
  // alter this answer. The guard turns null if the client leaves and the socket is deleted
  // meanwhile.
  auto send = [this, guard, response] {
    if (!guard) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
    if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
    // Announces the full size even when the body will be cut, which lets a client notice the
    // shortfall. Without it, the closing connection marks the end.
    if (response.withLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    guard->write(head);
    sendBody(guard, response.body, 0, response);
  };
  if (response.delayMs > 0) {
    QTimer::singleShot(response.delayMs, this, send);
  } else {
    send();
  }
}

// Sends one step and arranges the next. With 1000 bytes, cutAfter 600, holdAfter 200 and
// chunkBytes 150 it sends 150 and 50, waits for releaseHeld, then sends 150, 150 and 100 and
// closes.
void FakeCloud::sendBody(QPointer<QTcpSocket> socket, QByteArray body, qint64 sent, CloudResponse response) {
  if (!socket) return;
  const qint64 limit = response.cutAfter >= 0 ? std::min<qint64>(response.cutAfter, body.size()) : body.size();
  // A hold at or beyond the limit is ignored.
  const bool holding = response.holdAfter >= 0 && response.holdAfter < limit;
  const qint64 stop = holding ? response.holdAfter : limit;
  const qint64 step = response.chunkBytes > 0 ? response.chunkBytes : stop - sent;
  const qint64 count = std::min<qint64>(step, stop - sent);
  if (count > 0) socket->write(body.mid(sent, count));
  sent += count;
  if (holding && sent >= stop) {
    socket->flush();
    // Cleared before the copy is captured, or the resumed call would stop at the same point again.
    response.holdAfter = -1;
    held_ << [this, socket, body, sent, response] { sendBody(socket, body, sent, response); };
    return;
  }
  if (sent >= limit) {
    if (response.cutAfter >= 0 && response.reset) {
      // abort discards unsent bytes, so they are pushed out first; disconnectFromHost waits for
      // them by itself.
      socket->flush();
      socket->abort();
    } else {
      socket->disconnectFromHost();
    }
    return;
  }
  // Even a delay of 0 goes through the event loop, so other sockets get their turn between chunks.
  QTimer::singleShot(response.chunkDelayMs, this,
                     [this, socket, body, sent, response] { sendBody(socket, body, sent, response); });
}

}  // namespace kvfake
