#pragma once
// The progress page's stores for its widget tests: a printer whose reports the test sets, loaded
// settings, the print options, the flow store, hand-driven time and a wall clock.
#include "support/page_fixture.h"
#include "support/widget_test_support.h"

#include "foundation/navigator.h"
#include "foundation/ui_time.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/progress/print_progress_page.h"

#include <QDialog>
#include <QWidget>

namespace kv::test {

// A file entry of the printer's file system.
inline k5::filesystem::FileInfo fileInfo(const char* id, const char* name, bool white = false) {
  k5::filesystem::FileInfo info;
  info.set_fileid(id);
  info.set_filename(name);
  info.set_iswhite(white);
  return info;
}

struct ProgressStores {
  ProgressStores() {
    screen.resize(1200, 800);
    navigator.setContext(&screen);
    printer.set(true, QStringLiteral("2.1.21"));
  }
  ~ProgressStores() {
    for (QDialog* d : screen.findChildren<QDialog*>()) delete d;
  }

  kv::PrinterStores printerStores() {
    kv::PrinterStores s;
    s.printer = &printer;
    s.settings = loaded.settings.get();
    s.time = &time;
    s.navigator = &navigator;
    s.wallClockSeconds = [this] { return wallClock; };
    return s;
  }
  kv::PrintProgressStores stores() { return {printerStores(), options.get(), &appState}; }

  // A job of `file` in `state` with its progress and creation settings.
  void job(k5::printjob::PrintjobState state, quint32 current, quint32 total, const char* fileId = "f1",
           std::optional<k5::printjob::CreatePrintjob> startedAs = k5::printjob::CreatePrintjob()) {
    k5::printjob::PrintjobUpdate update;
    update.set_printstate(state);
    update.set_fileid(fileId);
    update.mutable_printprogress()->set_currentswath(current);
    update.mutable_printprogress()->set_totalswaths(total);
    if (startedAs) *update.mutable_startedas() = *startedAs;
    printer.reportPrintUpdate(update);
  }
  void files(std::vector<k5::filesystem::FileInfo> stored, std::vector<k5::filesystem::FileInfo> uploads = {}) {
    k5::filesystem::Filesystem fs;
    for (const auto& f : stored) (*fs.mutable_files())[f.fileid()] = f;
    for (const auto& f : uploads) (*fs.mutable_uploadfiles())[f.fileid()] = f;
    printer.reportFilesystem(fs);
  }

  QList<QDialog*> dialogs(const QString& name) const {
    QList<QDialog*> found;
    for (QDialog* d : screen.findChildren<QDialog*>()) {
      if (d->isVisible() && d->objectName() == name) found << d;
    }
    return found;
  }

  LoadedSettings loaded;
  RecordingPrinterModel printer;
  std::unique_ptr<kv::PrintOptionsModel> options = kv::loadPrintOptions(loaded.prefs);
  kv::AppState appState;
  kv::ManualUiTime time;
  kv::RootNavigator navigator;
  QWidget screen;
  qint64 wallClock = 1700000000;  // 2023-11-14 22:13:20 UTC
};

}  // namespace kv::test
