#include "support/fakes.h"

#include "printing/app_state.h"
#include "printing/print_options_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kv::test {

// Checks that the print options and the app state signal a change only when a value really
// differs. The options are loaded from a fake preference store, which records each write and
// removal, so the tests see both the signals and what was persisted.
TEST(PrintOptionsModel, LoadsAndPersistsSelectionAndSortOrder) {
  auto prefs = std::make_shared<FakePreferenceStore>();
  prefs->values["selectedFile"] = QString("fox");
  prefs->values["sortBy"] = 3;
  auto model = kv::loadPrintOptions(prefs);
  EXPECT_EQ(model->selectedFile(), "fox");
  EXPECT_EQ(model->sortBy(), 3);
  QSignalSpy changed(model.get(), &kv::PrintOptionsModel::changed);

  // Setting the loaded values again must neither signal nor write.
  model->setSortBy(3);
  model->setSelectedFile(QString("fox"));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(prefs->writes.isEmpty());

  model->setSortBy(5);
  // Clearing the selection removes its key, so writes lists only sortBy.
  model->setSelectedFile(std::nullopt);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(prefs->writes, QStringList{"sortBy"});
  EXPECT_EQ(prefs->values["sortBy"].toInt(), 5);
  EXPECT_EQ(prefs->removals, QStringList{"selectedFile"});
  model->setSelectedFile(QString("snail"));
  EXPECT_EQ(prefs->values["selectedFile"].toString(), "snail");

  EXPECT_THROW(kv::loadPrintOptions(nullptr), std::runtime_error);
}

TEST(PrintOptionsModel, DefaultsWithEmptyOrForeignValues) {
  auto prefs = std::make_shared<FakePreferenceStore>();
  // Values of the wrong type are not converted: the string "2" gives 0, not 2.
  prefs->values["sortBy"] = QString("2");
  prefs->values["selectedFile"] = 7;
  auto model = kv::loadPrintOptions(prefs);
  EXPECT_EQ(model->sortBy(), 0);
  EXPECT_FALSE(model->hasSelectedFile());
}

TEST(AppState, FlagSettersNotifyOnlyOnChange) {
  kv::AppState state;
  QSignalSpy stateChanged(&state, &kv::AppState::changed);
  EXPECT_EQ(state.currentIndex(), -1);
  // False is already the initial value, and the second true repeats the first, so two signals
  // remain.
  state.setPrintProgressShown(false);
  state.setCheckDialogOpen(true);
  state.setCheckDialogOpen(true);
  state.setPrintStartOpen(true);
  EXPECT_EQ(stateChanged.count(), 2);
}

}  // namespace kv::test
