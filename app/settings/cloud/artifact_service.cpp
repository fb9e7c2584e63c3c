/*
 * Looks for the newest artifact by asking the service for one release channel after another and
 * comparing the answers. The fetchLatest methods build the URL and enter through getUpdate;
 * askNext then calls itself from the callback of fetchArtifact until no channel is left and
 * chooseUpdate decides. A lookup holds an artifact, a failure, or neither, which means that
 * nothing was found. The callback can run before the call returns, for instance when no service
 * address is set.
 */
#include "settings/cloud/artifact_service.h"

#include "foundation/app_settings.h"
#include "foundation/version.h"
#include "settings/cloud/service_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace kv {

// Ends in an open query value, to which fetchArtifact appends the channel. Encoding keeps the name
// a single path segment: "a b/c" becomes "a%20b%2Fc".
QString artifactUrl(const QUrl& service, const QString& name) {
  return service.toString(QUrl::FullyEncoded) + QStringLiteral("/api/v1/artifact/artifacts/") +
         QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral("?version_type=");
}

// A less stable channel also takes in the more stable ones, so an Alpha user is offered a Release
// that is newer. An unknown channel is asked for alone.
QStringList channelsForRelease(const QString& releaseChannel) {
  if (releaseChannel == QLatin1String("Alpha")) return {"Alpha", "Beta", "Release"};
  if (releaseChannel == QLatin1String("Beta")) return {"Beta", "Release"};
  if (releaseChannel == QLatin1String("Release")) return {"Release"};
  Logger(QStringLiteral("getUpdate")).warning(QStringLiteral("Unknown release channel: ") + releaseChannel);
  return {releaseChannel};
}

std::optional<UpdateArtifact> artifactFromBody(const QByteArray& body, const QByteArray& contentType) {
  const auto text = decodeServiceText(body, contentType);
  if (!text) return std::nullopt;
  QJsonParseError error{};
  // fromJson expects UTF-8, so the decoded text is encoded again whatever the charset of the
  // answer was.
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return UpdateArtifact::fromJson(document.object());
}

std::optional<UpdateArtifact> chooseUpdate(const std::vector<std::optional<UpdateArtifact>>& answers) {
  std::optional<UpdateArtifact> choice;
  for (const auto& answer : answers) {
    if (!answer) continue;
    if (!choice) {
      // A version that cannot be compared is no candidate.
      if (isNewerOrSameVersion(QStringLiteral("0.0.0"), answer->version)) choice = answer;
      continue;
    }
    // On a tie the later answer wins. With 1.2.0, 1.3.0 and 1.3.0 from Alpha, Beta and Release,
    // the choice ends as the one from Release.
    if (isNewerOrSameVersion(choice->version, answer->version)) choice = answer;
  }
  return choice;
}

ArtifactService::ArtifactService(AppSettings& settings, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), settings_(settings), network_(network) {}

std::optional<QUrl> ArtifactService::address() const { return settings_.artifactServiceUrl(); }

void ArtifactService::fetchArtifact(const QString& artifactUrl, const QString& channel, QObject* owner, Done done) {
  // The address is already percent-encoded, so it is parsed as such and strictly, without repairs.
  // Encoding the channel keeps a character such as "&" from starting another query parameter.
  const QUrl url = QUrl::fromEncoded((artifactUrl + QString::fromLatin1(QUrl::toPercentEncoding(channel))).toLatin1(),
                                     QUrl::StrictMode);
  if (!url.isValid()) {
    done({std::nullopt, QStringLiteral("Invalid artifact URL: ") + artifactUrl});
    return;
  }
  getFromService(network_, url, kMaxBodyBytes, owner, [url, done = std::move(done)](ServiceAnswer answer) {
    // Status 0 is passed on as a failure with its error text. Another status than 200, such as
    // 404, gives an empty lookup further down, so the search goes on with the next channel.
    if (answer.status == 0) {
      done({std::nullopt, answer.error});
      return;
    }
    if (answer.oversized) {
      // User name and password are stripped from the URL before it is logged.
      Logger(QStringLiteral("fetchArtifact"))
          .warning(QStringLiteral("The answer of ") + url.toString(QUrl::RemoveUserInfo) +
                   QStringLiteral(" is larger than %1 bytes and was refused").arg(kMaxBodyBytes));
    }
    if (answer.status != 200 || answer.oversized) {
      done({});
      return;
    }
    // A body that does not parse also gives an empty lookup, not a failure.
    done({artifactFromBody(answer.body, answer.contentType), std::nullopt});
  });
}

void ArtifactService::getUpdate(const QString& artifactUrl, const QString& releaseChannel, QObject* owner, Done done) {
  askNext(artifactUrl, channelsForRelease(releaseChannel), {}, owner, std::move(done));
}

void ArtifactService::askNext(QString url, QStringList channels, std::vector<std::optional<UpdateArtifact>> answers,
                              QObject* owner, Done done) {
  if (channels.isEmpty()) {
    done({chooseUpdate(answers), std::nullopt});
    return;
  }
  // Each round shortens the list by one, which ends the recursion: three channels make three
  // requests, then the choice.
  const QString channel = channels.takeFirst();
  // The service may be destroyed while the request is under way, so the callback checks this
  // pointer before using it.
  QPointer<ArtifactService> self(this);
  fetchArtifact(url, channel, owner, [self, url, channels, answers, owner, done](ArtifactLookup lookup) mutable {
    // One failure ends the whole search and drops the answers collected so far. Passing it on does
    // not need the service, so this comes before the check of self.
    if (lookup.failure) {
      done(std::move(lookup));
      return;
    }
    // With the service gone the search stops here without calling done.
    if (!self) return;
    answers.push_back(std::move(lookup.artifact));
    self->askNext(url, channels, std::move(answers), owner, std::move(done));
  });
}

void ArtifactService::fetchLatestAppArtifact(QObject* owner, Done done) {
  const auto service = address();
  if (!service) {
    done({});
    return;
  }
  getUpdate(artifactUrl(*service, kAppArtifactName), settings_.releaseChannel(), owner, std::move(done));
}

// Takes the channel from the caller, whereas the app lookup reads it from the settings.
void ArtifactService::fetchLatestFirmwareArtifact(const QString& releaseChannel, QObject* owner, Done done) {
  const auto service = address();
  if (!service) {
    done({});
    return;
  }
  getUpdate(artifactUrl(*service, kFirmwareArtifactName), releaseChannel, owner, std::move(done));
}

}  // namespace kv
