#pragma once
// Stands in place of a feature that the connected printer's firmware cannot offer, and says
// why: the app is outdated, no printer is connected, the printer has not reported its firmware
// yet, or its firmware is older than the feature needs.
#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace kv {

class AppSettings;
class BusySpinner;
class PrinterModel;

enum class FirmwareNoticeCase { appOutdated, notConnected, waitingForFirmware, firmwareOutdated };

// Which notice applies, in this order: app outdated (connected, known firmware newer than the
// newest known one), not connected, waiting (connected, firmware unknown), firmware outdated.
FirmwareNoticeCase firmwareNoticeCase(const PrinterModel& printer);

class FirmwareRequirementNotice : public QFrame {
  Q_OBJECT
 public:
  // Watches both stores; they must outlive the notice.
  FirmwareRequirementNotice(QString requiredVersion, PrinterModel& printer, AppSettings& settings,
                            QWidget* parent = nullptr);
  // The printer model and app settings registered in serviceLocator.
  explicit FirmwareRequirementNotice(QString requiredVersion, QWidget* parent = nullptr);

  const QString& requiredVersion() const { return requiredVersion_; }
  FirmwareNoticeCase currentCase() const { return case_; }
  // The notice's text (the title while waiting).
  QString text() const;
  bool showsSpinner() const;
  QLabel* textLabel() const { return text_; }

 signals:
  // The address text was tapped; "/settings" has been pushed.
  void settingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();

  QString requiredVersion_;
  QPointer<PrinterModel> printer_;
  QPointer<AppSettings> settings_;
  FirmwareNoticeCase case_ = FirmwareNoticeCase::notConnected;
  QLabel* text_;
  BusySpinner* spinner_;
};

}  // namespace kv
