#pragma once
// The edit model of the printer settings pages: the values the pages hand over, pending until
// the user saves them, then sent to the printer one command per value (or per channel).
#include "foundation/log.h"
#include "settings/editor/settings_values.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

namespace kv {

class AppLocalizations;
class PrinterModel;
class RootNavigator;

// One text of the tables, by its accessor.
using TextOf = QString (AppLocalizations::*)() const;

struct PrinterSettingsEditorStores {
  PrinterModel* printer = nullptr;     // null: the registered printer model, looked up at apply
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
};

enum class ApplyOutcome {
  sent,          // every pending value was handed to the printer; the edits are gone
  notConnected,  // nothing sent, the edits stay
  valueRefused,  // a value does not fit its command: nothing sent, the edits stay
  sendFailed,    // the link failed midway: the commands before went out, the edits stay
};

struct ApplyResult {
  ApplyOutcome outcome = ApplyOutcome::sent;
  int commandsSent = 0;
  QString refusedSetting;  // the setting's localized name, for valueRefused
  QString error;           // what the protocol or the link said
  bool ok() const { return outcome == ApplyOutcome::sent; }
};

class PrinterSettingsEditor : public QObject {
  Q_OBJECT
 public:
  explicit PrinterSettingsEditor(QObject* parent = nullptr);
  explicit PrinterSettingsEditor(PrinterSettingsEditorStores services, QObject* parent = nullptr);
  ~PrinterSettingsEditor() override;

  // ---- Pending values, in the units of the printer's Settings ---------------------------------
  // Numbers, enums and texts notify only when they change, the two messages when they differ by
  // value; the maps and the network list notify on every store (a writer hands over a fresh one).

  const std::optional<ChannelValues>& inkTemperature() const { return inkTemperature_; }
  std::optional<qint64> uvIntensity() const { return uvIntensity_; }
  const std::optional<LaserOffsetValue>& laserOffset() const { return laserOffset_; }
  std::optional<k5::settings::DisconnectBehavior> disconnectBehaviour() const { return disconnectBehaviour_; }
  const std::optional<ChannelValues>& vOffsetsUp() const { return vOffsetsUp_; }
  const std::optional<ChannelValues>& vOffsetsDown() const { return vOffsetsDown_; }
  const std::optional<ChannelValues>& hOffsets() const { return hOffsets_; }
  std::optional<qint64> wheelDiameter() const { return wheelDiameter_; }
  const std::optional<ChannelValues>& printshotNum() const { return printshotNum_; }
  std::optional<qint64> dwellTimeMax() const { return dwellTimeMax_; }
  std::optional<qint64> dwellTimeStart() const { return dwellTimeStart_; }
  std::optional<qint64> wifiChannel() const { return wifiChannel_; }
  const std::optional<QString>& wifiCountryCode() const { return wifiCountryCode_; }
  std::optional<qint64> ySpeed() const { return ySpeed_; }
  std::optional<qint64> yResetSpeed() const { return yResetSpeed_; }
  const std::optional<DistanceControlModeValue>& automaticDistanceControlMode() const {
    return automaticDistanceControlMode_;
  }
  std::optional<qint64> beeperInterval() const { return beeperInterval_; }
  const std::optional<std::vector<k5::globals::WiFiNetwork>>& wifiNetworks() const { return wifiNetworks_; }

  void setInkTemperature(std::optional<ChannelValues> value);
  void setUvIntensity(std::optional<qint64> value);
  void setLaserOffset(std::optional<LaserOffsetValue> value);
  void setDisconnectBehaviour(std::optional<k5::settings::DisconnectBehavior> value);
  void setVOffsetsUp(std::optional<ChannelValues> value);
  void setVOffsetsDown(std::optional<ChannelValues> value);
  void setHOffsets(std::optional<ChannelValues> value);
  void setWheelDiameter(std::optional<qint64> value);
  void setPrintshotNum(std::optional<ChannelValues> value);
  void setDwellTimeMax(std::optional<qint64> milliseconds);
  void setDwellTimeStart(std::optional<qint64> centimetres);
  void setWifiChannel(std::optional<qint64> value);
  void setWifiCountryCode(std::optional<QString> value);
  void setYSpeed(std::optional<qint64> value);
  void setYResetSpeed(std::optional<qint64> value);
  void setAutomaticDistanceControlMode(std::optional<DistanceControlModeValue> value);
  void setBeeperInterval(std::optional<qint64> value);
  void setWifiNetworks(std::optional<std::vector<k5::globals::WiFiNetwork>> value);

  bool hasUnsavedChanges() const;

  // Clears every pending value (each one that was set notifies), then notifies once more.
  void reset();

  // Sends every pending value in the fixed order and then resets. Every command is built first,
  // so a value that does not fit sends nothing; a printer that is not connected gets nothing;
  // a send that fails stops there. Whatever is not `sent` keeps the edits and is shown in the
  // message bar. Opens the Wi-Fi notice, without waiting for it, before the Wi-Fi channel goes.
  ApplyResult applyToPrinter();

  // Whether the caller may leave its page: `done` gets true at once when nothing is pending;
  // otherwise after the discard dialog (cancel, Escape or closing: false; discard: true after
  // reset; save: true only when the apply succeeded). The dialog opens with QDialog::open(), one
  // at a time: a request while it is open shares its answer. `done` is dropped when `receiver`
  // is gone by then.
  void confirmDiscardChanges(QObject* receiver, std::function<void(bool)> done);

  // The discard dialog while it is open, and the Wi-Fi notice last opened while it is open.
  QDialog* discardDialog() const { return discardDialog_; }
  QDialog* wifiNotice() const { return wifiNotice_; }

 signals:
  void changed();
  // Pages commit entries still being typed (their fields store on focus loss) when this fires:
  // before an apply and before the discard question.
  void commitRequested();

 private:
  struct Command {
    k5::DeviceMessage message;
    QString setting;
    bool wifiChannel = false;
  };
  // Every pending value's command, in the order of sending; false with `result` filled when a
  // value does not fit.
  bool buildCommands(std::vector<Command>& commands, ApplyResult& result) const;
  class CommandList;
  // The groups of commands, each in its place in the order of sending.
  void addInkCommands(CommandList& list) const;
  void addCalibrationCommands(CommandList& list) const;
  void addDwellCommands(CommandList& list) const;
  void addWifiRadioCommands(CommandList& list) const;
  // The speeds, the distance control, the beeper and the laser offset.
  void addMachineCommands(CommandList& list) const;
  QString settingName(TextOf key) const;
  QString channelSettingName(k5::globals::InkChannel channel) const;
  void report(const ApplyResult& result);
  void openWifiNotice();
  void answer(bool mayLeave);
  RootNavigator& navigator() const;

  PrinterSettingsEditorStores services_;
  Logger logger_{QStringLiteral("PrinterSettingsEditor")};

  std::optional<ChannelValues> inkTemperature_;
  std::optional<qint64> uvIntensity_;
  std::optional<LaserOffsetValue> laserOffset_;
  std::optional<k5::settings::DisconnectBehavior> disconnectBehaviour_;
  std::optional<ChannelValues> vOffsetsUp_;
  std::optional<ChannelValues> vOffsetsDown_;
  std::optional<ChannelValues> hOffsets_;
  std::optional<qint64> wheelDiameter_;
  std::optional<ChannelValues> printshotNum_;
  std::optional<qint64> dwellTimeMax_;
  std::optional<qint64> dwellTimeStart_;
  std::optional<qint64> wifiChannel_;
  std::optional<QString> wifiCountryCode_;
  std::optional<qint64> ySpeed_;
  std::optional<qint64> yResetSpeed_;
  std::optional<DistanceControlModeValue> automaticDistanceControlMode_;
  std::optional<qint64> beeperInterval_;
  std::optional<std::vector<k5::globals::WiFiNetwork>> wifiNetworks_;

  struct Waiter {
    QPointer<QObject> receiver;
    bool tied = false;  // false: no receiver was given, the answer always goes out
    std::function<void(bool)> done;
  };
  std::vector<Waiter> waiters_;
  QPointer<QDialog> discardDialog_;
  QPointer<QDialog> wifiNotice_;
};

}  // namespace kv
