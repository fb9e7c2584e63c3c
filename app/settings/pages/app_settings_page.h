#pragma once
// The app settings section of the settings page: language, release channel, units, theme, the
// connection to the printer and its address, and the simulated printer. Every control reads
// AppSettings and writes it through its setters; the section follows every change it shows.
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kv {

class AppLocalizations;
class AppSettings;
class DropdownField;
class PrintOptionsModel;
class PrinterModel;
class RootNavigator;
class ThemeModeChooser;
class ToggleSwitch;

// Where the section finds its collaborators; a null store is taken from the service registry.
struct AppSettingsPageStores {
  AppSettings* settings = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* printOptions = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  std::function<void(int code)> exit;  // empty: exitApplication
};

// The entry value "System Default" stands for.
inline constexpr const char* kSystemLanguageValue = "none";
// The channel names offered, "Alpha" only in service mode or when it already is the channel.
QStringList releaseChannelEntries(bool servixMode, const QString& currentChannel);
// The language entry shown for a stored locale: the code when it is one of the supported
// languages, else "none".
QString languageMenuValue(const std::optional<QString>& locale);
// Shown when the entered printer address is refused; the old address stays.
QString invalidPrinterAddressMessage(const AppLocalizations& texts);

class AppSettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit AppSettingsPage(QWidget* parent = nullptr);
  explicit AppSettingsPage(AppSettingsPageStores services, QWidget* parent = nullptr);

  DropdownField* languageMenu() const { return language_; }
  DropdownField* releaseChannelMenu() const { return channel_; }
  QToolButton* releaseChannelResetButton() const { return channelReset_; }
  DropdownField* unitMenu() const { return unit_; }
  ThemeModeChooser* themeModeChooser() const { return theme_; }
  ToggleSwitch* connectionSwitch() const { return connection_; }
  // The address field, its buttons and the simulated-printer switch; hidden while offline.
  QWidget* printerControls() const { return printerControls_; }
  QLineEdit* printerAddressField() const { return address_; }
  // Shown under the field while the stored address is one the settings refuse.
  QLabel* printerAddressError() const { return addressError_; }
  QToolButton* copyWifiAddressButton() const { return copyWifi_; }
  QToolButton* resetAddressButton() const { return resetAddress_; }
  ToggleSwitch* simulationSwitch() const { return simulation_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  // Language, release channel and units.
  void buildMenus(QVBoxLayout* layout, const AppLocalizations& texts);
  void buildThemeSection(QVBoxLayout* layout, const AppLocalizations& texts);
  void buildConnectionSwitch(QVBoxLayout* layout, const AppLocalizations& texts);
  // A switch that hands the user's changes to `apply`, not those the page shows from the settings.
  ToggleSwitch* settingSwitch(const QString& name, void (AppSettingsPage::*apply)(bool));
  // The address and the simulated printer, shown only while online.
  void buildPrinterControls(QVBoxLayout* layout, const AppLocalizations& texts);
  void buildAddressRow(QVBoxLayout* controls, const AppLocalizations& texts);
  // Copy the printer's Wi-Fi address and reset the address, starting top pixels down.
  QVBoxLayout* buildAddressButtons(int top, const AppLocalizations& texts);
  void refresh();
  void chooseLanguage(const QString& value);
  void chooseReleaseChannel(const QString& channel);
  void resetDismissedUpdate();
  void setConnection(bool on);
  void commitAddress(const QString& text);
  // Commits a typed address that was not committed yet (the window closes, the app quits).
  void commitPendingAddress();
  void setAddressAndReconnect(const QString& address);
  void setSimulation(bool on);
  void openRestartQuestion();
  QString connectedWifiIp() const;

  AppSettingsPageStores services_;
  AppSettings& settings_;
  DropdownField* language_ = nullptr;
  DropdownField* channel_ = nullptr;
  QToolButton* channelReset_ = nullptr;
  DropdownField* unit_ = nullptr;
  ThemeModeChooser* theme_ = nullptr;
  ToggleSwitch* connection_ = nullptr;
  QWidget* printerControls_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* addressError_ = nullptr;
  QToolButton* copyWifi_ = nullptr;
  QToolButton* resetAddress_ = nullptr;
  ToggleSwitch* simulation_ = nullptr;
  QStringList shownChannels_;
  QPointer<QWidget> watchedWindow_;
  bool updating_ = false;
};

}  // namespace kv
