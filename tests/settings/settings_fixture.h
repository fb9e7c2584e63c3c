#pragma once
// The printer settings tests' world: loaded app settings, the recording printer (connected, with
// the newest firmware), a shown window that the root navigator opens dialogs on, and an editor
// that uses both.
#include "support/page_fixture.h"
#include "support/widget_test_support.h"

#include "foundation/navigator.h"
#include "foundation/widgets/message_bar.h"
#include "printer/protocol/factories.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/pages/printer_settings_page.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kv::test {

struct SettingsWorld {
  SettingsWorld() {
    host.resize(900, 800);
    host.show();
    navigator.setContext(&host);
    printer.set(true, QStringLiteral("2.1.21"));
  }
  ~SettingsWorld() {
    for (QDialog* dialog : host.findChildren<QDialog*>()) dialog->deleteLater();
    flushDeletes();
  }

  kv::SettingsPageStores stores() { return {&printer, loaded.settings.get(), &editor}; }
  kv::AppSettings& settings() { return *loaded.settings; }
  // The shown dialog of that name on the host, or null.
  QDialog* dialog(const QString& name) const {
    for (QDialog* d : host.findChildren<QDialog*>(name)) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  QString messageBarText() {
    kv::MessageBar* bar = kv::MessageBar::of(&host);
    return bar != nullptr && bar->isShowing() ? bar->message() : QString();
  }
  // Clicks the named button of the discard dialog.
  void answerDiscard(const char* button) {
    QDialog* d = dialog(QStringLiteral("discardChangesDialog"));
    ASSERT_NE(d, nullptr);
    auto* b = d->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
  }

  LoadedSettings loaded;
  RecordingPrinterModel printer;
  QWidget host;
  kv::RootNavigator navigator;
  kv::PrinterSettingsEditor editor{kv::PrinterSettingsEditorStores{&printer, &navigator}};
};

}  // namespace kv::test
