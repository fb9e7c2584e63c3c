// The artifact service against the fake cloud: records, charsets, channels, failures.
#include "cloud/cloud_fixture.h"

#include "foundation/service_address.h"
#include "foundation/version.h"
#include "support/printer_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kv::test {
namespace {

// A valid record to start from, parsed from the JSON that the fake cloud itself serves. Tests
// change one key of it, so a refusal can be traced to that key.
QJsonObject record() {
  return QJsonDocument::fromJson(kvfake::FakeCloud::artifactRecord("2.1.20", "https://x/fw", "- notes")).object();
}

TEST(UpdateArtifactRecord, NeedsAllSevenKeysWithTheirTypes) {
  // The result lists the notes first, then the version and the link, while record() passes them to
  // the fake cloud as version, link, notes.
  EXPECT_EQ(kv::UpdateArtifact::fromJson(record()), (kv::UpdateArtifact{"- notes", "2.1.20", "https://x/fw"}));
  QJsonObject extra = record();
  // An unknown key is ignored, so a service that adds fields to its records does not break the
  // reader.
  extra.insert("size", 12);
  EXPECT_TRUE(kv::UpdateArtifact::fromJson(extra).has_value());
  // One fault per entry: a wrong type, a null, or a missing key. The number 7.5 is refused because
  // an artifact id has to be a whole number.
  struct Case {
    const char* key;
    QJsonValue value;  // undefined: the key is removed
  } invalid[] = {{"artifact_id", QString("7")},           {"artifact_id", 7.5},   {"timestamp", QString("now")},
                 {"change_log", QJsonValue::Null},        {"version", 2},         {"link", QJsonValue::Undefined},
                 {"version_type", QJsonValue::Undefined}, {"artifact_type", true}};
  for (const auto& c : invalid) {
    // A fresh copy for each case keeps the faults from adding up.
    QJsonObject broken = record();
    if (c.value.isUndefined()) {
      broken.remove(c.key);
    } else {
      broken.insert(c.key, c.value);
    }
    EXPECT_FALSE(kv::UpdateArtifact::fromJson(broken).has_value()) << c.key;
  }
}

TEST(UpdateArtifactRecord, BodyIsDecodedByItsCharsetAndUtf8WithoutOne) {
  const QByteArray utf8 = kvfake::FakeCloud::artifactRecord("2.1.20", "https://x", QString::fromUtf8("Grüße"));
  EXPECT_EQ(kv::artifactFromBody(utf8, "application/json")->changeLog, QString::fromUtf8("Grüße"));
  EXPECT_EQ(kv::artifactFromBody(utf8, "application/json; charset=utf-8")->changeLog, QString::fromUtf8("Grüße"));
  QByteArray latin1 = utf8;
  // Rewrites the two special letters from two bytes each in UTF-8 to one byte each in Latin-1. The
  // rest of the body is ASCII and reads the same in both.
  latin1.replace(QString::fromUtf8("Grüße").toUtf8(), QString::fromUtf8("Grüße").toLatin1());
  // The charset name may stand in quotes.
  EXPECT_EQ(kv::artifactFromBody(latin1, "application/json; charset=\"ISO-8859-1\"")->changeLog,
            QString::fromUtf8("Grüße"));
  EXPECT_FALSE(kv::artifactFromBody(latin1, "application/json").has_value());  // not UTF-8
  // An unknown charset refuses the body instead of falling back to UTF-8, even though these bytes
  // would decode.
  EXPECT_FALSE(kv::artifactFromBody(utf8, "application/json; charset=klingon-7").has_value());
  // Valid JSON that is an array rather than an object is refused, and so is the text cut short
  // below.
  EXPECT_FALSE(kv::artifactFromBody("[1,2]", "application/json").has_value());
  EXPECT_FALSE(kv::artifactFromBody("{\"version\":", "application/json").has_value());
}

// A suffix after the plus sign does not count: 2.1.20+7 is the same version as 2.1.20, so it is
// not newer but passes as newer or same. A candidate without three numeric parts, such as 2.1 or
// 2.1.x, fails both questions.
TEST(VersionComparison, CasesOfTheArtifactService) {
  struct Case {
    const char* current;
    const char* candidate;
    bool newer;
    bool newerOrSame;
  } cases[] = {{"2.1.4", "2.1.5+12", true, true}, {"2.1.5", "2.1.5", false, true},  {"0.0.0", "0.0.1", true, true},
               {"2.1.4", "2.1", false, false},    {"2.1.4", "2.1.x", false, false}, {"2.1.20", "2.1.20+7", false, true},
               {"2.1.5+3", "2.1.5", false, true}, {"3.0.0", "2.9.9", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(kv::isNewerVersion(c.current, c.candidate), c.newer) << c.current << " " << c.candidate;
    EXPECT_EQ(kv::isNewerOrSameVersion(c.current, c.candidate), c.newerOrSame) << c.current << " " << c.candidate;
  }
  // The two sides are treated differently: a malformed candidate answers false, but a malformed
  // current version throws, so callers must pass a well-formed one.
  EXPECT_THROW(kv::isNewerVersion("2.1", "2.1.5"), std::invalid_argument);
  EXPECT_THROW(kv::isNewerOrSameVersion("x.1.2", "2.1.5"), std::invalid_argument);
}

TEST(ServiceAddress, HttpsOrLiteralLoopbackOnly) {
  // The trailing slash is dropped here, and the spaces around the next address are trimmed.
  EXPECT_EQ(kv::artifactServiceAddress("https://cloud.example.com/"), QUrl("https://cloud.example.com"));
  EXPECT_EQ(kv::artifactServiceAddress(" http://127.0.0.1:8470 "), QUrl("http://127.0.0.1:8470"));
  EXPECT_TRUE(kv::artifactServiceAddress("http://[::1]:80").has_value());
  // Plain http is accepted for a loopback address written as a number, so the name localhost is
  // refused. Credentials, a query and a missing scheme are refused too, even where the host would
  // do.
  for (const char* refused : {"", "http://cloud.example.com", "http://localhost:8470", "ftp://127.0.0.1",
                              "https://user:pw@cloud.example.com", "https://cloud.example.com/?a=1", "cloud"}) {
    EXPECT_FALSE(kv::artifactServiceAddress(refused).has_value()) << refused;
  }
  EXPECT_TRUE(kv::isAllowedServiceLink(QUrl("https://cdn.example.com/a.kvupdate")));
  EXPECT_FALSE(kv::isAllowedServiceLink(QUrl("http://cdn.example.com/a.kvupdate")));
}

// A refused address reads exactly like one that was not set, so code asking for it has a single
// case to handle.
TEST(ServiceAddress, RefusedPreferenceLeavesNoAddress) {
  LoadedSettings loaded({{"artifactServiceUrl", QString("http://cloud.example.com")}});
  EXPECT_FALSE(loaded.settings->artifactServiceUrl().has_value());
  LoadedSettings unset;
  EXPECT_FALSE(unset.settings->artifactServiceUrl().has_value());
}

struct ChannelCase {
  const char* release;
  std::vector<std::pair<const char*, const char*>> published;  // channel, version ("404": that status)
  std::optional<const char*> chosenChannel;                    // the link names the channel
};

TEST(GetUpdate, ChoosesOverTheAcceptedChannels) {
  // In the first case Alpha and Beta both offer 2.2.0 and Beta wins, so a tie goes to the channel
  // asked later. In the fourth the malformed 2.x.0 is skipped and Beta has nothing, which leaves
  // Release with 2.1.0. In the last, Alpha's 2.5.0 beats 2.4.0.
  const ChannelCase cases[] = {
      {"Alpha", {{"Alpha", "2.2.0"}, {"Beta", "2.2.0"}, {"Release", "2.1.9"}}, "Beta"},
      {"Beta", {{"Beta", "2.3.0"}, {"Release", "2.2.0"}}, "Beta"},
      {"Release", {{"Release", "404"}}, std::nullopt},
      {"Alpha", {{"Alpha", "2.x.0"}, {"Beta", "404"}, {"Release", "2.1.0"}}, "Release"},
      {"Alpha", {{"Alpha", "2.5.0"}, {"Release", "2.4.0"}}, "Alpha"},
  };
  for (const auto& c : cases) {
    CloudFixture f;
    for (const auto& [channel, version] : c.published) {
      if (QByteArray(version) == "404") continue;  // unknown targets answer 404
      // The link ends in the channel name, which tells the winner apart even when two channels
      // publish the same version.
      f.cloud.setArtifact(kv::kFirmwareArtifactName, channel, version, QString("https://x/") + channel);
    }
    const auto lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact(c.release, nullptr, done); });
    // A channel that answers 404 simply has no artifact; it does not count as a failed look-up.
    EXPECT_FALSE(lookup.failure.has_value());
    if (c.chosenChannel) {
      ASSERT_TRUE(lookup.artifact.has_value()) << c.release;
      EXPECT_EQ(lookup.artifact->link, QString("https://x/") + *c.chosenChannel) << c.release;
    } else {
      EXPECT_FALSE(lookup.artifact.has_value()) << c.release;
    }
    // One request for each accepted channel, so neither a 404 nor an unusable version ends the
    // search early.
    EXPECT_EQ(f.cloud.requests().size(), kv::channelsForRelease(c.release).size());
  }
}

TEST(GetUpdate, AsksTheChannelsOneAfterAnotherInOrder) {
  CloudFixture f;
  // Nothing is published, so all three channels of an Alpha release get asked and the whole order
  // can be seen.
  const auto lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact("Alpha", nullptr, done); });
  EXPECT_FALSE(lookup.artifact.has_value());
  EXPECT_EQ(f.cloud.targets(), (QList<QByteArray>{kvfake::FakeCloud::artifactTarget("korVaneOS_kvupdate", "Alpha"),
                                                  kvfake::FakeCloud::artifactTarget("korVaneOS_kvupdate", "Beta"),
                                                  kvfake::FakeCloud::artifactTarget("korVaneOS_kvupdate", "Release")}));
}

TEST(GetUpdate, UnknownChannelIsLoggedAndAskedPercentEncoded) {
  CloudFixture f;
  LogCapture log;
  f.cloud.setArtifact(kv::kAppArtifactName, "Night ly&x", "3.0.0", "https://x/app");
  f.settings().setReleaseChannel("Night ly&x");
  const auto lookup = f.wait([&](auto done) { f.service->fetchLatestAppArtifact(nullptr, done); });
  ASSERT_TRUE(lookup.artifact.has_value());
  // The space becomes %20 and the ampersand %26. Sent as it is, the ampersand would end the value
  // and begin another query parameter. An unknown channel is asked alone, without the others.
  EXPECT_EQ(f.cloud.targets(), QList<QByteArray>{"/api/v1/artifact/artifacts/App_macos?version_type=Night%20ly%26x"});
  EXPECT_EQ(log.count("Unknown release channel: Night ly&x"), 1);
}

TEST(GetUpdate, BadAnswersAreNoneButARefusedRequestFails) {
  CloudFixture f;
  f.cloud.setArtifactResponse(kv::kFirmwareArtifactName, "Release", {.status = 500});
  auto lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact("Release", nullptr, done); });
  // Neither an artifact nor a failure: the server did answer, so a status of 500 counts as nothing
  // being available.
  EXPECT_FALSE(lookup.artifact || lookup.failure);

  // Over the cap, in one piece or in many: refused with its warning.
  QByteArray huge = kvfake::FakeCloud::artifactRecord("2.1.20", "https://x", QString(300 * 1024, 'a'));
  // The notes alone are 300 * 1024 = 307200 characters, above the cap of 262144 bytes. The cap has
  // to hold both for a body sent whole and for one that arrives in pieces of 4096 bytes.
  for (const int chunk : {0, 4096}) {
    SCOPED_TRACE(chunk);
    LogCapture log;
    f.cloud.setArtifactResponse(kv::kFirmwareArtifactName, "Release", {.body = huge, .chunkBytes = chunk});
    lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact("Release", nullptr, done); });
    EXPECT_FALSE(lookup.artifact || lookup.failure);
    EXPECT_EQ(log.count("The answer of "), 1) << log.lines().join("\n").toStdString();
    EXPECT_TRUE(log.lines().join("\n").contains("is larger than 262144 bytes and was refused"));
  }

  QJsonObject stringId = record();
  // The JSON is well formed but the id has the wrong type, so the record is dropped without a
  // failure.
  stringId.insert("artifact_id", "7");
  f.cloud.setArtifactResponse(kv::kFirmwareArtifactName, "Release", {.body = QJsonDocument(stringId).toJson()});
  lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact("Release", nullptr, done); });
  EXPECT_FALSE(lookup.artifact || lookup.failure);

  // Here no answer arrives at all, and this is what sets failure. It lets a caller tell an
  // unreachable service from one that has no update.
  f.cloud.setRefuseConnections(true);
  lookup = f.wait([&](auto done) { f.service->fetchLatestFirmwareArtifact("Alpha", nullptr, done); });
  EXPECT_FALSE(lookup.artifact.has_value());
  EXPECT_TRUE(lookup.failure.has_value());
}

TEST(GetUpdate, WithoutAnAddressNothingIsAsked) {
  LoadedSettings loaded;
  QNetworkAccessManager network;
  kv::ArtifactService service(*loaded.settings, network);
  std::optional<kv::ArtifactLookup> answer;
  service.fetchLatestAppArtifact(nullptr, [&](kv::ArtifactLookup lookup) { answer = lookup; });
  // No event loop has run since the call, so the callback must already have been called before
  // fetchLatestAppArtifact returned. Callers have to be ready for an answer that early.
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->artifact || answer->failure);
}

}  // namespace
}  // namespace kv::test
