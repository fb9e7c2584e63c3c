// Raw frames through the printer event path as the link runs it: parse, then handle on the
// network model, with the shell's reactions (error and update dialogs, printer log) connected.
#include "foundation/app_settings.h"
#include "foundation/log.h"
#include "foundation/log_store.h"
#include "foundation/navigator.h"
#include "l10n/app_localizations_scope.h"
#include "printer/network_printer_model.h"
#include "printer/protocol/codec.h"
#include "shell/printer_reactions.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <memory>

namespace {

struct Silent : kv::UdpEndpoint {
  QString sendDatagram(const QByteArray&, const QHostAddress&, quint16) override { return {}; }
};

struct World {
  World() : logStore([this] { return documents.path(); }, [](const QString&) {}, [](const QString&) {}) {
    kv::RootLogger::instance().setLevel(kv::LogLevel::SHOUT);
    settings.setPrinterUrl(QStringLiteral("127.0.0.5"));
    screen = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), screen.get());
    navigator.setContext(screen.get());
    kv::NetworkPrinterModel::Options options;
    options.startTimers = false;
    options.startFirmwarePoll = false;
    options.channelFactory = [] { return std::unique_ptr<kv::PrinterChannel>(); };
    options.udpEndpointFactory = [] { return std::make_unique<Silent>(); };
    options.services.appSettings = [this] { return &settings; };
    options.services.navigator = [this] { return &navigator; };
    options.services.openPrinterUpdateDialog = [](const kv::UpdateArtifact&) {};
    model = std::make_unique<kv::NetworkPrinterModel>(std::move(options));
    // The shell's reactions: the dialogs and log records that events ask for.
    kv::reactToPrinter(*model, navigator, logStore, settings);
  }

  QTemporaryDir documents;
  kv::AppSettings settings;
  kv::LogStore logStore;
  kv::RootNavigator navigator;
  std::unique_ptr<QWidget> screen;
  std::unique_ptr<kv::NetworkPrinterModel> model;
};

// The application and the world live for the whole run and go, world first, when the fuzzer
// exits. They are the main thread's thread_local: exit() destroys those before it runs any exit
// handler or static destructor, so Qt's own globals (some first made during the run, after any
// handler this file could register) are still there for the teardown, and the leak check at exit,
// which runs last, sees only what was really lost.
struct Harness {
  static int& argc() {
    static int n = 1;
    return n;
  }
  static char** argv() {
    static char name[] = "fuzz_printer_events";
    static char* args[] = {name, nullptr};
    return args;
  }
  Harness() : app((qputenv("QT_QPA_PLATFORM", "offscreen"), argc()), argv()) {}
  QApplication app;
  google::protobuf::LogSilencer quiet;
  World world;
};

World& world() {
  thread_local Harness harness;
  return harness.world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  std::vector<std::string> repaired;
  auto parsed = kv::protocol::parseDeviceEvent(std::string_view(reinterpret_cast<const char*>(data), size), &repaired);
  if (parsed) {
    try {
      w.model->handleDeviceEvent(parsed.value());
    } catch (const std::exception&) {
      // The link logs an event it cannot handle; that is an answer, not a fault.
    }
  }
  // Dialogs the event opened go, so that each input starts from the same screen.
  for (QDialog* dialog : w.screen->findChildren<QDialog*>()) delete dialog;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
