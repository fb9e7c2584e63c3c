#pragma once
// The printer's HTTP side for the fake printer: multipart uploads of print files and update
// files (PUT /upload, PUT /update), the previews of stored files (GET /preview/<id>,
// GET /preview_white/<id>) and their download (GET /download/<name>.korvane?id=<id>). Files are
// kept in one folder and served only from there, by id. Every request is recorded; switches
// give the faults of a real printer: a fixed status, no answer, a close in the middle of the
// body, an answer before the end of the body, slow reading, previews without a length. GET /logs
// answers with the log archive and GET /changelog with the changelog text in the chosen charset.
#include "printer/simulation/core/upload_folder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kvfake {

class FakeHttp : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBody = 512ll << 20;

  struct Request {
    QByteArray method;
    QByteArray target;                     // as sent, still encoded
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    qint64 contentLength = -1;
    qint64 bodyReceived = 0;
    // The multipart part of an upload, when it could be read.
    QString partName;
    QString partFileName;
    QByteArray partContentType;
    qint64 partBytes = 0;
    QByteArray partSha256;  // of the part's bytes, to compare with what was sent
    int status = 0;         // the answer; 0 when none was sent
    QString note;           // why the request was refused
  };

  // Where the faults are switched.
  struct Faults {
    std::optional<int> status;      // answer every upload with this status
    bool stall = false;             // read the request, never answer
    int answerDelayMs = 0;          // store an upload this long after its last byte, then answer
    bool closeMidBody = false;      // close the connection once half the body has arrived
    bool slowRead = false;          // read the body 4 KiB every 20 ms
    qint64 stopReadingAfter = -1;   // >= 0: read this many body bytes, then nothing more
    bool previewNoLength = false;   // previews without a Content-Length, ended by closing
    bool closeMidResponse = false;  // GET /logs, /changelog: close after half the body
    qint64 holdAfter = -1;          // >= 0: answers send this many body bytes, then wait for releaseHeld()
    // Answer an upload with this status once `earlyAfter` body bytes have arrived, before the
    // rest of the body, and close the connection (a printer whose storage is full).
    std::optional<int> earlyStatus;
    qint64 earlyAfter = 0;
  };

  // The body of GET /logs.
  QByteArray logsBody = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
  // The text of GET /changelog, sent in `changelogCharset` ("": no charset named).
  QString changelogText = QStringLiteral("# Printer changelog\n\n- Fixes\n");
  QByteArray changelogCharset;

  // `stored` hears of every print file stored by an upload.
  FakeHttp(kv::sim::UploadFolder& folder, std::function<void(const k5::filesystem::FileInfo&)> stored,
           QObject* parent = nullptr);
  ~FakeHttp() override;

  bool listen(const QHostAddress& address, quint16 port, QString* error);
  quint16 port() const { return server_.serverPort(); }

  Faults faults;
  // Answers that stopped at faults.holdAfter; releaseHeld() sends the rest of each.
  int heldCount() const { return int(held_.size()); }
  void releaseHeld();
  const QList<Request>& requests() const { return requests_; }
  // Body bytes read so far by the requests still being received.
  qint64 bodyBytesInProgress() const;
  void clearRequests() { requests_.clear(); }
  // Update files received, by name, with their sizes.
  const QMap<QString, qint64>& updates() const { return updates_; }
  // Stores a print file as an upload would, under an id of the test's choice.
  std::optional<k5::filesystem::FileInfo> addFile(const QString& id, const QByteArray& bytes, QString* error = nullptr);

 signals:
  void requestFinished();

 private:
  struct Connection;
  void onConnection();
  void onReadable(Connection* connection);
  qint64 readLimit(const Connection& connection) const;
  void handle(Connection* connection);
  void answer(Connection* connection, int status, const QByteArray& body, const QByteArray& contentType,
              bool withLength = true);
  void upload(Connection* connection, bool isUpdate);
  void serveFile(Connection* connection);
  void serveDocument(Connection* connection, const QByteArray& body, const QByteArray& contentType);

  kv::sim::UploadFolder& folder_;
  std::function<void(const k5::filesystem::FileInfo&)> stored_;
  QTcpServer server_;
  QList<Request> requests_;
  QMap<QString, qint64> updates_;
  std::vector<std::unique_ptr<Connection>> connections_;
  QList<std::function<void()>> held_;
};

// The boundary of a "multipart/form-data; boundary=..." content type; empty when it has none.
QByteArray multipartBoundary(const QByteArray& contentType);

// One file part of a multipart body.
struct MultipartPart {
  QString name;
  QString fileName;
  QByteArray contentType;
  qsizetype offset = 0;  // of the content in the body
  qsizetype size = 0;
};
// None, with `error` set, when the body is not exactly one well-formed part.
std::optional<MultipartPart> parseSinglePart(const QByteArray& body, const QByteArray& boundary, QString* error);

}  // namespace kvfake
