#pragma once
// The maker's artifact service: the newest artifact of a kind over the release channels the
// user accepts. Nothing is asked while no service address is set.
#include "foundation/log.h"
#include "printer/update_artifact.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kv {

class AppSettings;

inline const QString kAppArtifactName = QStringLiteral("App_macos");
inline const QString kFirmwareArtifactName = QStringLiteral("korVaneOS_kvupdate");

// service + "/api/v1/artifact/artifacts/" + name + "?version_type="; the channel is appended.
QString artifactUrl(const QUrl& service, const QString& name);
// The channels a release channel accepts, most adventurous first; an unknown one is asked alone
// (and logged under "getUpdate").
QStringList channelsForRelease(const QString& releaseChannel);
// A body as the service sends it: text by its charset, a JSON object, a valid record.
std::optional<UpdateArtifact> artifactFromBody(const QByteArray& body, const QByteArray& contentType);
// The first artifact, replaced by each later one whose version is newer or the same; an answer
// with a malformed version is passed over.
std::optional<UpdateArtifact> chooseUpdate(const std::vector<std::optional<UpdateArtifact>>& answers);

class ArtifactService : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxBodyBytes = 256 * 1024;
  using Done = std::function<void(ArtifactLookup)>;

  // Reads the address and the release channel from `settings` at each request; asks through the
  // application's `network`.
  ArtifactService(AppSettings& settings, QNetworkAccessManager& network, QObject* parent = nullptr);

  // Each request ends without an answer when `owner` is destroyed first.
  void fetchArtifact(const QString& artifactUrl, const QString& channel, QObject* owner, Done done);
  void getUpdate(const QString& artifactUrl, const QString& releaseChannel, QObject* owner, Done done);
  void fetchLatestAppArtifact(QObject* owner, Done done);
  void fetchLatestFirmwareArtifact(const QString& releaseChannel, QObject* owner, Done done);

  std::optional<QUrl> address() const;
  QNetworkAccessManager& network() { return network_; }
  // The user's cache folder that downloads go to.
  const QString& cacheFolder() const { return cacheFolder_; }
  void setCacheFolder(const QString& folder) { cacheFolder_ = folder; }

 private:
  void askNext(QString artifactUrl, QStringList channels, std::vector<std::optional<UpdateArtifact>> answers,
               QObject* owner, Done done);

  AppSettings& settings_;
  QNetworkAccessManager& network_;
  QString cacheFolder_;
};

// The printer model's firmware look-up through the artifact service.
class ServiceFirmwareSource : public FirmwareArtifactSource {
 public:
  ServiceFirmwareSource(ArtifactService& service, std::function<void(const UpdateArtifact&)> offer)
      : service_(service), offer_(std::move(offer)) {}
  void fetchLatestFirmwareArtifact(const QString& releaseChannel, Done done) override {
    service_.fetchLatestFirmwareArtifact(releaseChannel, &service_, std::move(done));
  }
  void offerFirmwareUpdate(const UpdateArtifact& artifact) override {
    if (offer_) offer_(artifact);
  }

 private:
  ArtifactService& service_;
  std::function<void(const UpdateArtifact&)> offer_;
};

}  // namespace kv
