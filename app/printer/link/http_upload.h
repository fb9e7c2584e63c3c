#pragma once
// One multipart PUT of a local file to the printer, over its own connection. The body is streamed
// from disk once: the part's header, the file, the closing boundary; it is never held in memory as
// a whole and never sent a second time (a network stack that re-sends a request when the
// connection closes early would send the printer the file again). The printer's answer is read
// while the body is still going out, so a printer that refuses the file early (its storage is
// full) is heard with its status even when it closes the connection at once. There is no overall time-out; while the
// body is sent, a transfer in which no byte moves for the stall limit is aborted. Once the whole
// body is out, the printer may take as long as it needs to store the file: its answer is awaited
// without a limit (the upload can still be cancelled).
#include "printer/printer_transfers.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QSocketNotifier;
class QTcpSocket;

namespace kv {

// The multipart body over an open file, read once from its start to its end.
class MultipartFileBody : public QIODevice {
  Q_OBJECT
 public:
  // `partName` is both the field name and the file name; it must pass uploadNameProblem().
  MultipartFileBody(const QString& path, const QString& partName, QObject* parent = nullptr);

  // Opens the file; false with errorString() set when it cannot be read.
  bool openBody();
  QByteArray boundary() const { return boundary_; }
  QByteArray head() const { return head_; }
  qint64 size() const override;
  qint64 bytesAvailable() const override { return size() - position_ + QIODevice::bytesAvailable(); }
  // Sequential: nothing of it can be read again, so it cannot be sent twice.
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  // The file's read error, once one happened.
  const QString& fileError() const { return fileError_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  QByteArray boundary_;
  QByteArray head_;
  QByteArray tail_;
  qint64 fileSize_ = 0;
  qint64 position_ = 0;
  QString fileError_;
};

// The header value of a part's name: `"` and `\` escaped.
QByteArray quotedPartName(const QString& name);

class HttpUpload : public QObject {
  Q_OBJECT
 public:
  HttpUpload(QUrl url, QString path, std::chrono::milliseconds stallLimit, UploadHandlers handlers,
             QObject* parent = nullptr);
  ~HttpUpload() override;
  // Checks, opens and connects; the outcome always comes through handlers.done, never at once.
  void start();
  // Gives the upload up; done reports it as cancelled.
  void cancel();

 private:
  void onConnected();
  // Reads what the printer sent and hands the connection what it takes of the request, the
  // answer always first: a refusal in the middle of the body is heard before the next write.
  void pump();
  // Reads what has arrived; false once the connection has ended, with the reason in `ended`.
  bool readArrived(QString* ended);
  void parseAnswer();
  void linkEnded(const QString& error);
  void finish(UploadOutcome outcome);
  // With the answer's status.
  void finishAnswered();
  void failWith(const QString& error);
  void closeLink();
  void onStalled();
  void moved();
  // Counts what the printer has taken of what the connection took (the system's queue holds
  // the rest) and reports the body's progress and end from that.
  void countTaken(bool allTaken = false);

  QUrl url_;
  QString path_;
  std::chrono::milliseconds stallLimit_;
  UploadHandlers handlers_;
  MultipartFileBody* body_ = nullptr;
  // Connects (names, addresses, refusals); once connected the upload works on its own
  // descriptor of the connection, so that reading never waits behind a failed write.
  QTcpSocket* connector_ = nullptr;
  int descriptor_ = -1;
  QSocketNotifier* readable_ = nullptr;
  QSocketNotifier* writable_ = nullptr;
  QTimer stall_;
  // Looks at the system's queue while the printer still has bytes of it to take.
  QTimer drain_;
  QByteArray pending_;  // of the request, not yet taken by the connection
  qint64 requestHeadSize_ = 0;
  qint64 taken_ = 0;     // bytes the connection took, the request's head included
  qint64 received_ = 0;  // of those, what the printer has taken (acknowledged)
  bool bodyQueued_ = false;
  bool bodySent_ = false;
  QByteArray answer_;
  int status_ = 0;  // once the answer's status line is in
  bool done_ = false;
};

}  // namespace kv
