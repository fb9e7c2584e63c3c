#pragma once
// One downloadable update from the maker's artifact service, and the source the printer model asks
// for the newest printer firmware.
#include <QString>

#include <functional>
#include <optional>

class QJsonObject;

namespace kv {

struct UpdateArtifact {
  QString changeLog;  // Markdown
  QString version;    // "major.minor.patch", optionally "+build"
  QString link;       // download URL of the update file

  // A record needs all seven keys with their JSON types (artifact_id and timestamp integers, the
  // rest strings); anything else gives none. Keys beyond the seven are ignored.
  static std::optional<UpdateArtifact> fromJson(const QJsonObject& record);

  friend bool operator==(const UpdateArtifact&, const UpdateArtifact&) = default;
};

// What one look-up found: an artifact, none, or a failure of the request itself (no network,
// refused connection), which is not the same as none.
struct ArtifactLookup {
  std::optional<UpdateArtifact> artifact;
  std::optional<QString> failure;
};

// Looks up the newest printer firmware of a release channel, and offers a found one to the user.
// Registered in serviceLocator under this type by whoever talks to the artifact service.
class FirmwareArtifactSource {
 public:
  static constexpr const char* kServiceName = "FirmwareArtifactSource";
  using Done = std::function<void(ArtifactLookup)>;
  virtual ~FirmwareArtifactSource() = default;
  // The answer may come later, but comes exactly once per request, on the thread that asked.
  virtual void fetchLatestFirmwareArtifact(const QString& releaseChannel, Done done) = 0;
  // Opens the dialog that offers the artifact (newer than the dismissed version); must not block.
  virtual void offerFirmwareUpdate(const UpdateArtifact& artifact) { (void)artifact; }
};

// Finds nothing: used until a real artifact service is registered.
class NoFirmwareArtifactSource : public FirmwareArtifactSource {
 public:
  void fetchLatestFirmwareArtifact(const QString&, Done done) override { done({}); }
};

}  // namespace kv
