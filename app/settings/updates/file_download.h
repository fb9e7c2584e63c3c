#pragma once
// One file download into the user's cache folder: the body goes to "<target>.part" as it
// arrives and becomes <target> only when it is complete (as many bytes as the length said),
// came with a 2xx status and passes the caller's check; otherwise the .part is removed.
// Destroying or aborting the download ends the transfer and removes the .part; no signal
// follows. A download that stalls keeps its .part until then; one that a killed process left is
// removed by removeAbandonedDownload at the next start.
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kv {

// Creates the folder (and its parents) readable by the owner only; false when it cannot.
bool ensurePrivateFolder(const QString& path);
// Removes the .part of a download into `target` that an ended process left behind.
void removeAbandonedDownload(const QString& target);

class FileDownload : public QObject {
  Q_OBJECT
 public:
  // An error text for a complete file that is not what was asked for; none when it is.
  using Check = std::function<std::optional<QString>(const QString& path)>;

  // A download that receives nothing for this long has stalled: it fails as a lost network
  // would, and what arrived stays in the .part until the download is destroyed.
  static constexpr std::chrono::milliseconds kStallLimit{30000};

  FileDownload(QNetworkAccessManager& network, QObject* parent = nullptr);
  ~FileDownload() override;
  void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }

  // Only links that isAllowedServiceLink accepts are fetched; any other fails at once.
  void start(const QUrl& url, const QString& target, Check check = {});
  void abort();
  bool running() const { return !reply_.isNull(); }
  qint64 doneBytes() const { return doneBytes_; }
  qint64 totalBytes() const { return totalBytes_; }  // 0 when the answer gives no length
  QString partPath() const { return target_ + QStringLiteral(".part"); }

 signals:
  void headersArrived(qint64 totalBytes);
  void progressed(qint64 doneBytes, qint64 totalBytes);
  void finished(const QString& path);
  // `requestFailed`: no HTTP answer at all (no network, refused), as opposed to a bad answer.
  void failed(const QString& error, bool requestFailed);

 private:
  void onHeaders();
  void onReadable();
  void onFinished();
  void fail(const QString& error, bool requestFailed);
  void dropReply();
  void onStalled();

  QNetworkAccessManager& network_;
  QPointer<QNetworkReply> reply_;
  QFile part_;
  QString target_;
  Check check_;
  QTimer stall_;
  std::chrono::milliseconds stallLimit_ = kStallLimit;
  qint64 doneBytes_ = 0;
  qint64 totalBytes_ = 0;
  bool headersSeen_ = false;
  bool lengthGiven_ = false;  // the server sent a Content-Length (totalBytes_)
};

}  // namespace kv
