#pragma once
// What the app settings tests share: a printer model that records what it is asked, settings
// loaded from a fake preference store in a temporary folder, and English texts.
#include "fakes.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "printer/printer_model.h"
#include "printing/print_options_model.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kvtest {

class RecordingPrinterModel : public kv::PrinterModel {
  Q_OBJECT
 public:
  using kv::PrinterModel::PrinterModel;

  void connect() override { ++connects; }
  using QObject::connect;
  bool sendCommand(const k5::DeviceMessage& message) override {
    commands.push_back(message);
    return true;
  }
  bool sendUdp(const k5::DeviceMessage&) override { return true; }
  bool subscribeAllTopics() override { return true; }
  void pollFirmwareUpdate() override { ++firmwareChecks; }

  // Reports a device state with or without a Wi-Fi address and notifies.
  void reportWifiIp(const std::optional<QString>& ip) {
    k5::DeviceState state;
    if (ip) state.set_connectedwifiip(ip->toStdString());
    setDeviceState(state);
    notifyListeners();
  }

  int connects = 0;
  int firmwareChecks = 0;
  std::vector<k5::DeviceMessage> commands;
};

struct LoadedSettings {
  QTemporaryDir dir;
  std::shared_ptr<FakePreferenceStore> prefs = std::make_shared<FakePreferenceStore>();
  kv::RootNavigator navigator;  // never given a context here: no start-up dialogs
  std::unique_ptr<kv::AppSettings> settings = std::make_unique<kv::AppSettings>();

  // `values` are in the store before the load.
  explicit LoadedSettings(const QMap<QString, QVariant>& values = {}) {
    prefs->values = values;
    prefs->values.insert("agreedToTermsVersion", 1);
    kv::SettingsEnvironment env;
    env.preferences = prefs;
    env.documentsDirectory = dir.path() + "/Documents/korVane";
    env.platformLocaleName = "en_US";
    env.assetRoot = makeAssets(dir.path());
    env.appVersion = "1.0.0";
    env.navigator = &navigator;
    env.showTerms = [](kv::AppSettings&, QWidget*) {};
    env.showChangelog = [](kv::AppSettings&, QWidget*) {};
    settings->loadSettings(env);
    prefs->clearLog();
  }
};

}  // namespace kvtest
