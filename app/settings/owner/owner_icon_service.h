#pragma once
// Fetches the printer owner's icon from the cloud service for AppSettings: a 200 answer with
// Base64 of an image is stored, 404 clears it. Each fetch is for one owner id: an answer that
// arrives after the stored id changed is dropped. While the cached icon is still another
// owner's (the id just changed), an answer that brings no icon clears it.
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace kv {

class AppSettings;

class OwnerIconService : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxIconBytes = 2 * 1024 * 1024;

  // Asks through the application's `network`.
  explicit OwnerIconService(QNetworkAccessManager& network, QObject* parent = nullptr);

  // Asks for the icon of the stored owner id, the request behind AppSettings::fetchOwnerIcon;
  // nothing without a service address or an owner id.
  void request(AppSettings& settings);
  static QUrl ownerIconUrl(const QUrl& service, const QString& ownerId);
  int requestsStarted() const { return started_; }

 private:
  QNetworkAccessManager& network_;
  int started_ = 0;
};

// True when `text` is strict Base64 of an image the image reader can decode (within its
// allocation limit).
bool isBase64Image(const QString& text);

}  // namespace kv
