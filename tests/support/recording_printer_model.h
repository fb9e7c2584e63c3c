#pragma once
// The one printer model of the screen tests: the test sets its state; it records what it is asked.
#include "controls/kit_printer_views.h"
#include "foundation/app_settings.h"
#include "foundation/printer_address.h"
#include "printer/printer_model.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace kv::test {

// The kit's preview views, as start-up installs them, for the models of the tests.
inline void installTestPrinterViews() {
  if (kv::printerViews() == nullptr) kv::installKitPrinterViews();
}

class RecordingPrinterModel : public kv::PrinterModel {
  Q_OBJECT
 public:
  explicit RecordingPrinterModel(QObject* parent = nullptr) : kv::PrinterModel(parent) { installTestPrinterViews(); }

  // Where it says the printer answers HTTP: on `httpBase` (its scheme, host and port) when given,
  // else at the address of `addressSettings` when given, else as every model does.
  QUrl httpUrl(const QString& encodedPath, const QString& encodedQuery = {}) const override {
    if (httpBase) {
      QUrl url = *httpBase;
      url.setPath(QUrl::fromPercentEncoding(encodedPath.toLatin1()));
      if (!encodedQuery.isEmpty()) url.setQuery(encodedQuery, QUrl::StrictMode);
      return url;
    }
    if (addressSettings)
      return kv::printerHttpUrl(addressSettings->printerAddress().value_or(QString()), encodedPath, 80, encodedQuery);
    return kv::PrinterModel::httpUrl(encodedPath, encodedQuery);
  }
  std::optional<QUrl> httpBase;
  const kv::AppSettings* addressSettings = nullptr;

  void connect() override { ++connects; }
  using QObject::connect;
  bool sendCommand(const k5::DeviceMessage& message) override {
    if (failFrom >= 0 && static_cast<int>(commands.size() + failed.size()) >= failFrom) {
      failed.push_back(message);
      return false;
    }
    commands.push_back(message);
    return true;
  }
  bool sendUdp(const k5::DeviceMessage& message) override {
    datagrams.push_back(message);
    return true;
  }
  bool subscribeAllTopics() override { return true; }
  void pollFirmwareUpdate() override { ++firmwareChecks; }

  // The whole device information, without notifying.
  using PrinterModel::setDeviceInformation;

  // Connected or not, with the firmware version of the device information (none: no
  // information), and notifies.
  void set(bool connected, std::optional<QString> firmware) {
    setConnected(connected);
    if (firmware) {
      k5::DeviceInformation info;
      info.set_firmwareversion(firmware->toStdString());
      setDeviceInformation(info);
    } else {
      setDeviceInformation(std::nullopt);
    }
    notifyListeners();
  }

  // Reports a device state with or without a Wi-Fi address and notifies.
  void reportWifiIp(const std::optional<QString>& ip) {
    k5::DeviceState state;
    if (ip) state.set_connectedwifiip(ip->toStdString());
    setDeviceState(state);
    notifyListeners();
  }

  // Reports a settings snapshot, or a device state, and notifies.
  void reportSettings(const k5::settings::Settings& settings) {
    setSettings(settings);
    notifyListeners();
  }
  void reportDeviceState(const k5::DeviceState& state) {
    setDeviceState(state);
    notifyListeners();
  }

  // Reports a file system, drive parameters or a print update, and notifies.
  void reportFilesystem(const std::optional<k5::filesystem::Filesystem>& fs) {
    setFilesystem(fs);
    notifyListeners();
  }
  void reportDriveParams(const k5::control::DriveParams& params) {
    setDriveParams(params);
    notifyListeners();
  }
  void reportPrintUpdate(const k5::printjob::PrintjobUpdate& update) {
    setPrintUpdate(update);
    notifyListeners();
  }

  int connects = 0;
  // From this many commands on (counting refused ones), sendCommand refuses; -1: never.
  int failFrom = -1;
  std::vector<k5::DeviceMessage> failed;
  int firmwareChecks = 0;
  std::vector<k5::DeviceMessage> commands;
  std::vector<k5::DeviceMessage> datagrams;
};

}  // namespace kv::test
