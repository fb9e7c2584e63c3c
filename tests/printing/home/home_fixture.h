#pragma once
// The main page's stores for its widget tests: a printer whose reported state the test sets,
// loaded settings, the print options, the flow store and the page's actions.
#include "support/page_fixture.h"
#include "support/widget_test_support.h"

#include "foundation/navigator.h"
#include "printing/app_state.h"
#include "printing/home/home_actions.h"
#include "printing/home/print_step_switcher.h"
#include "printing/print_options_model.h"

#include <gtest/gtest.h>

namespace kv::test {

class HomePrinter : public RecordingPrinterModel {
 public:
  using PrinterModel::setConnected;
  using PrinterModel::setDeviceInformation;
  using PrinterModel::setDriveParams;
  using PrinterModel::setFilesystem;
  using PrinterModel::setIndexingProgress;
  using PrinterModel::setOpState;
  using PrinterModel::setPendingUpdate;
  using PrinterModel::setPrintUpdate;
  using PrinterModel::setSettings;
  using RecordingPrinterModel::RecordingPrinterModel;

  void printState(k5::printjob::PrintjobState state, unsigned current = 0, unsigned total = 0) {
    k5::printjob::PrintjobUpdate update;
    update.set_printstate(state);
    if (total > 0 || current > 0) {
      update.mutable_printprogress()->set_currentswath(current);
      update.mutable_printprogress()->set_totalswaths(total);
    }
    setPrintUpdate(update);
    notifyListeners();
  }
  // A file system with one stored file of this print height, an upper limit and a head height
  // that leave `roomMm` of printable height from the bottom-left start.
  void fileAndRoom(const QString& id, std::uint64_t heightMm, std::int64_t roomMm) {
    k5::filesystem::Filesystem fs;
    (*fs.mutable_files())[id.toStdString()].set_printheight(heightMm);
    setFilesystem(fs);
    k5::control::DriveParams params;
    params.mutable_verticalhardupperlimit()->set_data(roomMm * 1000 + 230000);
    setDriveParams(params);
    notifyListeners();
  }
};

struct HomeStores {
  HomeStores() {
    navigator.setContext(&screen);
    screen.resize(1200, 800);
    printer.set(true, QStringLiteral("2.1.21"));
  }
  RootNavigator navigator;
  LoadedSettings loaded;
  AppSettings& settings = *loaded.settings;
  HomePrinter printer;
  std::unique_ptr<PrintOptionsModel> options = loadPrintOptions(loaded.prefs);
  AppState state;
  HomeActions actions;
  PrintStepPages pages;
  // Last, so that the widgets on it go before the stores they watch.
  QWidget screen;
};

}  // namespace kv::test
