#pragma once
// The machine controls against the simulated printer in virtual time: a printer mock that also
// records what it is asked to send, hand-driven time for the controls, English texts and a root
// navigator whose dialogs the test finds.
#include "support/page_fixture.h"

#include "controls/printer_stores.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/ui_time.h"
#include "l10n/app_localizations_scope.h"
#include "printer/simulation/printer_mock.h"

#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

namespace kv::test {

// The simulated printer; every command and datagram handed to it is recorded before it is
// answered (50 ms later, in virtual time).
class RecordingPrinterMock : public kv::PrinterMock {
  Q_OBJECT
 public:
  explicit RecordingPrinterMock(std::shared_ptr<kv::sim::ManualScheduler> scheduler)
      : kv::PrinterMock(optionsFor(std::move(scheduler))) {}
  bool sendCommand(const k5::DeviceMessage& message) override {
    commands.push_back(message);
    return kv::PrinterMock::sendCommand(message);
  }
  bool sendUdp(const k5::DeviceMessage& message) override {
    datagrams.push_back(message);
    return kv::PrinterMock::sendCommand(message);
  }
  void clear() {
    commands.clear();
    datagrams.clear();
  }
  std::vector<k5::DeviceMessage> commands;
  std::vector<k5::DeviceMessage> datagrams;

 private:
  static Options optionsFor(std::shared_ptr<kv::sim::ManualScheduler> scheduler) {
    Options o;
    o.applicationSupportDirectory = [] { return QString(); };
    o.scheduler = std::move(scheduler);
    o.console = [](const QString&) {};
    return o;
  }
};

struct MachineFixture {
  MachineFixture() {
    screen = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), screen.get());
    screen->resize(1200, 800);
    navigator.setContext(screen.get());
  }
  ~MachineFixture() {
    for (QDialog* d : dialogs()) delete d;
  }

  kv::PrinterStores stores() {
    kv::PrinterStores s;
    s.printer = &printer;
    s.settings = loaded.settings.get();
    s.time = &time;
    s.navigator = &navigator;
    s.wallClockSeconds = [this] { return wallClock; };
    return s;
  }
  // Moves the simulated printer's clock: answers and scheduled steps run, and the screens show
  // them as at their next frame.
  void advance(std::chrono::milliseconds ms) {
    scheduler->advance(ms);
    kv::CoalescedRefresh::flushAll();
  }
  // Connected, and every queued answer handled.
  void connect() { advance(std::chrono::milliseconds(kv::PrinterMock::kConnectDelay)); }
  void scenario(const std::function<void(kv::sim::PrinterState&)>& change) {
    kv::sim::PrinterState state = printer.simulation().state();
    change(state);
    printer.setScenario(state);
    kv::CoalescedRefresh::flushAll();
  }
  // The open dialogs on the navigator's screen with this name.
  QList<QDialog*> dialogs(const QString& name = QString()) const {
    QList<QDialog*> found;
    for (QDialog* d : screen->findChildren<QDialog*>()) {
      if (d->isVisible() && (name.isEmpty() || d->objectName() == name)) found << d;
    }
    return found;
  }
  QDialog* dialog(const QString& name) const {
    const auto found = dialogs(name);
    return found.isEmpty() ? nullptr : found.back();
  }
  static QPushButton* button(QWidget* in, const char* name) {
    return in ? in->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
  }

  LoadedSettings loaded;
  std::shared_ptr<kv::sim::ManualScheduler> scheduler = std::make_shared<kv::sim::ManualScheduler>();
  RecordingPrinterMock printer{scheduler};
  kv::ManualUiTime time;
  kv::RootNavigator navigator;
  std::unique_ptr<QWidget> screen;
  qint64 wallClock = 1700000000;
};

}  // namespace kv::test
