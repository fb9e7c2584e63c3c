#pragma once
// A stand-in for the maker's cloud service on a loopback address: a small HTTP/1.1 server that
// answers what a test put in place for a request target (path and query as sent, still
// percent-encoded), logs every request, and can misbehave the ways a network does: slow chunks,
// no length, a truncated or cut body, a late answer, refused connections. Unknown targets get 404.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace kvfake {

struct CloudResponse {
  int status = 200;
  QByteArray body{};
  QByteArray contentType = "application/json";
  bool withLength = true;    // false: no Content-Length, the end of the body is the end of the link
  int chunkBytes = 0;        // 0: the body in one write
  int chunkDelayMs = 0;      // between chunks
  int delayMs = 0;           // before the headers
  qint64 cutAfter = -1;      // >= 0: close the link after this many body bytes (the length stays)
  bool reset = false;        // with cutAfter: abort the link instead of closing it
  bool dropRequest = false;  // abort the link once the request's headers are in, reading no body
  qint64 holdAfter = -1;     // >= 0: send this many body bytes, then wait for releaseHeld()
};

struct CloudRequest {
  QByteArray method;
  QByteArray target;                     // as sent, percent-encoded
  QMap<QByteArray, QByteArray> headers;  // names lower-case
  QByteArray body{};
};

// A tar archive with one "metadata.json" entry naming `version`: the update file the fake serves.
QByteArray makeUpdateFile(const QString& version, const QByteArray& payload = QByteArray(64, 'u'));

class FakeCloud : public QObject {
  Q_OBJECT
 public:
  explicit FakeCloud(QHostAddress address = QHostAddress::LocalHost, QObject* parent = nullptr);
  ~FakeCloud() override;

  // Binds (port 0: a free port); false with `error` set when the address is not loopback.
  bool start(quint16 port = 0, QString* error = nullptr);
  QUrl baseUrl() const;
  quint16 port() const { return port_; }

  // The answer for a target ("/path?query", percent-encoded as a client sends it).
  void setResponse(const QByteArray& target, const CloudResponse& response);
  void removeResponse(const QByteArray& target);

  // Artifact records per (name, channel).
  static QByteArray artifactTarget(const QString& name, const QString& channel);
  static QByteArray artifactRecord(const QString& version, const QString& link, const QString& changeLog = {},
                                   const QString& channel = QStringLiteral("Release"));
  void setArtifact(const QString& name, const QString& channel, const QString& version, const QString& link,
                   const QString& changeLog = {});
  void setArtifactResponse(const QString& name, const QString& channel, const CloudResponse& response);

  // A file served under "/files/<name>"; returns its URL.
  QUrl addDownload(const QString& name, const QByteArray& bytes, CloudResponse options = {});

  // Owner icons per owner id (encoded here as one path segment).
  static QByteArray ownerIconTarget(const QString& ownerId);
  void setOwnerIcon(const QString& ownerId, const CloudResponse& response);

  // Answers that stopped at their holdAfter; releaseHeld() sends the rest of each.
  int heldCount() const { return int(held_.size()); }
  void releaseHeld();

  // Stops listening (connections are refused) or listens again on the same port.
  void setRefuseConnections(bool refuse);

  const QList<CloudRequest>& requests() const { return requests_; }
  QList<QByteArray> targets() const;
  int countOf(const QByteArray& target) const;
  void clearRequests() { requests_.clear(); }

 signals:
  void requestReceived(const kvfake::CloudRequest& request);

 private:
  struct Connection;
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const CloudRequest& request);
  void sendBody(QPointer<QTcpSocket> socket, QByteArray body, qint64 sent, CloudResponse response);

  QHostAddress address_;
  quint16 port_ = 0;
  QTcpServer server_;
  QHash<QByteArray, CloudResponse> responses_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QList<CloudRequest> requests_;
  QList<std::function<void()>> held_;
};

}  // namespace kvfake
