#pragma once
// Shared pieces of the widget tests: English texts on the application object, a printer model
// whose state the test sets, and helpers to find dialogs.
#include "foundation/widgets/route_navigator.h"
#include "printer/printer_model.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <optional>

namespace kv::test {

class FakePrinterModel : public PrinterModel {
  Q_OBJECT
 public:
  using PrinterModel::PrinterModel;

  void connect() override {}
  using QObject::connect;
  bool sendCommand(const k5::DeviceMessage&) override { return true; }
  bool sendUdp(const k5::DeviceMessage&) override { return true; }
  bool subscribeAllTopics() override { return true; }

  void set(bool connected, std::optional<QString> firmware) {
    setConnected(connected);
    if (firmware) {
      k5::DeviceInformation info;
      info.set_firmwareversion(firmware->toStdString());
      setDeviceInformation(info);
    } else {
      setDeviceInformation(std::nullopt);
    }
    emit changed();
  }
};

// A page that hosts named routes and remembers what was pushed.
class RecordingRouteHost : public QWidget, public RouteHost {
 public:
  using QWidget::QWidget;
  bool pushNamed(const QString& route) override {
    pushed.push_back(route);
    return true;
  }
  std::vector<QString> pushed;
};

// The visible top-level dialog with this object name, or null.
QDialog* visibleDialog(const QString& objectName);
// Runs pending deferred deletions.
void flushDeletes();

}  // namespace kv::test
