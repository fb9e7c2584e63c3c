// The owner icon: the fetcher against the fake cloud, and the top bar's view of it.
#include "cloud/cloud_fixture.h"
#include "support/deadline.h"

#include "foundation/crash_handlers.h"
#include "foundation/log_store.h"
#include "settings/owner/owner_icon.h"
#include "settings/owner/owner_icon_service.h"
#include "support/printer_test_support.h"

#include <QBuffer>
#include <QImage>

namespace kv::test {
namespace {

// Paints a 24 by 24 square in one colour, encodes it as PNG in memory and returns it as Base64
// text, the form in which the cases put icons into both the preferences and the cloud's answers.
// Two colours give two different strings, so most checks can compare text instead of pixels.
QString pngBase64(QRgb colour) {
  QImage image(24, 24, QImage::Format_ARGB32);
  image.fill(colour);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(buffer.data().toBase64());
}

// A recording printer whose reported owner a case sets directly, without a connection.
class OwnerPrinter : public RecordingPrinterModel {
 public:
  // A value becomes the hardware version of fresh device information; nullopt removes the
  // information altogether. An empty string is a value too, so it reports information with an
  // empty version. Listeners are told in either case.
  void owner(std::optional<QString> hardwareVersion) {
    if (hardwareVersion) {
      k5::DeviceInformation info;
      info.set_hardwareversion(hardwareVersion->toStdString());
      // Differs from the hardware version on purpose: a customer ID taken from this field would
      // fail the checks.
      info.set_printerid("printer-id-not-the-owner");
      setDeviceInformation(info);
    } else {
      setDeviceInformation(std::nullopt);
    }
    notifyListeners();
  }
};

// Settings loaded with the real fetcher, pointing at the fake cloud.
struct OwnerFixture {
  // The order matters. The cloud starts first because its address goes into the preferences, and
  // `before` sets the answers ahead of loadSettings, because the load itself already asks for the
  // icon.
  explicit OwnerFixture(QMap<QString, QVariant> values = {}, std::function<void(OwnerFixture&)> before = {})
      : logStore([] { return QString(); }, {}, {}) {
    EXPECT_TRUE(cloud.start());
    if (before) before(*this);
    kv::installCrashHandlers(nullptr);
    // These handlers write to this fixture's log store, where the refused connection is later
    // looked for as an "asyncCrash" message.
    handlers = std::make_unique<kv::CrashHandlers>(&logStore, nullptr, kv::ConsoleSink{});
    kv::installCrashHandlers(handlers.get());
    // Inserted after the caller's values, so the fake cloud's address replaces one a case might
    // pass.
    values.insert("artifactServiceUrl", cloud.baseUrl().toString());
    values.insert("agreedToTermsVersion", 1);
    prefs->values = values;
    kv::SettingsEnvironment env;
    env.preferences = prefs;
    env.documentsDirectory = dir.path() + "/Documents/korVane";
    env.platformLocaleName = "en_US";
    env.appVersion = "1.0.0";
    env.assetRoot = makeAssets(dir.path());
    env.fetchOwnerIcon = [this](kv::AppSettings& s) { service.request(s); };
    settings.loadSettings(env);
  }
  // Runs before the members are destroyed, so the installed pointer is gone before `handlers` is.
  ~OwnerFixture() { kv::installCrashHandlers(nullptr); }
  // Builds the view on the first call and returns the same one afterwards. A case must call this
  // before it reports an owner: the view is the only thing here that joins the printer to the
  // settings.
  kv::OwnerIcon* icon() {
    if (!view) view = std::make_unique<kv::OwnerIcon>(nullptr, kv::OwnerIconStores{&printer, &settings});
    return view.get();
  }
  // Sets what the cloud answers for one owner ID. Latin-1 loses nothing, as Base64 is plain ASCII.
  // A delay gives the case time to check the state before the answer arrives.
  void answer(const QString& id, int status, const QString& body = {}, int delayMs = 0) {
    kvfake::CloudResponse response;
    response.status = status;
    response.body = body.toLatin1();
    response.contentType = "text/plain";
    response.delayMs = delayMs;
    cloud.setOwnerIcon(id, response);
  }

  // Members are destroyed from the bottom up, so the view goes before the printer and settings it
  // points to, and the service before its network manager. Keep that order when adding members.
  kvfake::FakeCloud cloud;
  QTemporaryDir dir;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  kv::RootNavigator navigator;
  kv::LogStore logStore;
  std::unique_ptr<kv::CrashHandlers> handlers;
  QNetworkAccessManager network;
  kv::OwnerIconService service{network};
  kv::AppSettings settings;
  OwnerPrinter printer;
  std::unique_ptr<kv::OwnerIcon> view;
};

// Opaque red and opaque green as 0xAARRGGBB, the same values the pixel checks use.
const QString kIconA = pngBase64(0xFFFF0000);
const QString kIconB = pngBase64(0xFF00FF00);

// The events are drained before the request list is read, so that a request waiting in the event
// loop would still be noticed.
TEST(OwnerIcon, FirstStartWithoutIdOrPrinterAsksNothingAndShowsNothing) {
  OwnerFixture f;
  EXPECT_FALSE(f.icon()->showsImage());
  EXPECT_EQ(f.icon()->size(), QSize(0, 0));
  drainEvents();
  EXPECT_TRUE(f.cloud.requests().isEmpty());
}

TEST(OwnerIcon, AfterARestartTheCacheShowsAtOnceAndIsFetchedAgain) {
  // The 30 ms delay keeps the red icon in place long enough to be checked before the green one
  // replaces it.
  OwnerFixture f({{"customerID", QString("HW-1")}, {"customerIcon", kIconA}},
                 [](OwnerFixture& f) { f.answer("HW-1", 200, kIconB, 30); });
  EXPECT_TRUE(f.icon()->showsImage());
  EXPECT_EQ(f.icon()->size(), QSize(40, 40));
  EXPECT_EQ(f.icon()->pixmap().toImage().pixel(1, 1), 0xFFFF0000);
  QTRY_COMPARE_WITH_TIMEOUT(f.settings.ownerIcon().value_or(QString()), kIconB, 30000);
  EXPECT_EQ(f.icon()->pixmap().toImage().pixel(1, 1), 0xFF00FF00);
  EXPECT_EQ(f.prefs->values.value("customerIcon").toString(), kIconB);
  EXPECT_EQ(f.cloud.targets(), QList<QByteArray>{"/api/v1/printer/HW-1/owner_icon"});
}

// Runs four outcomes for a new owner: 200 replaces the icon, 404 removes it, and a 500 or a
// refused connection leaves the earlier one.
TEST(OwnerIcon, AnotherOwnerIsStoredAndItsAnswerDecides) {
  struct Case {
    const char* name;
    int status;  // 0: the service refuses connections
    std::optional<QString> iconAfter;
  } cases[] = {{"200", 200, kIconB}, {"404", 404, std::nullopt}, {"500", 500, kIconA}, {"refused", 0, kIconA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OwnerFixture f({{"customerID", QString("HW-1")}, {"customerIcon", kIconA}}, [&](OwnerFixture& f) {
      f.answer("HW-1", 200, kIconA);
      // Status 0 is no HTTP status, so 200 is set in its place; the refusal is switched on
      // separately below.
      f.answer("HW 2/x", c.status ? c.status : 200, kIconB, 30);
    });
    QTRY_COMPARE_WITH_TIMEOUT(f.cloud.requests().size(), 1, 30000);  // the start's own fetch
    drainEvents();
    LogCapture log;
    // Comes after the start's own fetch. Refused earlier, that fetch could fail too and upset the
    // count of one "asyncCrash" message.
    if (c.status == 0) f.cloud.setRefuseConnections(true);
    f.icon();
    f.printer.owner(QString("HW 2/x"));
    EXPECT_EQ(f.settings.customerID().value_or(QString()), "HW 2/x");
    EXPECT_EQ(f.prefs->values.value("customerID").toString(), "HW 2/x");
    // Until the answer, the previous owner's icon stays.
    EXPECT_TRUE(f.icon()->showsImage());
    // Each outcome needs its own sign that the answer has arrived. 200 and 404 change the icon,
    // but a 500 or a refusal leaves it alone, so those two wait for a log entry.
    if (c.status == 200 || c.status == 404) {
      QTRY_VERIFY_WITH_TIMEOUT(f.settings.ownerIcon() != std::optional<QString>(kIconA), 30000);
    } else if (c.status == 0) {
      QTRY_COMPARE_WITH_TIMEOUT(messagesOf(f.logStore, "asyncCrash").size(), qsizetype(1), 30000);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(log.count("Owner icon answer with status 500"), 1, 30000);
    }
    // A failed request or an unexpected status keeps the cache as it was.
    EXPECT_EQ(f.settings.ownerIcon(), c.iconAfter);
    // After a 404 the key itself must be gone, not just hold an empty text.
    EXPECT_EQ(f.prefs->values.contains("customerIcon"), c.iconAfter.has_value());
    if (c.iconAfter) {
      EXPECT_EQ(f.prefs->values.value("customerIcon").toString(), *c.iconAfter);
    }
    EXPECT_EQ(f.icon()->showsImage(), c.iconAfter.has_value());
    if (c.status != 0) {
      // The ID must stay one path segment: in "HW 2/x" the space becomes %20 and the slash %2F.
      EXPECT_EQ(f.cloud.targets().last(), "/api/v1/printer/HW%202%2Fx/owner_icon");
    }
    EXPECT_EQ(messagesOf(f.logStore, "asyncCrash").size(), c.status == 0 ? 1 : 0);
  }
}

// AppSettings::fetchOwnerIcon is the one fetch: the load runs it once, and each call asks the
// cloud again for the stored owner's icon and applies the answer.
TEST(OwnerIcon, FetchOwnerIconAsksForTheStoredOwnersIconEachTime) {
  // No icon is stored here, so the first one can only come from the load's fetch.
  OwnerFixture f({{"customerID", QString("HW-1")}}, [](OwnerFixture& f) { f.answer("HW-1", 200, kIconA); });
  QTRY_COMPARE_WITH_TIMEOUT(f.settings.ownerIcon().value_or(QString()), kIconA, kConditionDeadlineMs);
  EXPECT_EQ(f.cloud.requests().size(), 1);  // the load's own
  f.answer("HW-1", 200, kIconB);
  f.settings.fetchOwnerIcon();
  QTRY_COMPARE_WITH_TIMEOUT(f.settings.ownerIcon().value_or(QString()), kIconB, kConditionDeadlineMs);
  f.answer("HW-1", 404);
  f.settings.fetchOwnerIcon();
  QTRY_VERIFY_WITH_TIMEOUT(!f.settings.ownerIcon().has_value(), kConditionDeadlineMs);
  EXPECT_FALSE(f.prefs->values.contains("customerIcon"));
  EXPECT_EQ(f.cloud.targets(), (QList<QByteArray>{"/api/v1/printer/HW-1/owner_icon", "/api/v1/printer/HW-1/owner_icon",
                                                  "/api/v1/printer/HW-1/owner_icon"}));
  // One request from the load and two from the explicit calls.
  EXPECT_EQ(f.service.requestsStarted(), 3);
}

// Neither an empty hardware version nor lost device information may replace the stored owner or
// take its icon away.
TEST(OwnerIcon, AnEmptyHardwareVersionIsNoOwnerAndDisconnectingKeepsTheIcon) {
  OwnerFixture f({{"customerID", QString("HW-1")}, {"customerIcon", kIconA}},
                 [](OwnerFixture& f) { f.answer("HW-1", 200, kIconA); });
  f.icon();
  f.printer.owner(QString(""));
  EXPECT_EQ(f.settings.customerID().value_or(QString()), "HW-1");
  EXPECT_TRUE(f.icon()->showsImage());
  f.printer.owner(QString("HW-1"));
  f.printer.owner(std::nullopt);
  EXPECT_TRUE(f.icon()->showsImage());
  EXPECT_EQ(f.settings.customerID().value_or(QString()), "HW-1");
}

TEST(OwnerIcon, ALateAnswerForAnEarlierOwnerIsDropped) {
  OwnerFixture f;
  // HW-2 answers 150 ms late, which leaves time to change to HW-3 in between.
  f.answer("HW-2", 200, kIconB, 150);
  f.answer("HW-3", 404);
  f.icon();
  LogCapture log;
  f.printer.owner(QString("HW-2"));
  // The first request must have reached the cloud before the owner changes, or there would be no
  // late answer to drop.
  QTRY_COMPARE_WITH_TIMEOUT(f.cloud.requests().size(), 1, 30000);
  f.printer.owner(QString("HW-3"));
  QTRY_COMPARE_WITH_TIMEOUT(f.cloud.requests().size(), 2, 30000);
  // Waiting for this message makes the checks below run after the late answer, not before it.
  QTRY_COMPARE_WITH_TIMEOUT(log.count("Dropping the icon answer for an earlier owner"), 1, 30000);
  EXPECT_FALSE(f.settings.ownerIcon().has_value());
  EXPECT_FALSE(f.icon()->showsImage());
}

TEST(OwnerIcon, ABodyThatIsNoBase64ImageChangesNothing) {
  // The first text has characters outside the Base64 alphabet; the second decodes well, but to
  // plain text instead of an image.
  for (const QString& bad : {QString("not base64 !!"), QString::fromLatin1(QByteArray("plain text").toBase64())}) {
    OwnerFixture f({{"customerID", QString("HW-1")}, {"customerIcon", kIconA}},
                   [&](OwnerFixture& f) { f.answer("HW-1", 200, bad); });
    LogCapture log;
    QTRY_COMPARE_WITH_TIMEOUT(log.count("The owner icon answer is no Base64 image"), 1, 30000);
    EXPECT_EQ(f.settings.ownerIcon().value_or(QString()), kIconA);
    EXPECT_TRUE(f.icon()->showsImage());
  }
  EXPECT_TRUE(kv::isBase64Image(kIconA));
  EXPECT_FALSE(kv::isBase64Image(""));
}

TEST(OwnerIcon, NoServiceAddressNoRequest) {
  QTemporaryDir dir;
  // An owner is stored but no service address is given, so the request must end before it is
  // counted as started.
  LoadedSettings loaded({{"customerID", QString("HW-1")}});
  QNetworkAccessManager network;
  kv::OwnerIconService service(network);
  service.request(*loaded.settings);
  EXPECT_EQ(service.requestsStarted(), 0);
}

}  // namespace
}  // namespace kv::test
