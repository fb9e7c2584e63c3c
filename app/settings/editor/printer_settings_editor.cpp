/*
 * Holds pending printer settings as optionals, where an engaged slot means an unsaved edit, and
 * turns them into device messages on apply. Setters store and notify; applyToPrinter asks the
 * pages to commit, builds the whole command list, sends it in order and clears the slots only
 * after the last send succeeded. The discard question runs through the same path: its Save button
 * applies, and each caller waiting on the dialog gets the one result through answer.
 */
#include "settings/editor/printer_settings_editor.h"

#include "controls/channel_names.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/message_dialog.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "printer/protocol/fields.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

using k5::globals::InkChannel;
using protocol::makeDeviceMessage;
namespace S = k5::settings;

// Stores `value` and says whether the listeners are to hear of it: values compare by value.
template <typename T>
bool storeValue(std::optional<T>& slot, std::optional<T> value) {
  // Two empty slots are equal too, so clearing a value that was not set stays silent.
  if (slot == value) return false;
  slot = std::move(value);
  return true;
}

// Maps and lists compare by identity: every store of one notifies, clearing an empty slot does not.
template <typename T>
bool storeFresh(std::optional<T>& slot, std::optional<T> value) {
  // No comparison of contents: storing an equal map again still returns true, and only empty over
  // empty returns false.
  if (!slot && !value) return false;
  slot = std::move(value);
  return true;
}

// The messages of the values set per channel.
k5::DeviceMessage inkTemperatureMessage(InkChannel channel, qint64 value) {
  S::SetInkTemperature m;
  m.set_channel(channel);
  // The full qint64 is handed over with the field number, not narrowed here, so a value out of
  // range is not silently wrapped on the way in.
  protocol::setUInt32(m, S::SetInkTemperature::kValueFieldNumber, value);
  return makeDeviceMessage({.settingsInkTemperature = m});
}

// Binds the direction by value and returns a builder with the signature perChannel expects, so one
// function serves both the up and the down offsets.
std::function<k5::DeviceMessage(InkChannel, qint64)> vOffsetMessage(S::Direction direction) {
  return [direction](InkChannel channel, qint64 value) {
    S::SetVOffset m;
    m.set_channel(channel);
    m.set_direction(direction);
    protocol::setInt32(m, S::SetVOffset::kValueFieldNumber, value);
    return makeDeviceMessage({.settingsVerticalOffset = m});
  };
}

k5::DeviceMessage hOffsetMessage(InkChannel channel, qint64 value) {
  S::SetHOffset m;
  m.set_channel(channel);
  // Signed, unlike the ink temperature and the shot count: offsets are written with setInt32.
  protocol::setInt32(m, S::SetHOffset::kValueFieldNumber, value);
  return makeDeviceMessage({.settingsHorizontalOffset = m});
}

k5::DeviceMessage printshotNumMessage(InkChannel channel, qint64 value) {
  S::SetPrintshotNum m;
  m.set_channel(channel);
  protocol::setUInt32(m, S::SetPrintshotNum::kValueFieldNumber, value);
  return makeDeviceMessage({.settingsPrintshotNum = m});
}

}  // namespace

PrinterSettingsEditor::PrinterSettingsEditor(QObject* parent) : PrinterSettingsEditor({}, parent) {}

PrinterSettingsEditor::PrinterSettingsEditor(PrinterSettingsEditorStores services, QObject* parent)
    : QObject(parent), services_(services) {}

PrinterSettingsEditor::~PrinterSettingsEditor() {
  // Takes down a question still on screen. Its waiters are dropped without an answer, and the
  // Wi-Fi notice is left alone.
  if (discardDialog_) discardDialog_->deleteLater();
}

// Generates one setter per slot; the last argument picks the rule for notifying. With storeValue,
// setting uvIntensity to 50 twice emits changed once; with storeFresh, setting the same hOffsets
// twice emits it twice.
#define KV_EDITOR_SETTER(Name, member, Type, store)                  \
  void PrinterSettingsEditor::set##Name(std::optional<Type> value) { \
    if (store(member, std::move(value))) emit changed();             \
  }

// A new setting needs more than a line here: hasUnsavedChanges, reset and one of the command
// groups list the slots by hand as well. Left out of the first it cannot trigger an apply by
// itself, left out of the second it stays pending after a save, and left out of the third it is
// never sent.
KV_EDITOR_SETTER(InkTemperature, inkTemperature_, ChannelValues, storeFresh)
KV_EDITOR_SETTER(UvIntensity, uvIntensity_, qint64, storeValue)
KV_EDITOR_SETTER(LaserOffset, laserOffset_, LaserOffsetValue, storeValue)
KV_EDITOR_SETTER(DisconnectBehaviour, disconnectBehaviour_, k5::settings::DisconnectBehavior, storeValue)
KV_EDITOR_SETTER(VOffsetsUp, vOffsetsUp_, ChannelValues, storeFresh)
KV_EDITOR_SETTER(VOffsetsDown, vOffsetsDown_, ChannelValues, storeFresh)
KV_EDITOR_SETTER(HOffsets, hOffsets_, ChannelValues, storeFresh)
KV_EDITOR_SETTER(WheelDiameter, wheelDiameter_, qint64, storeValue)
KV_EDITOR_SETTER(PrintshotNum, printshotNum_, ChannelValues, storeFresh)
KV_EDITOR_SETTER(DwellTimeMax, dwellTimeMax_, qint64, storeValue)
KV_EDITOR_SETTER(DwellTimeStart, dwellTimeStart_, qint64, storeValue)
KV_EDITOR_SETTER(WifiChannel, wifiChannel_, qint64, storeValue)
KV_EDITOR_SETTER(WifiCountryCode, wifiCountryCode_, QString, storeValue)
KV_EDITOR_SETTER(YSpeed, ySpeed_, qint64, storeValue)
KV_EDITOR_SETTER(YResetSpeed, yResetSpeed_, qint64, storeValue)
KV_EDITOR_SETTER(AutomaticDistanceControlMode, automaticDistanceControlMode_, DistanceControlModeValue, storeValue)
KV_EDITOR_SETTER(BeeperInterval, beeperInterval_, qint64, storeValue)
KV_EDITOR_SETTER(WifiNetworks, wifiNetworks_, std::vector<k5::globals::WiFiNetwork>, storeFresh)

#undef KV_EDITOR_SETTER

bool PrinterSettingsEditor::hasUnsavedChanges() const {
  // Tests presence, not content: a pending 0, an empty text or an empty map counts as a change,
  // and nothing is compared with what the printer holds.
  return inkTemperature_ || uvIntensity_ || laserOffset_ || disconnectBehaviour_ || vOffsetsUp_ || vOffsetsDown_ ||
         hOffsets_ || wheelDiameter_ || printshotNum_ || dwellTimeMax_ || dwellTimeStart_ || wifiChannel_ ||
         wifiCountryCode_ || ySpeed_ || yResetSpeed_ || automaticDistanceControlMode_ || beeperInterval_ ||
         wifiNetworks_;
}

void PrinterSettingsEditor::reset() {
  // Goes through the setters so that each cleared slot notifies. With two values pending, changed
  // fires three times: once for each of them and once at the end. Listeners of the earlier signals
  // see a partly cleared editor.
  setInkTemperature(std::nullopt);
  setUvIntensity(std::nullopt);
  setLaserOffset(std::nullopt);
  setDisconnectBehaviour(std::nullopt);
  setVOffsetsUp(std::nullopt);
  setVOffsetsDown(std::nullopt);
  setHOffsets(std::nullopt);
  setWheelDiameter(std::nullopt);
  setPrintshotNum(std::nullopt);
  setDwellTimeMax(std::nullopt);
  setDwellTimeStart(std::nullopt);
  setWifiChannel(std::nullopt);
  setWifiCountryCode(std::nullopt);
  setYSpeed(std::nullopt);
  setYResetSpeed(std::nullopt);
  setAutomaticDistanceControlMode(std::nullopt);
  setBeeperInterval(std::nullopt);
  setWifiNetworks(std::nullopt);
  // Fires even when nothing was pending, so listeners can count on at least one signal from a
  // reset.
  emit changed();
}

RootNavigator& PrinterSettingsEditor::navigator() const {
  return services_.navigator != nullptr ? *services_.navigator : navigatorKey();
}

QString PrinterSettingsEditor::settingName(TextOf key) const {
  QWidget* context = navigator().context();
  // Texts come from the localization of the current window; without one the name is empty, and
  // commands are still built and sent.
  if (context == nullptr || key == nullptr) return QString();
  return (AppLocalizations::of(context).*key)();
}

QString PrinterSettingsEditor::channelSettingName(k5::globals::InkChannel channel) const {
  QWidget* context = navigator().context();
  if (context == nullptr) return QString();
  return channelName(channel, AppLocalizations::of(context));
}

// The commands in the order of sending; the setting whose command is being built is kept, so
// that a value that does not fit names it.
class PrinterSettingsEditor::CommandList {
 public:
  // Keeps references only, so the editor and the vector must outlive the list; buildCommands uses
  // it as a local.
  CommandList(const PrinterSettingsEditor& editor, std::vector<Command>& commands)
      : editor_(editor), commands_(commands) {}

  void add(TextOf key, const std::function<k5::DeviceMessage()>& build, bool wifi = false) {
    // Set before build runs: when build throws, push_back never happens and current() already
    // names the culprit.
    current_ = editor_.settingName(key);
    // The builder is called right here and not stored, which is why the callers' lambdas may
    // capture by reference.
    commands_.push_back({build(), current_, wifi});
  }

  // One command for each channel's value.
  void perChannel(const std::optional<ChannelValues>& values, TextOf key,
                  const std::function<k5::DeviceMessage(InkChannel, qint64)>& build) {
    // An absent map adds nothing, and neither does an empty one. A map with three channels adds
    // three commands, in the order of its entries.
    if (!values) return;
    for (const auto& [channel, value] : values->entries()) {
      current_ = editor_.settingName(key);
      // A number outside the enum gets no channel suffix, yet its command is still built. A valid
      // one reads as the setting's name followed by the channel's name in parentheses.
      if (k5::globals::InkChannel_IsValid(channel)) {
        current_ += QStringLiteral(" (%1)").arg(editor_.channelSettingName(channel));
      }
      commands_.push_back({build(channel, value), current_, false});
    }
  }

  const QString& current() const { return current_; }

 private:
  const PrinterSettingsEditor& editor_;
  std::vector<Command>& commands_;
  QString current_;
};

bool PrinterSettingsEditor::buildCommands(std::vector<Command>& commands, ApplyResult& result) const {
  // Each step builds one command; a value that does not fit throws and names its setting.
  CommandList list(*this, commands);
  // The order of these calls is the order on the wire; the network list goes last, after the
  // radio's channel and country code.
  try {
    addInkCommands(list);
    addCalibrationCommands(list);
    addDwellCommands(list);
    addWifiRadioCommands(list);
    addMachineCommands(list);
    if (wifiNetworks_)
      list.add(&AppLocalizations::settings_wifi_networks_title, [&] {
        return makeDeviceMessage({.settingsWifiNetworks = protocol::makeSetWifiNetworks(*wifiNetworks_)});
      });
  } catch (const protocol::ArgumentError& error) {
    // Commands built before the throw are still in the vector, so the caller must not send it
    // after false. Only ArgumentError is caught; other exceptions pass through.
    result.outcome = ApplyOutcome::valueRefused;
    result.refusedSetting = list.current();
    result.error = QString::fromStdString(error.what());
    return false;
  }
  return true;
}

void PrinterSettingsEditor::addInkCommands(CommandList& list) const {
  // The ink temperatures are the first commands of an apply, one per channel.
  list.perChannel(inkTemperature_, &AppLocalizations::settings_advanced_inkTemp_title, inkTemperatureMessage);
  if (uvIntensity_)
    list.add(&AppLocalizations::settings_advanced_uvIntensity_title,
             [&] { return makeDeviceMessage({.settingsUvIntensity = protocol::makeSetUVIntensity(*uvIntensity_)}); });
  if (disconnectBehaviour_)
    list.add(&AppLocalizations::settings_advanced_disconnectBehaviour_title, [&] {
      return makeDeviceMessage(
          {.settingsDisconnectBehavior = protocol::makeSetDisconnectBehavior(*disconnectBehaviour_)});
    });
}

void PrinterSettingsEditor::addCalibrationCommands(CommandList& list) const {
  // All channels of one kind go out before the next kind starts: two up offsets and one down
  // offset make three commands, both ups first.
  list.perChannel(vOffsetsUp_, &AppLocalizations::settings_calibration_verticalUp_title, vOffsetMessage(S::UP));
  list.perChannel(vOffsetsDown_, &AppLocalizations::settings_calibration_verticalDown_title, vOffsetMessage(S::DOWN));
  list.perChannel(hOffsets_, &AppLocalizations::settings_calibration_horizontal_title, hOffsetMessage);
  if (wheelDiameter_)
    list.add(&AppLocalizations::settings_advanced_wheelDiameter_title, [&] {
      return makeDeviceMessage({.settingsWheelDiameter = protocol::makeSetWheelDiameter(*wheelDiameter_)});
    });
  list.perChannel(printshotNum_, &AppLocalizations::settings_advanced_inkShotCount_title, printshotNumMessage);
}

void PrinterSettingsEditor::addDwellCommands(CommandList& list) const {
  // The maximum time goes before the start distance when both are pending; either may be sent
  // alone.
  if (dwellTimeMax_)
    list.add(&AppLocalizations::settings_dwell_max_time_title, [&] {
      return makeDeviceMessage({.settingsDwellTimeMax = protocol::makeSetDwellTimeMax(*dwellTimeMax_)});
    });
  if (dwellTimeStart_)
    list.add(&AppLocalizations::settings_dwell_apply_from_title, [&] {
      return makeDeviceMessage({.settingsDwellTimeStart = protocol::makeSetDwellTimeStart(*dwellTimeStart_)});
    });
}

void PrinterSettingsEditor::addWifiRadioCommands(CommandList& list) const {
  // The trailing true marks this command alone, and makes applyToPrinter open the Wi-Fi notice
  // just before sending it.
  if (wifiChannel_)
    list.add(
        &AppLocalizations::settings_wifi_channel_title,
        [&] { return makeDeviceMessage({.settingsWifiChannel = protocol::makeSetWifiChannel(*wifiChannel_)}); }, true);
  // Follows the channel and is not marked, so changing only the country code opens no notice.
  if (wifiCountryCode_)
    list.add(&AppLocalizations::settings_wifi_country_code_title, [&] {
      return makeDeviceMessage(
          {.settingsWifiCountryCode = protocol::makeSetWifiCountryCode(wifiCountryCode_->toStdString())});
    });
}

void PrinterSettingsEditor::addMachineCommands(CommandList& list) const {
  if (ySpeed_)
    list.add(&AppLocalizations::settings_advanced_ySpeed_title,
             [&] { return makeDeviceMessage({.settingsYSpeed = protocol::makeSetYSpeed(*ySpeed_)}); });
  if (yResetSpeed_)
    list.add(&AppLocalizations::settings_advanced_ySpeed_yResetSpeed_title,
             [&] { return makeDeviceMessage({.settingsYResetSpeed = protocol::makeSetYResetSpeed(*yResetSpeed_)}); });
  if (automaticDistanceControlMode_)
    list.add(&AppLocalizations::settings_advanced_distCtrlMode_title,
             [&] { return makeDeviceMessage({.settingsDistctrlMode = automaticDistanceControlMode_->toMessage()}); });
  if (beeperInterval_)
    list.add(&AppLocalizations::settings_beeper_length_title, [&] {
      return makeDeviceMessage({.settingsBeeperInterval = protocol::makeSetBeeperInterval(*beeperInterval_)});
    });
  // The laser offset ends this group although its slot sits near the top of the class; like the
  // distance control mode, it builds its own message through toMessage.
  if (laserOffset_)
    list.add(&AppLocalizations::settings_advanced_laserOffset_title,
             [&] { return makeDeviceMessage({.settingsLaserOffset = laserOffset_->toMessage()}); });
}

ApplyResult PrinterSettingsEditor::applyToPrinter() {
  // Must come before the check below: directly connected pages store their half-typed entries
  // during this emit, and those may be the only changes.
  emit commitRequested();
  ApplyResult result;
  if (!hasUnsavedChanges()) {
    // Nothing to send counts as success: the result is sent with 0 commands, listeners get one
    // changed, and the connection is not even looked at.
    reset();
    return result;
  }
  PrinterModel& printer = storeOrLocated(services_.printer);
  // Checked before building, so with no connection a value that does not fit is not reported yet.
  if (!printer.connected()) {
    result.outcome = ApplyOutcome::notConnected;
    report(result);
    return result;
  }
  std::vector<Command> commands;
  if (!buildCommands(commands, result)) {
    report(result);
    return result;
  }
  // From here on the messages are fixed; edits made while sending do not alter them.
  for (const Command& command : commands) {
    if (command.wifiChannel) openWifiNotice();
    if (!printer.sendCommand(command.message)) {
      result.outcome = ApplyOutcome::sendFailed;
      // For a failed send the error holds the name of the setting that did not go out. If the
      // fourth command fails, commandsSent is 3. All slots stay set, so the next apply sends those
      // three again too.
      result.error = command.setting;
      report(result);
      return result;
    }
    ++result.commandsSent;
  }
  // Reached only when no send failed; clearing earlier would lose edits that a retry needs.
  reset();
  return result;
}

void PrinterSettingsEditor::report(const ApplyResult& result) {
  QString log;
  // The log text is made first and written before any window is looked for, so a failure is
  // recorded even when no message bar can be shown.
  switch (result.outcome) {
    case ApplyOutcome::sent:
      return;
    case ApplyOutcome::notConnected:
      log = QStringLiteral("Not saving settings: the printer is not connected");
      break;
    case ApplyOutcome::valueRefused:
      log = QStringLiteral("Not saving settings: %1 does not fit: %2").arg(result.refusedSetting, result.error);
      break;
    case ApplyOutcome::sendFailed:
      log =
          QStringLiteral("Saving settings stopped after %1 commands, at %2").arg(result.commandsSent).arg(result.error);
      break;
  }
  logger_.warning(log);
  QWidget* context = navigator().context();
  if (context == nullptr) return;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  switch (result.outcome) {
    case ApplyOutcome::notConnected:
      showMessageBar(context, l10n.update_error_printer_not_connected());
      break;
    case ApplyOutcome::valueRefused:
      showMessageBar(context, l10n.settings_apply_error_value(result.refusedSetting));
      break;
    case ApplyOutcome::sendFailed:
      showMessageBar(context, l10n.settings_apply_error_incomplete());
      break;
    case ApplyOutcome::sent:
      break;
  }
}

void PrinterSettingsEditor::openWifiNotice() {
  QWidget* context = navigator().context();
  // Without a window the notice is skipped and the channel is sent all the same.
  if (context == nullptr) return;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  auto* dialog = new DocumentDialog(l10n.settings_wifi_5GHZ_saveDialog_title(),
                                    l10n.settings_wifi_5GHZ_saveDialog_content(), context);
  dialog->setObjectName(QStringLiteral("wifiNoticeDialog"));
  dialog->setCloseText(l10n.general_close());
  // Remembered only if the navigator took it; the QPointer turns null by itself once the dialog is
  // deleted.
  if (navigator().openDialog(dialog)) wifiNotice_ = dialog;
}

void PrinterSettingsEditor::confirmDiscardChanges(QObject* receiver, std::function<void(bool)> done) {
  // Lets pages store unfinished entries first; otherwise the check below could report nothing
  // pending and let the user leave with typed text lost.
  emit commitRequested();
  if (!hasUnsavedChanges()) {
    if (done) done(true);
    return;
  }
  // Whether a receiver was given is stored separately, because later a null QPointer could mean
  // either none given or one destroyed since.
  waiters_.push_back({QPointer<QObject>(receiver), receiver != nullptr, std::move(done)});
  // The open dialog will answer this waiter along with the earlier ones.
  if (discardDialog_) return;

  QWidget* context = navigator().context();
  if (context == nullptr) {
    logger_.warning(QStringLiteral("No window to ask whether to discard the changes; staying"));
    // Also removes the waiter just added, so it cannot linger and be answered by a later,
    // unrelated question.
    answer(false);
    return;
  }
  const AppLocalizations& l10n = AppLocalizations::of(context);
  auto* dialog = new MessageDialog(context, QStringLiteral("discardChangesDialog"), l10n.settings_save_dialog_title(),
                                   l10n.settings_save_dialog_content());
  QPushButton* cancel = dialog->addButton(l10n.general_cancel(), QStringLiteral("cancelButton"), ButtonRole::secondary);
  QPushButton* discard =
      dialog->addButton(l10n.settings_save_dialog_discard(), QStringLiteral("discardButton"), ButtonRole::destructive);
  QPushButton* save = dialog->addButton(l10n.general_save(), QStringLiteral("saveButton"), ButtonRole::primary);

  // The answer goes out once, whichever way the dialog ends; Escape and closing end it rejected,
  // and count as cancel.
  auto byButton = std::make_shared<bool>(false);
  // Leaves byButton false on purpose: the rejection reaches the finished handler below, which
  // gives the answer, just as for Escape.
  connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
  connect(discard, &QPushButton::clicked, this, [this, dialog, byButton] {
    *byButton = true;
    // accept emits finished synchronously, so the flag has to be set by now; otherwise that
    // handler would answer false before the edits are discarded.
    dialog->accept();
    // Reset precedes the answer so that the waiters find no unsaved changes when they leave.
    reset();
    answer(true);
  });
  connect(save, &QPushButton::clicked, this, [this, dialog, byButton] {
    // Closed first, so that a notice the apply opens is not stacked under it.
    *byButton = true;
    dialog->accept();
    // A failed apply answers false, so the callers stay on their page with the edits kept.
    answer(applyToPrinter().ok());
  });
  connect(dialog, &QDialog::finished, this, [this, byButton](int) {
    if (!*byButton) answer(false);
  });
  // Recorded before opening, so that answer can clear it again if the navigator refuses the
  // dialog.
  discardDialog_ = dialog;
  if (!navigator().openDialog(dialog)) answer(false);
}

void PrinterSettingsEditor::answer(bool mayLeave) {
  // Cleared before the callbacks run, so that one of them may ask again and get a new dialog
  // instead of joining the finished one.
  discardDialog_ = nullptr;
  std::vector<Waiter> waiters;
  // The callbacks run over a local list: a new request made inside one appends to waiters_ without
  // disturbing this loop, and no waiter is answered twice.
  waiters.swap(waiters_);
  for (Waiter& waiter : waiters) {
    // With one live receiver, one destroyed and one never given, two callbacks run: the destroyed
    // one's is skipped.
    if ((waiter.receiver || !waiter.tied) && waiter.done) waiter.done(mayLeave);
  }
}

}  // namespace kv
