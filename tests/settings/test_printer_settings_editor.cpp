/*
 * Checks that the editor signals real changes only and then reports unsaved edits.
 */
#include "settings/printer_settings_editor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PrinterSettingsEditor, SettersNotifyOnlyOnChange) {
  kv::PrinterSettingsEditor editor;
  QSignalSpy editorChanged(&editor, &kv::PrinterSettingsEditor::changed);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeStart(20);
  // Two signals from three calls: the repeated 1500 changes nothing, so only the first 1500 and
  // the 20 count.
  EXPECT_EQ(editorChanged.count(), 2);
  EXPECT_TRUE(editor.hasUnsavedChanges());
}
