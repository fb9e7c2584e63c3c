/*
 * Drives the small stores through their setters and compares what they report, signal and persist
 * with fixed expectations. A QSignalSpy on a store's changed signal counts notifications, so the
 * tests tell a real change from a repeated value. The print options go through a
 * FakePreferenceStore, which keeps its values in memory and lists writes and removals separately,
 * so the tests can also see what was saved and how. The firmware check is a static function and
 * runs on a table of version pairs.
 */
#include "fakes.h"

#include "printing/app_state.h"
#include "foundation/service_locator.h"
#include "prepare/prepare_state.h"
#include "printer/printer_model.h"
#include "printing/print_options_model.h"
#include "settings/printer_settings_editor.h"

#include <QSignalSpy>

using kvtest::FakePreferenceStore;

TEST(ServiceLocator, OneInstancePerTypeNeverReplaced) {
  kv::ServiceLocator locator;
  EXPECT_FALSE(locator.isRegistered<kv::AppState>());
  EXPECT_THROW(locator.get<kv::AppState>(), std::logic_error);
  kv::AppState& state = locator.registerSingleton<kv::AppState>(std::make_unique<kv::AppState>());
  EXPECT_EQ(&locator.get<kv::AppState>(), &state);
  // The refused registration must leave the first instance in place: references handed out
  // earlier, such as state, still have to point at the registered object.
  EXPECT_THROW(locator.registerSingleton<kv::AppState>(std::make_unique<kv::AppState>()), std::logic_error);
  EXPECT_EQ(&locator.get<kv::AppState>(), &state);
  // Registered under the interface, found only under it.
  locator.registerSingleton<kv::PrinterModel>(std::make_unique<kv::DisconnectedPrinterModel>());
  // The template argument is the key, not the class of the object: the pointer to
  // DisconnectedPrinterModel converts to one to PrinterModel, and the order lists that name.
  EXPECT_TRUE(locator.isRegistered<kv::PrinterModel>());
  EXPECT_FALSE(locator.isRegistered<kv::DisconnectedPrinterModel>());
  EXPECT_EQ(locator.registrationOrder(), (QStringList{"AppState", "PrinterModel"}));
}

TEST(PrintOptionsModel, LoadsAndPersistsSelectionAndSortOrder) {
  auto prefs = std::make_shared<FakePreferenceStore>();
  prefs->values["selectedFile"] = QString("fox");
  prefs->values["sortBy"] = 3;
  auto model = kv::loadPrintOptions(prefs);
  EXPECT_EQ(model->selectedFile(), "fox");
  EXPECT_EQ(model->sortBy(), 3);
  // The spy is attached after loading, so the counts below cover only the setters.
  QSignalSpy changed(model.get(), &kv::PrintOptionsModel::changed);

  // Setting the values already held must neither signal nor write.
  model->setSortBy(3);
  model->setSelectedFile(QString("fox"));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(prefs->writes.isEmpty());

  // The new sort order is written, while a cleared selection removes its key instead of storing an
  // empty value. That gives two signals but only one write.
  model->setSortBy(5);
  model->setSelectedFile(std::nullopt);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(prefs->writes, QStringList{"sortBy"});
  EXPECT_EQ(prefs->values["sortBy"].toInt(), 5);
  EXPECT_EQ(prefs->removals, QStringList{"selectedFile"});
  model->setSelectedFile(QString("snail"));
  EXPECT_EQ(prefs->values["selectedFile"].toString(), "snail");

  EXPECT_THROW(kv::loadPrintOptions(nullptr), std::runtime_error);
}

// Values of the wrong type count as absent. QVariant would turn the text "2" into the number 2,
// yet the sort order stays 0, so loading has to go by the stored type.
TEST(PrintOptionsModel, DefaultsWithEmptyOrForeignValues) {
  auto prefs = std::make_shared<FakePreferenceStore>();
  prefs->values["sortBy"] = QString("2");
  prefs->values["selectedFile"] = 7;
  auto model = kv::loadPrintOptions(prefs);
  EXPECT_EQ(model->sortBy(), 0);
  EXPECT_FALSE(model->hasSelectedFile());
}

TEST(SmallStores, FlagSettersNotifyOnlyOnChange) {
  kv::AppState state;
  QSignalSpy stateChanged(&state, &kv::AppState::changed);
  EXPECT_EQ(state.currentIndex(), -1);
  // False is the starting value, and the second opening of the check dialog repeats the first:
  // four calls give two signals.
  state.setPrintProgressShown(false);
  state.setCheckDialogOpen(true);
  state.setCheckDialogOpen(true);
  state.setPrintStartOpen(true);
  EXPECT_EQ(stateChanged.count(), 2);

  kv::PrepareState prepare;
  QSignalSpy prepareChanged(&prepare, &kv::PrepareState::changed);
  EXPECT_FALSE(prepare.isBusy());
  EXPECT_FALSE(prepare.fileName().has_value());
  prepare.setLoadedImagePath("/images/wall art.tiff");
  // Another folder with the same file name is no change, since the name is what the store reports;
  // one signal remains for three calls.
  prepare.setLoadedImagePath("/other/wall art.tiff");
  EXPECT_EQ(prepare.fileName(), "wall art.tiff");
  prepare.setLoading(false);
  EXPECT_EQ(prepareChanged.count(), 1);
  EXPECT_EQ(prepare.logger().name(), "PrepareState");

  kv::PrinterSettingsEditor editor;
  QSignalSpy editorChanged(&editor, &kv::PrinterSettingsEditor::changed);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeStart(20);
  EXPECT_EQ(editorChanged.count(), 2);
  EXPECT_TRUE(editor.hasUnsavedChanges());
}

// Parts compare as numbers: 2.1.9 lies below 2.1.21, though as text it would sort after it. The
// table puts the upper bound at 2.1.21, so 2.1.22 and 2.10.0 fail even where 2.1.3 is enough. A
// version needs three bare numbers, so "2.1" and "v2.1.4" fail too.
TEST(PrinterModel, FirmwareMustLieBetweenTheRequiredAndTheNewestKnown) {
  struct Case {
    const char* required;
    const char* reported;
    bool ok;
  } cases[] = {{"2.1.3", "2.1.3", true},   {"2.1.3", "2.1.21", true},  {"2.1.3", "2.1.22", false},
               {"2.1.21", "2.1.9", false}, {"2.1.3", "2.10.0", false}, {"2.1.3", "", false},
               {"2.1.3", "2.1", false},    {"2.1.3", "v2.1.4", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(kv::PrinterModel::firmwareSatisfies(c.required, c.reported), c.ok) << c.required << " " << c.reported;
  }
  kv::DisconnectedPrinterModel model;
  EXPECT_FALSE(model.connected());
  // Without a printer no requirement is met, however low.
  EXPECT_FALSE(model.isFirmwareAtLeast("0.0.1"));
}
