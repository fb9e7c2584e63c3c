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

  bool connected() const override { return connected_; }
  qint64 verticalPosition() const override { return 0; }
  qint64 headDistance() const override { return 0; }
  std::optional<qint64> carDistance() const override { return std::nullopt; }
  std::optional<double> indexingProgress() const override { return std::nullopt; }
  void sendCommand(const k5::DeviceMessage&) override {}
  void sendUdp(const k5::DeviceMessage&) override {}
  void subscribeAllTopics() override {}
  bool isFirmwareAtLeast(const QString& required) const override {
    return connected_ && firmware_ && firmwareSatisfies(required, *firmware_);
  }
  std::optional<QString> firmwareVersion() const override { return firmware_; }

  void set(bool connected, std::optional<QString> firmware) {
    connected_ = connected;
    firmware_ = std::move(firmware);
    emit changed();
  }

 private:
  bool connected_ = false;
  std::optional<QString> firmware_;
};

// A page that hosts named routes and remembers what was pushed.
class RecordingRouteHost : public QWidget, public RouteNavigator {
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
