// Versions and the firmware poll.
#include "shell/printer_model_choice.h"
#include "support/link_fixture.h"

#include "printer/firmware_version.h"

#include <QTest>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

// Number parts compare as numbers, so 2.1.3 is below 2.1.21 although plain text order says the
// opposite. A pre-release sorts below its release, and a numeric identifier below one with
// letters.
TEST(FirmwareVersion, ParsesAndOrdersBySemanticPrecedence) {
  struct Case {
    const char* lower;
    const char* higher;
  } ordered[] = {{"2.1.3", "2.1.21"},
                 {"2.1", "2.1.1"},
                 {"2", "2.0.1"},
                 {"2.1.21-rc.1", "2.1.21"},
                 {"1.0.0-alpha", "1.0.0-alpha.1"},
                 {"1.0.0-alpha.1", "1.0.0-beta"},
                 {"1.0.0-2", "1.0.0-10"},
                 {"1.0.0-9", "1.0.0-a"},
                 {"2.9.9", "10.0.0"}};
  for (const auto& c : ordered) {
    const auto a = kv::FirmwareVersion::parse(c.lower);
    const auto b = kv::FirmwareVersion::parse(c.higher);
    // Both must parse before they are dereferenced for the comparison.
    ASSERT_TRUE(a && b) << c.lower << " " << c.higher;
    EXPECT_LT(*a, *b) << c.lower << " " << c.higher;
  }
  // Build metadata after the plus sign does not take part in comparison, and a missing part counts
  // as zero.
  EXPECT_EQ(*kv::FirmwareVersion::parse("2.1.21+build.7"), *kv::FirmwareVersion::parse("2.1.21"));
  EXPECT_EQ(*kv::FirmwareVersion::parse("2.1"), *kv::FirmwareVersion::parse("2.1.0"));
  for (const char* bad : {"", "demo", "v2.1.4", "2.1.3.4", "2..1", "2.1.x", "01.2.3", "1.2.3-", "1.2.3+", "-1.2.3",
                          "99999999999999999999.0.0"}) {
    // Bad text gives an empty result, not an exception or a zero version. That includes leading
    // zeros, empty suffixes and a number too large to store.
    EXPECT_FALSE(kv::FirmwareVersion::parse(bad).has_value()) << bad;
  }
}

TEST(FirmwareVersion, CompareFirmwareAndTheReportedText) {
  EXPECT_EQ(kv::PrinterModel::compareFirmware("2.1.22", "2.1.21"), 1);
  EXPECT_EQ(kv::PrinterModel::compareFirmware("2.1", "2.1.0"), 0);
  EXPECT_EQ(kv::PrinterModel::compareFirmware("2.1.3", "2.1.21"), -1);
  // Text that cannot be parsed has no order, so the result is empty; callers must not read it as
  // equal, which is 0.
  EXPECT_EQ(kv::PrinterModel::compareFirmware("demo", "2.1.21"), std::nullopt);
  kv::DisconnectedPrinterModel model;
  EXPECT_EQ(model.firmwareVersion(), std::nullopt);
}

// Plays back answers in order and records the questions and offers. Once the script runs out it
// keeps answering that there is no artifact, so a poll can go on asking.
class ScriptedSource : public kv::FirmwareArtifactSource {
 public:
  void fetchLatestFirmwareArtifact(const QString& channel, Done done) override {
    channels << channel;
    std::optional<kv::UpdateArtifact> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    // Called before fetchLatestFirmwareArtifact() returns, so tests that call pollFirmwareUpdate()
    // can check the outcome on the next line.
    done({answer, std::nullopt});
  }
  void offerFirmwareUpdate(const kv::UpdateArtifact& artifact) override { offers.push_back(artifact); }
  std::vector<std::optional<kv::UpdateArtifact>> answers;
  std::vector<kv::UpdateArtifact> offers;
  QStringList channels;
};

class Poll : public LinkFixture {};

TEST_F(Poll, AsksUntilItFindsAnArtifactThenStops) {
  // Declared before the model and so destroyed after it; the model reaches it through a pointer
  // for as long as it polls.
  ScriptedSource source;
  const kv::UpdateArtifact artifact{"- fixes", "2.1.22", "https://example.invalid/fw"};
  // Two empty answers and then a hit, which makes three questions in all, each for the channel set
  // in the settings.
  source.answers = {std::nullopt, std::nullopt, artifact};
  std::vector<kv::UpdateArtifact> offered;
  env.settings.setReleaseChannel("Beta");
  auto model = makeModel([&](auto& options) {
    options.startFirmwarePoll = true;
    options.timing.firmwarePollInterval = 5ms;
    options.services.firmwareArtifacts = [&] { return &source; };
    options.services.openPrinterUpdateDialog = [&](const kv::UpdateArtifact& found) { offered.push_back(found); };
  });
  QSignalSpy changed(model.get(), &kv::PrinterModel::changed);
  // The 30 seconds are only an upper bound for a slow machine; the wait ends as soon as the
  // artifact is there.
  QTRY_VERIFY_WITH_TIMEOUT(model->firmwareUpdateArtifact().has_value(), 30000);
  EXPECT_EQ(*model->firmwareUpdateArtifact(), artifact);
  EXPECT_EQ(source.channels, (QStringList{"Beta", "Beta", "Beta"}));
  // The two empty answers do not notify; only the found artifact does.
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(log.count("Got update: 2.1.22"), 1);
  // Six poll intervals in which no further question may be asked: the poll ended.
  QTest::qWait(30);
  EXPECT_EQ(source.channels.size(), 3);
}

TEST_F(Poll, DismissedVersionIsStoredButNotOffered) {
  ScriptedSource source;
  source.answers = {kv::UpdateArtifact{"", "2.1.22", "x"}};
  env.settings.setIgnoredPrinterUpdateVersion("2.1.22");
  int offered = 0;
  auto model = makeModel([&](auto& options) {
    options.services.firmwareArtifacts = [&] { return &source; };
    options.services.openPrinterUpdateDialog = [&](const kv::UpdateArtifact&) { ++offered; };
  });
  model->pollFirmwareUpdate();
  // Dismissing a version suppresses the offer, both through the hook and through the source, but
  // the model still knows the artifact.
  EXPECT_TRUE(model->firmwareUpdateArtifact().has_value());
  EXPECT_EQ(offered, 0);
  EXPECT_TRUE(source.offers.empty());
}

TEST_F(Poll, WithoutADialogHookTheSourceOffersTheUpdate) {
  ScriptedSource source;
  source.answers = {kv::UpdateArtifact{"", "2.1.22+4", "x"}};
  auto model = makeModel([&](auto& options) { options.services.firmwareArtifacts = [&] { return &source; }; });
  model->pollFirmwareUpdate();
  ASSERT_EQ(source.offers.size(), 1u);
  // The version is passed on as received, build suffix included.
  EXPECT_EQ(source.offers[0].version, "2.1.22+4");
}

TEST(CreatePrinterModel, RealPrinterIsTheNetworkModelAndDoesNotConnectAtOnce) {
  auto model = kv::createPrinterModel(false);
  auto* network = dynamic_cast<kv::NetworkPrinterModel*>(model.get());
  ASSERT_NE(network, nullptr);
  // Generation 0 together with the unconnected state shows that creating the model starts no
  // connection attempt.
  EXPECT_EQ(network->generation(), 0u);
  EXPECT_FALSE(model->connected());
  EXPECT_EQ(model->printUpdate().printstate(), k5::printjob::NONE);
  EXPECT_EQ(model->newestKnownFirmware(), "2.1.21");
}

TEST_F(Poll, RestartingReplacesTheWaitingLoop) {
  ScriptedSource source;
  auto model = makeModel([&](auto& options) {
    options.timing.firmwarePollInterval = 100ms;
    options.services.firmwareArtifacts = [&] { return &source; };
  });
  // Each call asks at once and then waits for the next interval, so three calls give three
  // questions before any time has passed.
  model->pollFirmwareUpdate();
  model->pollFirmwareUpdate();
  model->pollFirmwareUpdate();
  EXPECT_EQ(source.channels.size(), 3);
  // The fourth question can only come from a waiting loop after its 100 ms. Had the earlier loops
  // survived, their questions would fall due at nearly the same moment.
  QTRY_VERIFY_WITH_TIMEOUT(source.channels.size() >= 4, 30000);
  EXPECT_EQ(source.channels.size(), 4);  // one loop waits, not three
}

}  // namespace
}  // namespace kv::test
