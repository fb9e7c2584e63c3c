#pragma once
// One GET into a file: the body streams into a QSaveFile that is committed only after a 200 that
// arrived whole, so a failed or aborted fetch never leaves a partial file. Redirects are not
// followed (a 3xx is its status). A transfer that stalls past the timeout fails.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace kv {

inline constexpr std::chrono::milliseconds kDefaultTransferTimeout{30000};

class UrlFileFetch : public QObject {
  Q_OBJECT
 public:
  // None on success, else "Error code: <status>" or "Can not fetch url".
  using Done = std::function<void(const std::optional<QString>& error)>;

  UrlFileFetch(QNetworkAccessManager& network, QObject* parent = nullptr);
  ~UrlFileFetch() override;

  void start(const QUrl& url, const QString& path, Done done,
             std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout);
  // Ends the transfer without calling back; nothing is written.
  void abort();
  bool running() const { return !reply_.isNull(); }

 private:
  void onReadable();
  void onFinished();
  void finish(const std::optional<QString>& error);

  QNetworkAccessManager& network_;
  QPointer<QNetworkReply> reply_;
  std::unique_ptr<QSaveFile> file_;
  Done done_;
  bool writeFailed_ = false;
};

// Starts `fetch` (owned by `owner`) and returns it.
UrlFileFetch* fetchUrlToFile(QNetworkAccessManager& network, const QUrl& url, const QString& path,
                             UrlFileFetch::Done done, QObject* owner,
                             std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout);

}  // namespace kv
