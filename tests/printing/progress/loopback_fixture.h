#pragma once
// A network printer model linked over loopback to the fake printer, with the stores the progress
// page reads.
#include "fake_printer.h"
#include "support/printer_test_support.h"

#include "foundation/ui_time.h"
#include "printer/simulation/core/scheduler.h"
#include "printing/print_options_model.h"
#include "printing/progress/print_progress_page.h"
#include "support/fakes.h"

#include <QTest>

#include <memory>

namespace kv::test {

inline constexpr int kLoopbackWait = 30000;  // an upper bound, never waited out when all is well

struct LoopbackPrinter {
  // `scheduler`: the simulated printer's time; null: real time.
  LoopbackPrinter(const char* address, const QString& firmware, kv::sim::Scheduler* scheduler = nullptr) {
    kvfake::FakePrinter::Options o;
    o.address = QHostAddress(QString::fromLatin1(address));
    o.webSocketPort = 0;
    o.udpPort = 0;
    o.scheduler = scheduler;
    fake = std::make_unique<kvfake::FakePrinter>(o);
    QString error;
    started = fake->start(&error);
    EXPECT_TRUE(started) << error.toStdString();
    fake->setFirmwareVersion(firmware);
    env.settings.setPrinterUrl(QString::fromLatin1(address));
    kv::NetworkPrinterModel::Options options;
    options.webSocketPort = fake->webSocketPort();
    options.udpPort = fake->udpPort();
    options.httpPort = fake->httpPort();
    options.services = env.services();
    options.startFirmwarePoll = false;
    options.timing.checkInterval = std::chrono::milliseconds(100);
    model = std::make_unique<kv::NetworkPrinterModel>(options);
  }
  ~LoopbackPrinter() {
    for (QDialog* dialog : env.dialogs()) delete dialog;
  }

  bool waitConnected() {
    return QTest::qWaitFor([&] { return model->connected() && model->deviceInformation().has_value(); }, kLoopbackWait);
  }

  kv::PrinterStores printerStores() {
    kv::PrinterStores s;
    s.printer = model.get();
    s.settings = &env.settings;
    s.time = &time;
    s.navigator = &env.navigator;
    s.wallClockSeconds = [this] { return wallClock; };
    return s;
  }
  kv::PrintProgressStores stores() { return {printerStores(), options.get(), &env.appState}; }

  // Waits until the fake has received a command of this kind beyond the first `before`.
  bool waitCommand(k5::DeviceMessage::CommandCase kind, qsizetype before = 0) {
    return QTest::qWaitFor([&] { return fake->commandsOf(kind).size() > before; }, kLoopbackWait);
  }

  bool started = false;
  PrinterEnvironment env;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  std::unique_ptr<kv::PrintOptionsModel> options = kv::loadPrintOptions(prefs);
  kv::ManualUiTime time;
  qint64 wallClock = 1700000000;
  std::unique_ptr<kvfake::FakePrinter> fake;
  std::unique_ptr<kv::NetworkPrinterModel> model;
};

}  // namespace kv::test
