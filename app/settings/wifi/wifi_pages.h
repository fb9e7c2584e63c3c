#pragma once
// The printer's Wi-Fi: the networks it knows and its access point's country, band and channel.
// The page edits copies and hands whole values to the PrinterSettingsEditor; the channels offered
// per country come from the shipped channel table.
#include "foundation/log.h"
#include "settings/pages/printer_settings_page.h"
#include "settings/editor/settings_values.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace kv {

class DropdownField;

inline constexpr const char* kWifiChannelAsset = ":/assets/wifi-channels.json";
inline constexpr const char* kFallbackCountry = "00";
inline constexpr int kFallbackChannel = 6;

// Country codes with their channels, in the order of the file.
class WifiChannelTable {
 public:
  struct Country {
    QString code;
    std::vector<qint64> channels;
  };

  // One JSON object of country code -> array of channel numbers. A malformed text gives an empty
  // table; a value that is not an array, or a channel that is not a whole number 1..255, is
  // logged under `logger` and skipped.
  static WifiChannelTable parse(const QByteArray& json, const Logger& logger);

  const std::vector<Country>& countries() const { return countries_; }
  bool contains(const QString& code) const { return channels(code) != nullptr; }
  const std::vector<qint64>* channels(const QString& code) const;

 private:
  std::vector<Country> countries_;
};

// 2.4 GHz: below 15; 5 GHz: above 35.
bool isFiveGhzChannel(qint64 channel);
bool isTwoGhzChannel(qint64 channel);

// One edited network; the key stays with it while the page's list is edited.
struct WifiNetworkRow {
  int key = 0;
  QString ssid;
  QString passphrase;
};

class WifiNetworksPage : public PrinterSettingsPage {
  Q_OBJECT
 public:
  WifiNetworksPage(WifiChannelTable table, const SettingsPageStores& stores = {}, QWidget* parent = nullptr);

  const std::vector<WifiNetworkRow>& networks() const { return networks_; }
  const QString& editedCountry() const { return country_; }
  qint64 editedChannel() const { return channel_; }
  bool fiveGhz() const { return fiveGhz_; }

  DropdownField* countryMenu() const { return countryMenu_; }
  DropdownField* bandMenu() const { return bandMenu_; }
  DropdownField* channelMenu() const { return channelMenu_; }
  QPushButton* addButton() const { return add_; }
  // The rows' widgets, in list order.
  QList<QWidget*> networkRows() const;

  // Opens the dialog for the entry with `key`; none: a new entry.
  void openNetworkDialog(std::optional<int> key);
  void openDeleteDialog(int key);

  // The dialog's save: the entry with `key` gets the texts; a new or vanished one is appended.
  // Then the whole list is pending.
  void saveNetwork(std::optional<int> key, const QString& ssid, const QString& passphrase);
  void removeNetwork(int key);

 protected:
  void refresh() override;

 private:
  void takePrinterValues();
  void normalise();
  void rebuildRows();
  void refreshMenus();
  void storeNetworks();
  void chooseCountry(const QString& code);
  void chooseBand(bool fiveGhz);
  void chooseChannel(qint64 channel);
  void dropEditsNoLongerPending();

  WifiChannelTable table_;
  Logger logger_{QStringLiteral("WifiNetworksPage")};
  bool seenAny_ = false;
  std::vector<k5::globals::WiFiNetwork> seenNetworks_;
  QString seenCountry_;
  qint64 seenChannel_ = 0;
  std::vector<WifiNetworkRow> networks_;
  QString country_;
  qint64 channel_ = 0;
  bool fiveGhz_ = false;
  int nextKey_ = 1;
  // Which values this page handed to the editor; once the editor holds none (saved or
  // discarded), the page shows the printer's value again.
  bool networksStored_ = false;
  bool countryStored_ = false;
  bool channelStored_ = false;
  QString shownConnection_;  // ssid + address the rows were built with

  QVBoxLayout* rows_;
  QPushButton* add_;
  DropdownField* countryMenu_;
  DropdownField* bandMenu_;
  DropdownField* channelMenu_;
};

// Adds or edits one network of the page. Holds the entry's key, never an index.
class WifiNetworkDialog : public QDialog {
  Q_OBJECT
 public:
  WifiNetworkDialog(WifiNetworksPage& page, std::optional<int> key, QWidget* parent = nullptr);
  QLineEdit* ssidField() const { return ssid_; }
  QLineEdit* passphraseField() const { return passphrase_; }
  QPushButton* okButton() const { return ok_; }

 private:
  void submit();

  QPointer<WifiNetworksPage> page_;
  std::optional<int> key_;
  QLineEdit* ssid_;
  QLineEdit* passphrase_;
  QPushButton* ok_;
};

// The Wi-Fi entry: reads the channel table when first shown, with a progress indicator until it
// is there, then shows the networks page with it.
class WifiChannelTableLoader : public QWidget {
  Q_OBJECT
 public:
  explicit WifiChannelTableLoader(const SettingsPageStores& stores = {}, QString assetPath = kWifiChannelAsset,
                                  QWidget* parent = nullptr);
  WifiNetworksPage* page() const { return page_; }
  QWidget* progress() const { return progress_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load();

  SettingsPageStores stores_;
  QString assetPath_;
  Logger logger_{QStringLiteral("WifiChannelTableLoader")};
  QStackedLayout* stack_;
  QWidget* progress_;
  WifiNetworksPage* page_ = nullptr;
  bool loading_ = false;
};

}  // namespace kv
