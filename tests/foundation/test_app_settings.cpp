#include "support/fakes.h"
#include "support/deadline.h"

#include "foundation/app_exit.h"
#include "foundation/app_settings.h"
#include "l10n/app_localizations_scope.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "settings/about/documents.h"
#include "settings/about/terms_agreement_dialog.h"
#include "foundation/version.h"
#include "foundation/widgets/document_dialog.h"
#include "shell/startup.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <QSignalSpy>
#include <QTest>

namespace kv::test {
namespace {

// Holds what one simulated installation needs. Members initialise in declaration order and several
// initialisers use dir.path(), so dir has to stay first. The dialog lambdas capture this, so a
// copied or moved fixture would still record into the old object.
struct SettingsFixture {
  QTemporaryDir dir;
  QString assets = kv::test::makeAssets(dir.path());
  QString documents = dir.path() + "/Documents/korVane";
  // Shared with the environment, so a test can inspect what the settings wrote, and a second
  // load() on the same fixture reads what the first one left.
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  kv::RootNavigator navigator;
  QStringList dialogs;  // the dialog steps in the order they ran
  QString appVersion = "1.2.3+45";
  kv::FirstStartDialogs dialogSteps{[this](AppSettings&, QWidget*) -> QDialog* {
                                      dialogs << "terms";
                                      return nullptr;
                                    },
                                    [this](AppSettings&, QWidget*) -> QDialog* {
                                      dialogs << "changelog";
                                      return nullptr;
                                    }};
  std::function<void(AppSettings&)> fetchOwnerIcon;  // empty: nothing is fetched

  // Builds a new environment per call from the fixture's current members, so a test can change
  // appVersion or a path beforehand, or alter the returned copy to provoke a failure.
  kv::SettingsEnvironment environment() {
    kv::SettingsEnvironment env;
    env.preferences = prefs;
    env.documentsDirectory = documents;
    env.platformLocaleName = "de_AT";
    env.appVersion = appVersion;
    env.assetRoot = assets;
    return env;
  }

  // The load as start-up runs it: with the first-start dialogs and the owner icon's request.
  void start(AppSettings& settings, kv::SettingsEnvironment env) {
    // The dialogs and the fetch hook go in before loadSettings because the load itself uses them.
    // env is a by-value copy, so the caller's environment keeps its own hooks. Any fetchOwnerIcon
    // already in env is replaced by the fixture's.
    kv::bindFirstStartDialogs(env, navigator, dialogSteps);
    env.fetchOwnerIcon = fetchOwnerIcon;
    settings.loadSettings(env);
  }

  // Returns a settings object that has finished its load. A StartupError passes straight through
  // to the test.
  std::unique_ptr<AppSettings> load() {
    auto settings = std::make_unique<AppSettings>();
    start(*settings, environment());
    return settings;
  }

  // Gives the navigator a context and lets the scheduled dialog steps run.
  void runDialogSteps(int expected) {
    // expected is a lower bound: with 2 the wait ends once two steps have run, with 0 it ends at
    // once. The quiet period after it lets a surplus step arrive, so the caller's comparison of
    // the whole list catches it. The context is cleared last because root is a local and would
    // leave the navigator with a dangling pointer.
    QWidget root;
    navigator.setContext(&root);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.size() >= expected; }, 30000));
    QTest::qWait(150);  // over two turn polls in which nothing more may arrive
    navigator.setContext(nullptr);
  }
};

}  // namespace

TEST(AppSettingsLoad, EmptyStoreGivesTheDefaultsAndInstallsTheProfiles) {
  SettingsFixture f;
  // Built by hand instead of through load(), because the spy has to be connected before the load
  // emits its signal.
  auto settings = std::make_unique<AppSettings>();
  QSignalSpy changed(settings.get(), &AppSettings::changed);
  f.start(*settings, f.environment());
  // The load fills many values and writes three paths back, yet listeners hear of it once.
  EXPECT_EQ(changed.count(), 1);

  EXPECT_EQ(settings->appVersion(), "1.2.3+45");
  EXPECT_EQ(settings->themeMode(), ThemeMode::system);
  EXPECT_FALSE(settings->locale().has_value());
  EXPECT_EQ(settings->formatLocale(), "de_AT");
  EXPECT_EQ(settings->unit(), Unit::mm);
  EXPECT_EQ(settings->printerUrl(), "10.23.42.1");
  EXPECT_TRUE(settings->usePrinterMock());
  EXPECT_FALSE(settings->offlineMode());
  EXPECT_EQ(settings->releaseChannel(), "Release");
  EXPECT_EQ(settings->resolution(), (kv::Resolution{600, 720}));
  // An assertion that ends the test, since the loop below would pass without checking anything if
  // the map were empty.
  ASSERT_EQ(settings->intensities().size(), 5u);
  for (const auto& [channel, value] : settings->intensities()) EXPECT_EQ(value, 100);
  EXPECT_TRUE(settings->applyICCProfiles());
  EXPECT_FALSE(settings->use3dControl());
  EXPECT_EQ(settings->processAction(), ProcessAction::save);
  EXPECT_FALSE(settings->servixMode());
  EXPECT_FALSE(settings->wallDistance().has_value());
  EXPECT_FALSE(settings->customerID().has_value());
  EXPECT_FALSE(settings->ownerIcon().has_value());
  EXPECT_FALSE(settings->tutorialCompletedVersion().has_value());
  EXPECT_FALSE(settings->agreedToTermsVersion().has_value());
  EXPECT_EQ(settings->ignoredPrinterUpdateVersion(), "0.0.0");
  EXPECT_EQ(settings->effectiveUnit(), Unit::mm);
  EXPECT_EQ(settings->effectiveThemeMode(), ThemeMode::system);

  // Four profiles are installed but three kinds have a default path. K5_alternative.icc is copied
  // as well, without being selected for any kind.
  EXPECT_EQ(kv::test::readFile(f.documents + "/rgb/sRGB.icc"), "rgb-profile");
  EXPECT_EQ(kv::test::readFile(f.documents + "/cmyk/coated_FOGRA39.icc"), "cmyk-profile");
  EXPECT_EQ(kv::test::readFile(f.documents + "/output/K5_600x720_Bi_V1.icc"), "output-profile");
  EXPECT_EQ(kv::test::readFile(f.documents + "/output/K5_alternative.icc"), "alternative-profile");
  EXPECT_EQ(settings->iccProfilePath(ICCProfileKind::rgb), f.documents + "/rgb/sRGB.icc");
  EXPECT_EQ(settings->iccProfilePath(ICCProfileKind::cmyk), f.documents + "/cmyk/coated_FOGRA39.icc");
  EXPECT_EQ(settings->iccProfilePath(ICCProfileKind::output), f.documents + "/output/K5_600x720_Bi_V1.icc");
  // Only the three default paths are written back.
  EXPECT_EQ(f.prefs->writes, (QStringList{"iccProfilePath.0", "iccProfilePath.1", "iccProfilePath.2"}));
  EXPECT_EQ(f.prefs->values["iccProfilePath.1"].toString(), f.documents + "/cmyk/coated_FOGRA39.icc");

  // The terms step first, then the changelog, once the root navigator has a context.
  f.runDialogSteps(2);
  EXPECT_EQ(f.dialogs, (QStringList{"terms", "changelog"}));
  EXPECT_EQ(f.prefs->values["shownChangelogVersion"].toString(), "1.2.3+45");
}

TEST(AppSettingsLoad, FilledStoreIsReadWithItsTypes) {
  SettingsFixture f;
  const QString ownRgb = f.dir.path() + "/mine.icc";
  kv::test::writeFile(ownRgb, "own");
  // A reference to the live map, so these entries are in the store before start() reads it.
  // Enumerations are stored as their index: theme 2 comes back as dark, unit 3 as deimalInch.
  auto& v = f.prefs->values;
  v["customerID"] = QString("owner-7");
  v["customerIcon"] = QString("<svg/>");
  v["servixMode"] = true;
  v["tutorialCompletedVersion"] = QString("1.0.0");
  v["agreedToTermsVersion"] = 1;
  v["ignorePrinterUpdateVersion"] = QString("2.1.9");
  v["theme"] = 2;
  v["locale"] = QString("fr");
  v["releaseChannel"] = QString("Beta");
  v["unit"] = 3;
  v["iccProfilePath.0"] = ownRgb;
  v["iccProfilePath.2"] = f.dir.path() + "/deleted.icc";  // no longer exists
  v["hdpi"] = 1200;
  v["vdpi"] = 360;
  // Channels 1 to 3 have no key and must come back as 100. Channel 4 is stored as 0, which has to
  // survive as a real value and not be mistaken for a missing one.
  v["intensity.0"] = 90;
  v["intensity.4"] = 0;
  v["applyICCProfiles"] = false;
  v["printerUrl"] = QString("127.0.1.20");
  v["use3dControl"] = true;
  v["processAction"] = 2;
  v["usePrinterMock"] = false;
  v["offlineMode"] = true;
  v["wallDistance"] = qint64(-12000);
  // Differs from the app's 1.2.3+45 in the build number alone. Versions are compared by their
  // first three numbers, so this counts as the same version and no changelog is due.
  v["shownChangelogVersion"] = QString("1.2.3+40");
  bool fetched = false;
  f.fetchOwnerIcon = [&](AppSettings&) { fetched = true; };
  AppSettings settings;
  f.start(settings, f.environment());

  // The request goes out although an icon is already stored: the stored icon is available at once,
  // and a known customer still leads to a fetch.
  EXPECT_TRUE(fetched);
  EXPECT_EQ(settings.customerID(), "owner-7");
  EXPECT_EQ(settings.ownerIcon(), "<svg/>");
  EXPECT_TRUE(settings.servixMode());
  EXPECT_EQ(settings.tutorialCompletedVersion(), "1.0.0");
  EXPECT_EQ(settings.agreedToTermsVersion(), 1);
  EXPECT_EQ(settings.ignoredPrinterUpdateVersion(), "2.1.9");
  EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
  EXPECT_EQ(settings.formatLocale(), "fr");
  EXPECT_EQ(settings.releaseChannel(), "Beta");
  EXPECT_EQ(settings.unit(), Unit::deimalInch);
  EXPECT_EQ(settings.resolution(), (kv::Resolution{1200, 360}));
  EXPECT_EQ(settings.intensities().at(Channel::cyan), 90);
  EXPECT_EQ(settings.intensities().at(Channel::magenta), 100);
  EXPECT_EQ(settings.intensities().at(Channel::fifth), 0);
  EXPECT_FALSE(settings.applyICCProfiles());
  EXPECT_EQ(settings.printerUrl(), "127.0.1.20");
  EXPECT_TRUE(settings.use3dControl());
  EXPECT_EQ(settings.processAction(), ProcessAction::saveAndUpload);
  EXPECT_FALSE(settings.usePrinterMock());
  EXPECT_TRUE(settings.offlineMode());
  EXPECT_EQ(settings.wallDistance(), -12000);

  // A kept path, a missing key and a deleted file: the last two get the default, written back.
  EXPECT_EQ(settings.iccProfilePath(ICCProfileKind::rgb), ownRgb);
  EXPECT_EQ(settings.iccProfilePath(ICCProfileKind::cmyk), f.documents + "/cmyk/coated_FOGRA39.icc");
  EXPECT_EQ(settings.iccProfilePath(ICCProfileKind::output), f.documents + "/output/K5_600x720_Bi_V1.icc");
  EXPECT_EQ(f.prefs->writes, (QStringList{"iccProfilePath.1", "iccProfilePath.2"}));

  // Same version, terms agreed: neither dialog.
  f.runDialogSteps(0);
  EXPECT_TRUE(f.dialogs.isEmpty());
}

TEST(AppSettingsLoad, AStoredTermsVersionBelowOneShowsTheTermsAgain) {
  SettingsFixture f;
  f.prefs->values["agreedToTermsVersion"] = 0;
  // Storing the current version rules the changelog out, so the terms are the one step that can
  // appear.
  f.prefs->values["shownChangelogVersion"] = f.appVersion;
  auto settings = f.load();
  f.runDialogSteps(1);
  EXPECT_EQ(f.dialogs, QStringList{"terms"});  // the same version shows no changelog
}

TEST(AppSettingsLoad, ANewerVersionShowsTheChangelogOnce) {
  SettingsFixture f;
  f.prefs->values["agreedToTermsVersion"] = 1;
  // 1.2.2 is older than 1.2.3, so the changelog is due. The agreed terms version of 1 keeps the
  // terms out of the list.
  f.prefs->values["shownChangelogVersion"] = QString("1.2.2");
  auto first = f.load();
  f.runDialogSteps(1);
  EXPECT_EQ(f.dialogs, QStringList{"changelog"});
  EXPECT_EQ(f.prefs->values["shownChangelogVersion"].toString(), "1.2.3+45");
  f.dialogs.clear();
  // Reads the same store, where shownChangelogVersion is now 1.2.3+45, as after a restart without
  // an update.
  auto second = f.load();
  f.runDialogSteps(0);
  EXPECT_TRUE(f.dialogs.isEmpty());
}

TEST(AppSettingsLoad, OutOfRangeIndicesAndWrongTypesFallBackToDefaults) {
  SettingsFixture f;
  auto& v = f.prefs->values;
  // The three indices lie outside their enumerations: 7 is too high for the theme, -1 is below the
  // first unit, and 3 is just past saveAndUpload, which is 2. None is clamped to the nearest valid
  // value.
  v["theme"] = 7;
  v["unit"] = -1;
  v["processAction"] = 3;
  v["hdpi"] = QString("1200");
  v["usePrinterMock"] = QString("false");
  v["printerUrl"] = 5;
  auto settings = f.load();
  EXPECT_EQ(settings->themeMode(), ThemeMode::system);
  EXPECT_EQ(settings->unit(), Unit::mm);
  EXPECT_EQ(settings->processAction(), ProcessAction::save);
  // QVariant would convert the text "1200" to 1200 and "false" to false. Getting 600 and true
  // shows that the load checks the stored type instead of converting.
  EXPECT_EQ(settings->hdpi(), 600);
  EXPECT_TRUE(settings->usePrinterMock());
  // An address of the wrong type is refused, never swapped for the default one.
  EXPECT_EQ(settings->printerUrl(), "5");
  EXPECT_EQ(settings->printerAddress(), std::nullopt);
  // The refused value stays in the store as it was, because the load does not write a replacement.
  EXPECT_FALSE(f.prefs->writes.contains("printerUrl"));
}

// The three blocks break one precondition at a time: the store, the source assets and the target
// directory. A fresh fixture in each keeps files and preferences of one failure out of the next.
TEST(AppSettingsLoad, FailuresStopTheLoad) {
  {
    SettingsFixture f;
    auto env = f.environment();
    env.preferences = nullptr;
    AppSettings settings;
    EXPECT_THROW(f.start(settings, env), kv::StartupError);
  }
  {
    SettingsFixture f;
    auto env = f.environment();
    env.assetRoot = f.dir.path() + "/no-assets";
    AppSettings settings;
    // Written as try and catch instead of EXPECT_THROW because the message matters too: it has to
    // contain the relative path of the asset that could not be found.
    try {
      f.start(settings, env);
      FAIL() << "a missing profile asset must fail the load";
    } catch (const kv::StartupError& e) {
      EXPECT_NE(std::string(e.what()).find("assets/iccs/rgb/sRGB.icc"), std::string::npos) << e.what();
    }
  }
  {
    SettingsFixture f;
    // An ordinary file sits where a parent directory is needed, so korVane cannot be created
    // beneath it and the install fails.
    kv::test::writeFile(f.dir.path() + "/blocker", "x");
    auto env = f.environment();
    env.documentsDirectory = f.dir.path() + "/blocker/korVane";
    AppSettings settings;
    EXPECT_THROW(f.start(settings, env), kv::StartupError);
  }
}

TEST(AppSettingsLoad, InstalledProfilesAreNotOverwritten) {
  SettingsFixture f;
  kv::test::writeFile(f.documents + "/rgb/sRGB.icc", "edited by the user");
  // The returned settings are discarded at once, as the files on disk are what this test looks at.
  // Existence is decided file by file: the edited sRGB.icc is kept while the absent profiles next
  // to it are still installed.
  f.load();
  EXPECT_EQ(kv::test::readFile(f.documents + "/rgb/sRGB.icc"), "edited by the user");
  EXPECT_EQ(kv::test::readFile(f.documents + "/output/K5_alternative.icc"), "alternative-profile");
}

// The load's steps in their order: the start line, the terms and the changelog scheduled, the
// owner icon's request, then the profiles installed. A failing install fails the load after the
// start line and the steps before it.
TEST(AppSettingsLoad, RunsItsStepsInOrderAndAFailingInstallComesAfterTheStartLine) {
  for (const bool assetsMissing : {false, true}) {
    SCOPED_TRACE(assetsMissing ? "assets missing" : "first start");
    SettingsFixture f;
    f.prefs->values["customerID"] = QString("owner-5");
    QStringList order;
    // Evaluated when a step calls it, so each entry in order records whether the first profile
    // existed at that very moment.
    const auto profiles = [&] {
      return QFileInfo::exists(f.documents + "/rgb/sRGB.icc") ? QStringLiteral("installed")
                                                              : QStringLiteral("not installed");
    };
    // The logger is process-wide and the listener captures locals of this iteration, so it has to
    // be removed before they go out of scope. Filtering by logger name keeps unrelated messages
    // out of the order.
    const int listener = kv::RootLogger::instance().addListener([&](const kv::LogRecord& record) {
      if (record.loggerName == "loadSettings") order << record.message;
    });
    auto env = f.environment();
    if (assetsMissing) env.assetRoot = f.dir.path() + "/no-assets";
    // The store already holds owner-5, but the expected text is "none": the terms are scheduled
    // before the settings take over the stored customer. The fetch step further down sees owner-5.
    env.scheduleTerms = [&](AppSettings& s) { order << "terms, read: " + s.customerID().value_or("none"); };
    env.scheduleChangelog = [&](AppSettings&) { order << "changelog"; };
    env.fetchOwnerIcon = [&](AppSettings& s) {
      order << "fetch " + s.customerID().value_or("none") + ", profiles " + profiles();
    };
    AppSettings settings;
    // settings is declared after order and f, so it is destroyed first and this connection cannot
    // outlive what it captures.
    QObject::connect(&settings, &AppSettings::changed, [&] { order << "changed, profiles " + profiles(); });
    bool failed = false;
    try {
      // Called directly, because start() would overwrite the recording fetch hook with the
      // fixture's empty one.
      settings.loadSettings(env);
    } catch (const kv::StartupError& e) {
      failed = true;
      order << "failed";
      EXPECT_NE(std::string(e.what()).find("assets/iccs/rgb/sRGB.icc"), std::string::npos) << e.what();
    }
    kv::RootLogger::instance().removeListener(listener);
    EXPECT_EQ(failed, assetsMissing);
    // The last entry is all that differs between the two runs. A failed install ends with "failed"
    // and no "changed" entry, so listeners are not told about a load that did not complete.
    const QString last = assetsMissing ? "failed" : "changed, profiles installed";
    EXPECT_EQ(order, (QStringList{"Started ozu version: 1.2.3+45", "terms, read: none", "changelog",
                                  "fetch owner-5, profiles not installed", last}));
  }
}

namespace {

// One row of the setter table: a call, whether it emits changed, and the exact keys it writes and
// removes, in order. A row with repeatIsSilent set to false must write again on the second call,
// and notify again if it notifies at all.
struct SetterCase {
  const char* name;
  std::function<void(AppSettings&)> change;
  bool notifies;
  QStringList writes;
  QStringList removals;
  bool repeatIsSilent;  // the same call again writes and notifies nothing
};

}  // namespace

TEST(AppSettingsSetters, EachHasItsNotifyAndPersistRule) {
  // Values are chosen to differ from the defaults, since a setter that compares would otherwise
  // stay silent on its first call. servixMode and saveServix split one setting in two: the first
  // notifies without writing, the second writes without notifying.
  const std::vector<SetterCase> cases = {
      {"theme", [](AppSettings& s) { s.setThemeMode(ThemeMode::dark); }, true, {"theme"}, {}, true},
      {"locale", [](AppSettings& s) { s.setLocale(QString("it")); }, true, {"locale"}, {}, true},
      {"unit", [](AppSettings& s) { s.setUnit(Unit::cm); }, true, {"unit"}, {}, true},
      {"printerUrl", [](AppSettings& s) { s.setPrinterUrl("127.0.0.9"); }, true, {"printerUrl"}, {}, true},
      {"offline", [](AppSettings& s) { s.setOfflineMode(true); }, true, {"offlineMode"}, {}, true},
      {"mock", [](AppSettings& s) { s.setUsePrinterMock(false); }, true, {"usePrinterMock"}, {}, true},
      {"channel", [](AppSettings& s) { s.setReleaseChannel("Alpha"); }, true, {"releaseChannel"}, {}, true},
      {"ignoredUpdate",
       [](AppSettings& s) { s.setIgnoredPrinterUpdateVersion("2.1.4"); },
       false,
       {"ignorePrinterUpdateVersion"},
       {},
       true},
      {"customer", [](AppSettings& s) { s.setCustomerId("c-1"); }, true, {"customerID"}, {}, true},
      {"icc",
       [](AppSettings& s) { s.setIccProfilePath(ICCProfileKind::cmyk, "/x/y.icc"); },
       true,
       {"iccProfilePath.1"},
       {},
       true},
      {"hdpi", [](AppSettings& s) { s.setHorizontalDpi(300); }, true, {"hdpi"}, {}, true},
      {"vdpi", [](AppSettings& s) { s.setVerticalDpi(1440); }, true, {"vdpi"}, {}, true},
      {"intensities",
       [](AppSettings& s) {
         // These are exactly the default intensities, yet the row expects a signal and five
         // writes. This setter does not compare with the current map, which is also why its repeat
         // is not silent.
         s.setIntensities({{Channel::cyan, 100},
                           {Channel::magenta, 100},
                           {Channel::yellow, 100},
                           {Channel::key, 100},
                           {Channel::fifth, 100}});
       },
       true,
       {"intensity.0", "intensity.1", "intensity.2", "intensity.3", "intensity.4"},
       {},
       false},
      {"applyIcc", [](AppSettings& s) { s.setApplyIccProfiles(false); }, true, {"applyICCProfiles"}, {}, true},
      {"processAction",
       [](AppSettings& s) { s.setProcessAction(ProcessAction::upload); },
       true,
       {"processAction"},
       {},
       true},
      {"wallDistance", [](AppSettings& s) { s.setWallDistance(250000); }, true, {"wallDistance"}, {}, true},
      {"terms", [](AppSettings& s) { s.setAgreedToTermsVersion(1); }, true, {"agreedToTermsVersion"}, {}, true},
      {"tutorial", [](AppSettings& s) { s.markTutorialCompleted(); }, false, {"tutorialCompletedVersion"}, {}, false},
      {"servixMode", [](AppSettings& s) { s.setServixMode(true); }, true, {}, {}, true},
      {"saveServix", [](AppSettings& s) { s.saveServixMode(); }, false, {"servixMode"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per row makes each setter start from the defaults, unaffected by the rows
    // before it.
    SettingsFixture f;
    auto settings = f.load();
    // The load has just written three default profile paths, which would otherwise count as the
    // setter's writes.
    f.prefs->clearLog();
    QSignalSpy changed(settings.get(), &AppSettings::changed);
    c.change(*settings);
    EXPECT_EQ(changed.count(), c.notifies ? 1 : 0);
    EXPECT_EQ(f.prefs->writes, c.writes);
    EXPECT_EQ(f.prefs->removals, c.removals);
    // The store's log is cleared but the spy is not, so signal counts below include the first
    // call: 1 means the repeat was silent, 2 means it notified again.
    f.prefs->clearLog();
    c.change(*settings);
    if (c.repeatIsSilent) {
      EXPECT_EQ(changed.count(), c.notifies ? 1 : 0);
      EXPECT_TRUE(f.prefs->writes.isEmpty());
    } else {
      EXPECT_EQ(changed.count(), c.notifies ? 2 : 0);
      EXPECT_EQ(f.prefs->writes, c.writes);
    }
  }
}

TEST(AppSettingsSetters, ValuesAreStoredWithTheirTypes) {
  SettingsFixture f;
  auto settings = f.load();
  settings->setThemeMode(ThemeMode::light);
  settings->setUnit(Unit::fractInch);
  settings->setOfflineMode(true);
  settings->setWallDistance(-5);
  settings->setIntensities({{Channel::key, 40}});
  settings->setProcessAction(ProcessAction::saveAndUpload);
  settings->markTutorialCompleted();
  settings->setServixMode(true);
  settings->saveServixMode();
  auto& v = f.prefs->values;
  // The type is checked besides the number because toInt() would also accept text, while the next
  // load falls back to the default when a stored type is wrong.
  EXPECT_EQ(v["theme"].typeId(), QMetaType::Int);
  EXPECT_EQ(v["theme"].toInt(), 1);
  EXPECT_EQ(v["unit"].toInt(), 2);
  EXPECT_EQ(v["offlineMode"].typeId(), QMetaType::Bool);
  EXPECT_EQ(v["wallDistance"].toLongLong(), -5);
  EXPECT_EQ(v["intensity.3"].toInt(), 40);
  EXPECT_EQ(v["intensity.0"].toInt(), 100);  // a channel missing from the map
  EXPECT_EQ(v["processAction"].toInt(), 2);
  EXPECT_EQ(v["tutorialCompletedVersion"].toString(), "1.2.3+45");
  EXPECT_EQ(v["servixMode"].toBool(), true);
  // The map in memory stays as it was passed, with one entry, although the store received 100 for
  // the absent channel. A later load builds the full set of five from those keys.
  EXPECT_EQ(settings->intensities().size(), 1u);
}

// Every key of the table, written through the settings' own operations, reads back the same at
// the next load, and nothing is written back.
TEST(AppSettingsSetters, EveryStoredKeyReadsBackTheSameAtTheNextLoad) {
  SettingsFixture f;
  // A second, untouched installation supplies the defaults. Comparing against it shows that a
  // value really came from the store and did not match merely because both sides held the default.
  SettingsFixture empty;
  const auto defaults = empty.load();
  auto first = f.load();
  first->setCustomerId("owner-3");
  first->setOwnerIconFromService(QString("<svg/>"));
  first->setServixMode(true);
  first->saveServixMode();
  first->markTutorialCompleted();
  first->setAgreedToTermsVersion(1);
  first->setIgnoredPrinterUpdateVersion("2.0.1");
  first->setThemeMode(ThemeMode::dark);
  first->setLocale(QString("pl"));
  first->setReleaseChannel("Beta");
  first->setUnit(Unit::fractInch);
  for (ICCProfileKind kind : kv::kIccProfileKinds) {
    const QString own = f.dir.path() + "/own-" + kv::iccProfileKindName(kind) + ".icc";
    // The file has to exist, since a stored path to a missing file is replaced by the default at
    // the next load and written back.
    kv::test::writeFile(own, "own");
    first->setIccProfilePath(kind, own);
  }
  first->setHorizontalDpi(1200);
  first->setVerticalDpi(360);
  first->setIntensities(
      {{Channel::cyan, 10}, {Channel::magenta, 20}, {Channel::yellow, 30}, {Channel::key, 40}, {Channel::fifth, 0}});
  first->setApplyIccProfiles(false);
  first->setPrinterUrl("127.0.0.7");
  first->setUse3dControl(true);
  first->setProcessAction(ProcessAction::upload);
  first->setUsePrinterMock(false);
  first->setOfflineMode(true);
  // A 32-bit int ends at 2,147,483,647. Cut to 32 bits, this value would return as 705,032,704,
  // and the comparison after the next load would fail.
  first->setWallDistance(5'000'000'000);  // beyond an int
  first->markChangelogShown();
  f.prefs->values["artifactServiceUrl"] = QString("http://127.0.0.1:9");  // read only
  first->flush();
  // Walks the settings' own key list, so a key added there without being set in this test is
  // reported by name.
  for (const QString& key : AppSettings::storedKeys()) {
    EXPECT_TRUE(f.prefs->values.contains(key)) << key.toStdString();
  }

  f.prefs->clearLog();
  const auto next = f.load();
  EXPECT_TRUE(f.prefs->writes.isEmpty()) << f.prefs->writes.join(' ').toStdString();
  // Takes a getter and applies it to three objects: the reloaded value must equal the one set
  // before and differ from the default. The trace names the setting when either check fails.
  const auto same = [&](const char* name, auto value) {
    SCOPED_TRACE(name);
    EXPECT_EQ(value(*next), value(*first));
    EXPECT_NE(value(*next), value(*defaults));
  };
  same("customerID", [](const AppSettings& s) { return s.customerID(); });
  same("ownerIcon", [](const AppSettings& s) { return s.ownerIcon(); });
  same("servixMode", [](const AppSettings& s) { return s.servixMode(); });
  same("tutorialCompletedVersion", [](const AppSettings& s) { return s.tutorialCompletedVersion(); });
  same("agreedToTermsVersion", [](const AppSettings& s) { return s.agreedToTermsVersion(); });
  same("ignorePrinterUpdateVersion", [](const AppSettings& s) { return s.ignorePrinterUpdateVersion(); });
  same("themeMode", [](const AppSettings& s) { return s.themeMode(); });
  same("locale", [](const AppSettings& s) { return s.locale(); });
  same("releaseChannel", [](const AppSettings& s) { return s.releaseChannel(); });
  same("unit", [](const AppSettings& s) { return s.unit(); });
  same("iccProfilePaths", [](const AppSettings& s) { return s.iccProfilePaths(); });
  same("resolution", [](const AppSettings& s) { return s.resolution(); });
  same("intensities", [](const AppSettings& s) { return s.intensities(); });
  same("applyICCProfiles", [](const AppSettings& s) { return s.applyICCProfiles(); });
  same("printerUrl", [](const AppSettings& s) { return s.printerUrl(); });
  same("use3dControl", [](const AppSettings& s) { return s.use3dControl(); });
  same("processAction", [](const AppSettings& s) { return s.processAction(); });
  same("usePrinterMock", [](const AppSettings& s) { return s.usePrinterMock(); });
  same("offlineMode", [](const AppSettings& s) { return s.offlineMode(); });
  same("wallDistance", [](const AppSettings& s) { return s.wallDistance(); });
  same("shownChangelogVersion", [](const AppSettings& s) { return s.shownChangelogVersion(); });
  // Checked against a literal because the key went into the store after first had loaded, so first
  // cannot serve as the reference here.
  EXPECT_EQ(next->artifactServiceUrl(), QUrl("http://127.0.0.1:9"));
}

TEST(AppSettingsSetters, AbsentLocaleRemovesTheKeyAndTheNextLoadUsesThePlatform) {
  SettingsFixture f;
  f.prefs->values["locale"] = QString("ja");
  auto settings = f.load();
  EXPECT_EQ(settings->formatLocale(), "ja");
  QSignalSpy changed(settings.get(), &AppSettings::changed);
  // An absent locale is stored by removing the key, not by writing an empty text, so the next load
  // finds nothing and takes de_AT from the platform.
  settings->setLocale(std::nullopt);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(f.prefs->removals, QStringList{"locale"});
  EXPECT_EQ(f.load()->formatLocale(), "de_AT");
}

TEST(AppSettingsSetters, SettingTheCustomerFetchesTheOwnerIconAfterNotifying) {
  SettingsFixture f;
  QStringList order;
  f.fetchOwnerIcon = [&](AppSettings& s) { order << "fetch:" + s.customerID().value_or("none"); };
  AppSettings settings;
  f.start(settings, f.environment());
  EXPECT_TRUE(order.isEmpty());  // no customer yet: nothing fetched
  QObject::connect(&settings, &AppSettings::changed, [&] { order << "changed"; });
  settings.setCustomerId("c-9");
  // Listeners are told first, and the fetch that follows already sees the new customer.
  EXPECT_EQ(order, (QStringList{"changed", "fetch:c-9"}));
  order.clear();
  settings.setOwnerIconFromService(QString("<svg/>"));
  EXPECT_EQ(f.prefs->values["customerIcon"].toString(), "<svg/>");
  settings.setOwnerIconFromService(std::nullopt);
  EXPECT_FALSE(f.prefs->values.contains("customerIcon"));
  // Storing and clearing the icon notify once each and start no further fetch, so an arriving icon
  // cannot set off another request.
  EXPECT_EQ(order, (QStringList{"changed", "changed"}));
}

// The fetched owner icon is written under "customerIcon" and read from it at the next start.
TEST(AppSettingsSetters, TheOwnerIconIsKeptUnderCustomerIconForTheNextStart) {
  SettingsFixture f;
  f.prefs->values["customerID"] = QString("c-9");
  // Does nothing, so the customer in the store leads to a request that delivers no icon. Whatever
  // icon next reports can then have come from the store alone.
  f.fetchOwnerIcon = [](AppSettings&) {};
  {
    AppSettings first;
    f.start(first, f.environment());
    first.setOwnerIconFromService(QString("<svg id='owner'/>"));
    first.flush();
  }
  EXPECT_EQ(f.prefs->values.value("customerIcon").toString(), "<svg id='owner'/>");
  EXPECT_FALSE(f.prefs->values.contains("customerImage"));
  AppSettings next;
  f.start(next, f.environment());
  EXPECT_EQ(next.ownerIcon(), "<svg id='owner'/>");
}

TEST(AppSettingsExit, ExitingRightAfterASetterFlushesThePendingWrite) {
  SettingsFixture f;
  auto& locator = kv::serviceLocator();
  locator.resetForTesting();
  // flushBeforeExit() takes no argument, so the settings have to be reachable through the locator.
  // The locator takes ownership, and the reference is used just until the reset below.
  AppSettings& settings = locator.registerSingleton<AppSettings>(f.load());
  settings.setUsePrinterMock(false);
  // Ends the test if nothing is pending, since the zero expected after the flush would then prove
  // nothing. Passing false matters: the default is true, and an unchanged value writes nothing.
  ASSERT_GT(f.prefs->pending, 0);
  kv::flushBeforeExit();
  EXPECT_EQ(f.prefs->pending, 0);
  EXPECT_GE(f.prefs->flushes, 1);
  locator.resetForTesting();
}

TEST(Version, IsNewerVersionComparesThreeNumbers) {
  // A pair of versions with the answers of both comparisons. Text after "+" is ignored, so
  // 1.2.3+45 is the same as 1.2.3+40 but not newer. A candidate with two, four or non-numeric
  // parts gives false for both, while a fourth part in the current version is tolerated.
  struct Case {
    const char* current;
    const char* candidate;
    bool newer;
    bool newerOrSame;
  } cases[] = {
      {"2.1.5", "2.1.5", false, true},    {"2.1.4", "2.1.5+12", true, true},     {"2.1.5", "2.1", false, false},
      {"2.1.5", "2.1.x", false, false},   {"0.0.0", "0.0.1", true, true},        {"1.9.9", "2.0.0", true, true},
      {"2.0.0", "1.9.9", false, false},   {"1.2.3+40", "1.2.3+45", false, true}, {"1.2.3.4", "1.2.4", true, true},
      {"2.1.5", "2.1.5.1", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::isNewerVersion(c.current, c.candidate), c.newer) << c.current << " " << c.candidate;
    EXPECT_EQ(kv::isNewerOrSameVersion(c.current, c.candidate), c.newerOrSame) << c.current << " " << c.candidate;
  }
  // The two arguments are treated differently: a candidate that is too short merely compares as
  // not newer, but a current version that is too short throws.
  EXPECT_THROW(kv::isNewerVersion("1.2", "1.2.3"), std::invalid_argument);
}

TEST(StartupDialogs, TermsAcceptAgreesAndDeclineFlushesBeforeEnding) {
  SettingsFixture f;
  kv::test::writeFile(f.assets + "/license-agreements/fr.md", "# Conditions\n");
  auto& locator = kv::serviceLocator();
  locator.resetForTesting();
  // The real dialogs, as the shell hands them in.
  f.dialogSteps.showTerms = [&, assets = f.assets](AppSettings& s, QWidget*) -> QDialog* {
    kv::TermsStores services;
    services.settings = &s;
    services.navigator = &f.navigator;
    services.assetRoot = assets;
    return kv::showTermsAgreement(services);  // declining ends through exitApplication, which flushes
  };
  f.dialogSteps.showChangelog = [assets = f.assets, &f](AppSettings&, QWidget*) -> QDialog* {
    return kv::openAppChangelog(kv::DocumentStores{&f.navigator, assets});
  };
  auto owned = std::make_unique<AppSettings>();
  f.start(*owned, f.environment());
  // Moving the unique_ptr leaves the object at its address, so steps the load has scheduled for it
  // still refer to the right settings. Registration comes before the dialogs run because declining
  // flushes through the locator.
  AppSettings& settings = locator.registerSingleton<AppSettings>(std::move(owned));
  EXPECT_EQ(kv::termsAgreementText("fr", f.assets), "# Conditions\n");
  // No terms exist for "xx", so the text falls back to the general one instead of coming back
  // empty.
  EXPECT_EQ(kv::termsAgreementText("xx", f.assets), "# Terms\n");

  QWidget root;
  // The terms dialog speaks the app's language, as under the root app.
  new kv::AppLocalizationsScope(QStringLiteral("en"), &root);
  root.show();
  // Setting the context is what releases the scheduled steps. Until here neither dialog could
  // open.
  f.navigator.setContext(&root);
  QDialog* terms = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        terms = root.findChild<QDialog*>("termsAgreementDialog");
        return terms != nullptr;
      },
      kConditionDeadlineMs));
  // The terms are alone: the changelog waits for them, over three turn polls.
  QTest::qWait(200);
  EXPECT_EQ(root.findChild<QDialog*>("documentDialog"), nullptr);
  // Escape does not dismiss the terms.
  QTest::keyClick(terms, Qt::Key_Escape);
  EXPECT_TRUE(terms->isVisible());

  // Leaves a write waiting, so that the pending count of 0 after declining shows the flush at
  // work.
  settings.setUnit(Unit::cm);
  // Flushes may have happened earlier, so the check compares with this count and not with zero.
  const int flushesBefore = f.prefs->flushes;
  QTest::mouseClick(terms->findChild<QPushButton*>("declineButton"), Qt::LeftButton);
  EXPECT_GT(f.prefs->flushes, flushesBefore);
  EXPECT_EQ(f.prefs->pending, 0);
  EXPECT_EQ(settings.agreedToTermsVersion(), std::nullopt);  // declining stores nothing

  // Accepting may delete the dialog, which would leave terms dangling. The QPointer turns null in
  // that case, so the check further down accepts either a deleted or a hidden dialog.
  const QPointer<QDialog> closedTerms(terms);
  QTest::mouseClick(terms->findChild<QPushButton*>("acceptButton"), Qt::LeftButton);
  EXPECT_EQ(settings.agreedToTermsVersion(), 1);
  EXPECT_EQ(f.prefs->values["agreedToTermsVersion"].toInt(), 1);
  // Then the changelog.
  QDialog* changelog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The dialog may be found before it is on screen, so the wait also asks for visibility
        // before the title is read.
        changelog = root.findChild<QDialog*>("documentDialog");
        return changelog != nullptr && changelog->isVisible();
      },
      kConditionDeadlineMs));
  EXPECT_EQ(changelog->windowTitle(), "App Changelog");
  EXPECT_TRUE(closedTerms.isNull() || !closedTerms->isVisible());
  changelog->reject();
  // root is a local widget, so the navigator lets go of it before it is destroyed. The locator is
  // then emptied while the fixture's store still exists, so that later tests do not find these
  // settings registered.
  f.navigator.setContext(nullptr);
  locator.resetForTesting();
}

}  // namespace kv::test
