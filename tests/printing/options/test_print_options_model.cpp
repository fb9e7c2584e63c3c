// The print options store over a recording preference store: fresh values, change-only setters,
// the start swath's rule, stored values the application never writes, and the channel maps.
#include "support/fakes.h"
#include "support/printer_test_support.h"

#include "foundation/log.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "printing/print_options_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using k5::globals::InkChannel;
using k5::printjob::ChannelMode;

// Pairs one preference store with any number of loads. Calling load() again on the same Store
// stands in for a restart: the stored values carry over while the model is built anew. The log is
// cleared after each load, so later checks on writes and removals see only what the test itself
// did.
struct Store {
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  std::unique_ptr<PrintOptionsModel> load() {
    auto model = loadPrintOptions(prefs);
    prefs->clearLog();
    return model;
  }
};

// A model built without a store and one loaded from an empty store start from different values: 4
// passes and bidirectional in the first, 1 pass and unidirectional in the second. A change to the
// constructor's values therefore does not change what a fresh install gets, and the reverse.
TEST(PrintOptions, CreationValuesDifferFromTheFreshInstallLoad) {
  PrintOptionsModel created(nullptr);
  EXPECT_EQ(created.printPasses(), 4);
  EXPECT_TRUE(created.printBidir());
  EXPECT_TRUE(created.startUpwards());
  EXPECT_FALSE(created.driveToLaser());

  Store store;
  auto model = store.load();
  EXPECT_EQ(model->startAt(), 0);
  EXPECT_FALSE(model->selectedFile());
  EXPECT_EQ(model->printMode(), PrintMode::CMYK);
  EXPECT_EQ(model->printPasses(), 1);
  EXPECT_FALSE(model->printBidir());
  EXPECT_TRUE(model->startUpwards());
  EXPECT_FALSE(model->driveToLaser());
  EXPECT_EQ(model->sortBy(), 0);
  EXPECT_EQ(model->customChannelModes(), defaultCustomChannelModes());
}

TEST(PrintOptions, ReadingNotifiesOnce) {
  Store store;
  store.prefs->values = {{"startAt", 3}, {"printMode", 2}, {"printPasses", 8}, {"printBidir", true}};
  // Built directly instead of through load(), because the spy has to be connected before the
  // values are read.
  PrintOptionsModel model(store.prefs);
  QSignalSpy changed(&model, &PrintOptionsModel::changed);
  readPrintOptions(model);
  // Four stored values replace the created ones, yet listeners hear a single signal for the whole
  // read.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model.startAt(), 3);
  EXPECT_EQ(model.printMode(), PrintMode::CMYKW);
  EXPECT_EQ(model.printPasses(), 8);
  EXPECT_TRUE(model.printBidir());
}

// Each argument repeats what a load from an empty store yields, so a changed load default turns
// its call into a real change and fails this test.
TEST(PrintOptions, SameValueSetsNeitherWriteNorNotify) {
  Store store;
  auto model = store.load();
  QSignalSpy changed(model.get(), &PrintOptionsModel::changed);
  model->setSortBy(0);
  model->setStartAt(0);
  model->setSelectedFile(std::nullopt);
  model->setPrintMode(PrintMode::CMYK);
  model->setPrintPasses(1);
  model->setPrintBidir(false);
  model->setDriveToLaser(false);
  model->setStartUpwards(true);
  model->setCustomChannelMode(InkChannel::FIFTH, ChannelMode::NORMAL);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(store.prefs->writes.isEmpty());
  EXPECT_TRUE(store.prefs->removals.isEmpty());
}

TEST(PrintOptions, EverySetterWritesItsKeyAndNotifiesOnceMemoryOnlyOnesWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(PrintOptionsModel&)> set;
    // Keys expected in the write log, in order. An empty list marks a setter that changes the
    // model in memory only.
    QStringList writes;
  };
  const std::vector<Case> cases{
      {"sortBy", [](PrintOptionsModel& m) { m.setSortBy(4); }, {"sortBy"}},
      {"startAt", [](PrintOptionsModel& m) { m.setStartAt(9); }, {"startAt"}},
      {"selectedFile", [](PrintOptionsModel& m) { m.setSelectedFile(QString("fox")); }, {"selectedFile"}},
      {"printMode", [](PrintOptionsModel& m) { m.setPrintMode(PrintMode::W_CMYK); }, {"printMode"}},
      {"printPasses", [](PrintOptionsModel& m) { m.setPrintPasses(16); }, {"printPasses"}},
      {"printBidir", [](PrintOptionsModel& m) { m.setPrintBidir(true); }, {"printBidir"}},
      {"driveToLaser", [](PrintOptionsModel& m) { m.setDriveToLaser(true); }, {"driveToLaser"}},
      {"startUpwards", [](PrintOptionsModel& m) { m.setStartUpwards(false); }, {}},
      {"custom", [](PrintOptionsModel& m) { m.setCustomChannelMode(InkChannel::KEY, ChannelMode::LEFT); }, {}},
  };
  for (const Case& c : cases) {
    // A fresh store for each case keeps one setter's effect out of the next, and makes each value
    // a real change from the load defaults.
    Store store;
    auto model = store.load();
    QSignalSpy changed(model.get(), &PrintOptionsModel::changed);
    c.set(*model);
    EXPECT_EQ(changed.count(), 1) << c.name;
    EXPECT_EQ(store.prefs->writes, c.writes) << c.name;
    EXPECT_TRUE(store.prefs->removals.isEmpty()) << c.name << ": no setter removes the selected file";
  }
  Store store;
  auto model = store.load();
  model->setPrintMode(PrintMode::CMYK_W_CMYK);
  // The mode's position in the enum is what gets stored, so reordering the modes would give
  // existing stored numbers another meaning.
  EXPECT_EQ(store.prefs->values["printMode"].toInt(), 5) << "the index is stored";
}

TEST(PrintOptions, AStartSwathTurnsDriveToLaserOffInMemoryOnly) {
  Store store;
  auto model = store.load();
  model->setDriveToLaser(true);
  // Drops the driveToLaser write made just above, so that the log below can show startAt as the
  // only key written.
  store.prefs->clearLog();
  QSignalSpy changed(model.get(), &PrintOptionsModel::changed);
  model->setStartAt(5);
  // The start swath and driveToLaser both change here, but they are announced together in one
  // signal.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(model->startAt(), 5);
  EXPECT_FALSE(model->driveToLaser());
  EXPECT_EQ(store.prefs->writes, QStringList{"startAt"});
  EXPECT_TRUE(store.prefs->values["driveToLaser"].toBool()) << "the stored choice stays";

  // After a restart the stored choice reads back as stored, whatever the start swath.
  auto restarted = store.load();
  EXPECT_EQ(restarted->startAt(), 5);
  EXPECT_TRUE(store.prefs->values["driveToLaser"].toBool());
  EXPECT_TRUE(restarted->driveToLaser());
  // A new start swath other than 0 turns it off in memory again.
  restarted->setStartAt(6);
  EXPECT_FALSE(restarted->driveToLaser());
}

TEST(PrintOptions, StartSwathZeroLeavesDriveToLaserAlone) {
  Store store;
  auto model = store.load();
  model->setDriveToLaser(true);
  // The start swath is already 0 after the load, so this call changes nothing. The real move to 0
  // is the later one, from 3.
  model->setStartAt(0);
  EXPECT_TRUE(model->driveToLaser());
  model->setStartAt(3);
  model->setStartAt(0);
  EXPECT_FALSE(model->driveToLaser()) << "turned off by 3, not back on by 0";
}

TEST(PrintOptions, NoSelectionRemovesTheKeyAndTheNextStartReadsNone) {
  Store store;
  auto model = store.load();
  model->setSelectedFile(QString("snail"));
  model->setSelectedFile(std::nullopt);
  // Clearing the selection is recorded as a removal, not as a write of an empty value. This is
  // checked before the next load(), which clears the log.
  EXPECT_EQ(store.prefs->removals, QStringList{"selectedFile"});
  EXPECT_FALSE(store.prefs->values.contains("selectedFile"));
  EXPECT_FALSE(store.load()->selectedFile());
}

TEST(PrintOptions, StoredCustomComesBackWithAllChannelsNormal) {
  Store store;
  auto model = store.load();
  model->setPrintMode(PrintMode::Custom);
  // Neither this channel choice nor the upwards flag below reaches the store. Only the mode index
  // survives the restart, so Custom returns with its default channels.
  model->setCustomChannelMode(InkChannel::FIFTH, ChannelMode::FULL);
  model->setStartUpwards(false);
  auto restarted = store.load();
  EXPECT_EQ(restarted->printMode(), PrintMode::Custom);
  EXPECT_TRUE(restarted->startUpwards());
  const auto map = restarted->channelMap();
  for (ChannelMode mode : {map.cyan(), map.magenta(), map.yellow(), map.key(), map.fifth()}) {
    EXPECT_EQ(mode, ChannelMode::NORMAL);
  }
}

// Each row stores one bad value, either of the wrong type or out of range. Types are matched
// strictly: the string "5", the number 1 for a flag and the double 2.0 are refused although
// QVariant could convert them. 0x100000000 is one past the largest accepted start swath; cut to 32
// bits it would become 0, the same as the default, so there the warning is what shows the refusal.
TEST(PrintOptions, StoredValuesTheAppNeverWritesTakeTheirDefaultsWithAWarning) {
  struct Case {
    const char* key;
    QVariant value;
  };
  const std::vector<Case> cases{
      {"startAt", QString("5")},
      {"startAt", -1},
      {"startAt", qlonglong(0x100000000LL)},
      {"startAt", true},
      {"selectedFile", 7},
      {"printMode", 7},
      {"printMode", -1},
      {"printMode", QString("1")},
      {"printPasses", 3},
      {"printPasses", 0},
      {"printPasses", 64},
      {"printPasses", 2.0},
      {"printBidir", 1},
      {"printBidir", QString("true")},
      {"driveToLaser", 1},
      {"sortBy", 6},
      {"sortBy", QString("2")},
  };
  for (const Case& c : cases) {
    Store store;
    // Declared outside the block below so that the model outlives the log capture, which covers
    // the load alone.
    std::unique_ptr<PrintOptionsModel> model;
    // Put straight into the stored values, since going through a setter would not leave such a
    // value there.
    store.prefs->values[c.key] = c.value;
    std::vector<LogRecord> warnings;
    {
      LogCapture log;
      model = store.load();
      for (const auto& r : log.records) {
        if (r.level == LogLevel::WARNING) warnings.push_back(r);
      }
    }
    const std::string label = std::string(c.key) + "=" + c.value.toString().toStdString();
    EXPECT_EQ(warnings.size(), 1u) << label;
    // All the loaded fields are checked for every row, so a bad value under one key must not
    // disturb the others.
    EXPECT_EQ(model->startAt(), 0) << label;
    EXPECT_FALSE(model->selectedFile()) << label;
    EXPECT_EQ(model->printMode(), PrintMode::CMYK) << label;
    EXPECT_EQ(model->printPasses(), 1) << label;
    EXPECT_FALSE(model->printBidir()) << label;
    EXPECT_FALSE(model->driveToLaser()) << label;
    EXPECT_EQ(model->sortBy(), 0) << label;
  }
  Store store;
  // The upper limits themselves are accepted: 0xFFFFFFFF where 0x100000000 was refused, and 32
  // passes where 64 was.
  store.prefs->values = {{"startAt", qlonglong(0xFFFFFFFFLL)}, {"printPasses", 32}};
  auto model = store.load();
  EXPECT_EQ(model->startAt(), 0xFFFFFFFFLL) << "the largest swath the job message carries";
  EXPECT_EQ(model->printPasses(), 32);
}

TEST(PrintOptions, SettersRefuseValuesTheJobMessageCannotCarry) {
  Store store;
  auto model = store.load();
  model->setStartAt(-1);
  model->setStartAt(kMaxStartSwath + 1);
  model->setPrintPasses(3);
  EXPECT_EQ(model->startAt(), 0);
  EXPECT_EQ(model->printPasses(), 1);
  // Refused values leave the model as it was and write nothing. This has to come before the valid
  // call below, which does change the start swath.
  EXPECT_TRUE(store.prefs->writes.isEmpty());
  model->setStartAt(kMaxStartSwath);
  EXPECT_EQ(model->startAt(), kMaxStartSwath);
}

TEST(PrintOptions, ChannelMapsOfEveryMode) {
  struct Case {
    PrintMode mode;
    const char* text;
    // One expected mode shared by cyan, magenta, yellow and key; only the fifth channel has its
    // own.
    ChannelMode colours;
    ChannelMode fifth;
  };
  const std::vector<Case> cases{
      {PrintMode::CMYK, "PrintMode.CMYK", ChannelMode::NORMAL, ChannelMode::NO},
      {PrintMode::W, "PrintMode.W", ChannelMode::NO, ChannelMode::FULL},
      {PrintMode::CMYKW, "PrintMode.CMYKW", ChannelMode::NORMAL, ChannelMode::FULL},
      {PrintMode::CMYK_W, "PrintMode.CMYK_W", ChannelMode::LEFT, ChannelMode::RIGHT_FULL},
      {PrintMode::W_CMYK, "PrintMode.W_CMYK", ChannelMode::RIGHT, ChannelMode::LEFT_FULL},
      {PrintMode::CMYK_W_CMYK, "PrintMode.CMYK_W_CMYK", ChannelMode::OUTSIDE, ChannelMode::MIDDLE_FULL},
      {PrintMode::Custom, "PrintMode.Custom", ChannelMode::NORMAL, ChannelMode::NORMAL},
  };
  // Stops the test when a mode is added without a row here, since the loop would otherwise pass
  // without covering it.
  ASSERT_EQ(cases.size(), std::size_t(kPrintModeCount));
  for (const Case& c : cases) {
    const auto map = channelMapForPrintMode(c.mode, defaultCustomChannelModes());
    EXPECT_EQ(printModeText(c.mode), c.text);
    for (ChannelMode mode : {map.cyan(), map.magenta(), map.yellow(), map.key()}) EXPECT_EQ(mode, c.colours) << c.text;
    EXPECT_EQ(map.fifth(), c.fifth) << c.text;
    // Presence is checked besides the values, because a field that was never set could still read
    // as a matching default.
    EXPECT_TRUE(map.has_cyan() && map.has_fifth()) << "every field is set";
  }
  // Custom with missing entries: NORMAL for the colours, NO for the fifth.
  const auto sparse = channelMapForPrintMode(PrintMode::Custom, {{InkChannel::MAGENTA, ChannelMode::MIDDLE}});
  // Cyan is absent from the map and falls back to NORMAL, while the absent fifth becomes NO. That
  // differs from the full default map, where the fifth is NORMAL, so dropping an entry is not the
  // same as leaving it at its default.
  EXPECT_EQ(sparse.cyan(), ChannelMode::NORMAL);
  EXPECT_EQ(sparse.magenta(), ChannelMode::MIDDLE);
  EXPECT_EQ(sparse.fifth(), ChannelMode::NO);
}

TEST(PrintOptions, LabelsAreLocalizedExceptCustom) {
  QObject german;
  QObject english;
  // Each language hangs on its own plain object, and the lookup goes through that object, so both
  // can be used side by side.
  new AppLocalizationsScope(QStringLiteral("de"), &german);
  new AppLocalizationsScope(QStringLiteral("en"), &english);
  const AppLocalizations& de = AppLocalizations::of(&german);
  const AppLocalizations& en = AppLocalizations::of(&english);
  EXPECT_EQ(printModeLabel(PrintMode::W, en), "White only");
  // Compared with the localization's own string instead of a literal, so rewording the translation
  // does not break the test.
  EXPECT_EQ(printModeLabel(PrintMode::W, de), de.general_print_mode_w());
  EXPECT_EQ(printModeLabel(PrintMode::Custom, de), "Custom");
  EXPECT_EQ(printModeLabel(PrintMode::CMYK_W, en), "CMYK-W");
}

}  // namespace
}  // namespace kv::test
