#pragma once
// The printer connection and state store. Two implementations are registered under this type
// (the network model and the simulated printer), so no caller can tell which one it talks to.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace k5 {
class DeviceMessage;
}

namespace kv {

class PrinterModel : public QObject {
  Q_OBJECT
 public:
  // The newest firmware this application knows.
  static constexpr const char* kNewestKnownFirmware = "2.1.21";

  using QObject::QObject;
  ~PrinterModel() override = default;

  // True while the link to the printer is up.
  virtual bool connected() const = 0;
  // Micrometres, following each drive position report.
  virtual qint64 verticalPosition() const = 0;
  virtual qint64 headDistance() const = 0;
  virtual std::optional<qint64> carDistance() const = 0;
  // The last file-indexing progress as a fraction; none before the first report.
  virtual std::optional<double> indexingProgress() const = 0;

  // Writes the command to the printer at once; outcomes come back as events.
  virtual void sendCommand(const k5::DeviceMessage& message) = 0;
  // Sends the command as one UDP datagram to the printer.
  virtual void sendUdp(const k5::DeviceMessage& message) = 0;
  // Subscribes to every topic anew.
  virtual void subscribeAllTopics() = 0;
  // True only while connected with known device information whose firmware is at least
  // `required` and at most kNewestKnownFirmware.
  virtual bool isFirmwareAtLeast(const QString& required) const = 0;
  // The firmware version of the printer's device information; none until it has been reported.
  virtual std::optional<QString> firmwareVersion() const { return std::nullopt; }
  // The newest firmware this application knows.
  virtual QString newestKnownFirmware() const { return QString::fromLatin1(kNewestKnownFirmware); }

  // The comparison behind isFirmwareAtLeast: required <= reported <= newest, part by part as
  // numbers; false when any text is not three dot-separated numbers.
  static bool firmwareSatisfies(const QString& required, const QString& reported,
                                const QString& newest = QString::fromLatin1(kNewestKnownFirmware));
  // The same comparison of two versions: negative, zero or positive as a is below, equal to or
  // above b; none when either text is not three dot-separated numbers.
  static std::optional<int> compareFirmware(const QString& a, const QString& b);

 signals:
  void changed();
};

// A model that is never connected: it drops commands and reports nothing.
class DisconnectedPrinterModel : public PrinterModel {
  Q_OBJECT
 public:
  using PrinterModel::PrinterModel;
  bool connected() const override { return false; }
  qint64 verticalPosition() const override { return 0; }
  qint64 headDistance() const override { return 0; }
  std::optional<qint64> carDistance() const override { return std::nullopt; }
  std::optional<double> indexingProgress() const override { return std::nullopt; }
  void sendCommand(const k5::DeviceMessage&) override {}
  void sendUdp(const k5::DeviceMessage&) override {}
  void subscribeAllTopics() override {}
  bool isFirmwareAtLeast(const QString&) const override { return false; }
};

// The model for this run: the simulated printer when `usePrinterMock`, else the network model.
std::unique_ptr<PrinterModel> createPrinterModel(bool usePrinterMock);

}  // namespace kv
