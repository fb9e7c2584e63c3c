// The printer model's firmware check through the artifact service, against the fake cloud.
#include "cloud/cloud_fixture.h"

#include "foundation/crash_handlers.h"
#include "support/link_fixture.h"

using namespace std::chrono_literals;

namespace kv::test {
namespace {

// Runs the printer model's repeating firmware check at a 20 ms interval against a fake cloud.
// pollingModel() gives the model the cloud's settings and an artifact source; a found artifact is
// kept in the model, and unless its version is the skipped one it also reaches the source's
// callback, which collects it in offers. A check that fails by exception ends up in the log store
// through the installed crash handlers.
class FirmwarePoll : public LinkFixture {
 protected:
  FirmwarePoll() : handlers(&env.logStore, &env.navigator, {}) { kv::installCrashHandlers(&handlers); }
  // The handlers are installed by pointer, so they are taken out before the member they point to
  // is destroyed.
  ~FirmwarePoll() override { kv::installCrashHandlers(nullptr); }

  std::unique_ptr<kv::NetworkPrinterModel> pollingModel() {
    // These callbacks return pointers into the fixture, so the model may not outlive it. The tests
    // keep the model in a local variable, which goes first.
    return makeModel([this](auto& options) {
      options.timing.firmwarePollInterval = 20ms;
      options.services.appSettings = [this] { return &cloud.settings(); };
      options.services.firmwareArtifacts = [this] { return &source; };
    });
  }

  CloudFixture cloud;
  std::vector<kv::UpdateArtifact> offers;
  // Binds to the service inside cloud and adds to offers, so it has to be declared after both.
  kv::ServiceFirmwareSource source{*cloud.service, [this](const kv::UpdateArtifact& a) { offers.push_back(a); }};
  kv::CrashHandlers handlers;
};

TEST_F(FirmwarePoll, ANewerFirmwareIsOfferedOnceAndTheCheckEnds) {
  cloud.cloud.setArtifact(kv::kFirmwareArtifactName, "Release", "2.1.20", "https://x/fw", "- faster");
  auto model = pollingModel();
  model->pollFirmwareUpdate();
  QTRY_VERIFY_WITH_TIMEOUT(model->firmwareUpdateArtifact().has_value(), 30000);
  EXPECT_EQ(model->firmwareUpdateArtifact()->version, "2.1.20");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].changeLog, "- faster");
  EXPECT_EQ(log.count("Got update: 2.1.20"), 1);
  EXPECT_EQ(cloud.cloud.requests().size(), 1);
}

// The offered 2.1.20+7 still counts as the skipped 2.1.20: the build suffix makes no difference.
// The model keeps the artifact, and only the callback is left out.
TEST_F(FirmwarePoll, TheSkippedVersionIsStoredButNotOffered) {
  cloud.cloud.setArtifact(kv::kFirmwareArtifactName, "Release", "2.1.20+7", "https://x/fw");
  cloud.settings().setIgnoredPrinterUpdateVersion("2.1.20");
  auto model = pollingModel();
  model->pollFirmwareUpdate();
  QTRY_VERIFY_WITH_TIMEOUT(model->firmwareUpdateArtifact().has_value(), 30000);
  EXPECT_TRUE(offers.empty());
}

// A stored text that is no version must not silence offers. It is logged once and the artifact is
// offered as usual.
TEST_F(FirmwarePoll, AnUnreadableSkippedVersionSkipsNothing) {
  cloud.cloud.setArtifact(kv::kFirmwareArtifactName, "Release", "2.1.20", "https://x/fw");
  cloud.settings().setIgnoredPrinterUpdateVersion("two");
  auto model = pollingModel();
  model->pollFirmwareUpdate();
  QTRY_COMPARE_WITH_TIMEOUT(offers.size(), 1u, 30000);
  EXPECT_EQ(log.count("Unreadable ignorePrinterUpdateVersion: two"), 1);
}

TEST_F(FirmwarePoll, NoneAsksAgainAfterTheIntervalWithOneLoop) {
  auto model = pollingModel();
  model->pollFirmwareUpdate();
  model->pollFirmwareUpdate();  // replaces the first run
  // Nothing is on offer yet, so four requests show that an empty answer leads to another check.
  QTRY_VERIFY_WITH_TIMEOUT(cloud.cloud.requests().size() >= 4, 30000);
  cloud.cloud.setArtifact(kv::kFirmwareArtifactName, "Release", "2.1.21", "https://x/fw");
  QTRY_VERIFY_WITH_TIMEOUT(model->firmwareUpdateArtifact().has_value(), 30000);
  const auto asked = cloud.cloud.requests().size();
  // Four poll intervals in which no request may follow: the check ended after the artifact, no
  // second loop runs.
  QTest::qWait(80);
  EXPECT_EQ(cloud.cloud.requests().size(), asked);
  EXPECT_EQ(offers.size(), 1u);
}

TEST_F(FirmwarePoll, ARefusedConnectionEndsTheRunWithAnAsyncCrash) {
  cloud.cloud.setRefuseConnections(true);
  auto model = pollingModel();
  model->pollFirmwareUpdate();
  QTRY_COMPARE_WITH_TIMEOUT(messagesOf(env.logStore, "asyncCrash").size(), 1, 30000);
  EXPECT_TRUE(messagesOf(env.logStore, "asyncCrash")[0].contains("Firmware update check failed"));
  // Connections are accepted again, so that a further check would show up as a request. While they
  // are refused, the cloud records none, and the count below would prove nothing.
  cloud.cloud.setRefuseConnections(false);
  // Four poll intervals in which the ended run may ask nothing more.
  QTest::qWait(80);
  EXPECT_TRUE(cloud.cloud.requests().isEmpty());
  EXPECT_FALSE(model->firmwareUpdateArtifact().has_value());
}

}  // namespace
}  // namespace kv::test
