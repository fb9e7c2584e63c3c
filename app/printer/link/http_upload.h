#pragma once
// One multipart PUT of a local file to the printer. The body is streamed from disk: the part's
// header, the file, the closing boundary; it is never held in memory as a whole. There is no
// overall time-out; while the body is sent, a transfer in which no byte moves for the stall
// limit is aborted. Once the whole body is out, the printer may take as long as it needs to
// store the file: its answer is awaited without a limit (the upload can still be cancelled).
#include "printer/printer_transfers.h"

#include <QFile>
#include <QIODevice>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace kv {

// The multipart body over an open file, readable from any position.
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
  bool isSequential() const override { return false; }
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
  QString fileError_;
};

// The header value of a part's name: `"` and `\` escaped.
QByteArray quotedPartName(const QString& name);

class HttpUpload : public QObject {
  Q_OBJECT
 public:
  HttpUpload(QNetworkAccessManager& network, QUrl url, QString path, std::chrono::milliseconds stallLimit,
             UploadHandlers handlers, QObject* parent = nullptr);
  // Checks, opens and connects; the outcome always comes through handlers.done, never at once.
  void start();
  // Gives the upload up; done reports it as cancelled.
  void cancel();

 private:
  void finish(UploadOutcome outcome);
  void onUploadProgress(qint64 sent, qint64 total);
  void onFinished();
  void onStalled();
  void moved();

  QNetworkAccessManager& network_;
  QUrl url_;
  QString path_;
  std::chrono::milliseconds stallLimit_;
  UploadHandlers handlers_;
  MultipartFileBody* body_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QTimer stall_;
  bool bodySent_ = false;
  bool stalled_ = false;
  bool cancelled_ = false;
  bool done_ = false;
};

}  // namespace kv
