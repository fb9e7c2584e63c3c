/*
 * Builds the Wi-Fi settings page from a JSON table that lists the channels of each country. The
 * loader shows a busy bar, reads the table's asset after it is first shown, then puts the page in
 * the bar's place. For networks, country and channel the page keeps the printer's last reported
 * value beside the one on screen: a refresh takes over a value only where the printer's has
 * changed, so the user's edits survive other updates. Edits go to the printer settings editor as
 * pending values; when the editor no longer holds one, the page returns to the printer's last
 * value. Rows and dialogs name a network by key, not by position.
 */
#include "settings/wifi/wifi_pages.h"

#include "foundation/theme.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "settings/editor/printer_settings_editor.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_dialog.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace kv {

namespace {

constexpr int kLabelWidth = 200;
constexpr int kMenuWidth = 200;
constexpr int kMenuHeight = 48;
constexpr qint64 kLargestChannel = 255;

// The button shows only a glyph, so the tooltip text doubles as the name a screen reader
// announces.
QToolButton* glyphButton(char16_t glyph, const QString& name, const QString& tip, QWidget* parent) {
  QToolButton* button = glyphToolButton(glyph, name, tip, parent);
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

// ---- WifiChannelTable ---------------------------------------------------------------------------

WifiChannelTable WifiChannelTable::parse(const QByteArray& json, const Logger& logger) {
  using Json = nlohmann::ordered_json;  // keeps the file's order of the countries
  // Nothing is thrown to the caller: JSON that cannot be parsed, or whose top level is not an
  // object, is logged and gives an empty table, with which the page can still be built.
  WifiChannelTable table;
  Json document;
  try {
    document = Json::parse(json.begin(), json.end());
  } catch (const Json::exception& error) {
    logger.warning(QStringLiteral("Wi-Fi channel table unreadable: ") + QString::fromUtf8(error.what()));
    return table;
  }
  if (!document.is_object()) {
    logger.warning(QStringLiteral("Wi-Fi channel table unreadable: not an object"));
    return table;
  }
  for (const auto& [key, value] : document.items()) {
    const QString code = QString::fromStdString(key);
    if (!value.is_array()) {
      logger.warning(QStringLiteral("Wi-Fi channel table: country ") + code + QStringLiteral(" has no channel list"));
      continue;
    }
    Country country{code, {}};
    for (const Json& channel : value) {
      // Anything that is not a number becomes -1 and so fails the range test below. Reading as
      // double lets fractions and huge values be checked before the cast to an integer: 6 and 6.0
      // pass, while 6.5, 0, 256 and the string "6" are logged and skipped.
      const double number = channel.is_number() ? channel.get<double>() : -1;
      if (number != std::floor(number) || number < 1 || number > kLargestChannel) {
        Json shown = Json::array();
        shown.push_back(channel);
        logger.warning(QStringLiteral("Wi-Fi channel table: skipped a channel of ") + code + QStringLiteral(": ") +
                       QString::fromStdString(shown.dump()));
        continue;
      }
      country.channels.push_back(static_cast<qint64>(number));
    }
    // The country is kept even when its channels were all skipped; channels() then returns an
    // empty list, not null.
    table.countries_.push_back(std::move(country));
  }
  return table;
}

// Null means that the country is not in the table. The pointer leads into the table itself, so it
// holds only as long as the table lives unchanged.
const std::vector<qint64>* WifiChannelTable::channels(const QString& code) const {
  for (const Country& country : countries_) {
    if (country.code == code) return &country.channels;
  }
  return nullptr;
}

// The two tests leave a gap: 14 is 2.4 GHz and 36 is 5 GHz, but a channel from 15 to 35 is neither
// and appears in the menu of neither band.
bool isFiveGhzChannel(qint64 channel) { return channel > 35; }
bool isTwoGhzChannel(qint64 channel) { return channel < 15; }

// ---- WifiNetworksPage ---------------------------------------------------------------------------

WifiNetworksPage::WifiNetworksPage(WifiChannelTable table, const SettingsPageStores& stores, QWidget* parent)
    : PrinterSettingsPage(stores, parent), table_(std::move(table)) {
  setObjectName(QStringLiteral("wifiNetworksPage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(8);
  column->addWidget(heading(l10n.settings_wifi_networks_title()));
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  column->addLayout(rows_);
  add_ = new QPushButton(escapeMnemonics(l10n.settings_wifi_networks_add_button()), this);
  // The plus in the buttons' own foreground: the button wears their face in either theme.
  add_->setIcon(glyphIcon(kIconsFontFamily, glyph::add, 24, {QColor::fromRgba(kButtonTextColor), {}, {}}));
  add_->setIconSize(QSize(24, 24));
  add_->setObjectName(QStringLiteral("addNetworkButton"));
  add_->setFlat(true);
  add_->setAutoDefault(false);
  column->addWidget(add_, 0, Qt::AlignLeading);
  connect(add_, &QPushButton::clicked, this, [this] { openNetworkDialog(std::nullopt); });
  column->addSpacing(22);
  column->addWidget(heading(l10n.settings_wifi_hotspot_title()));

  // Side by side where both fit, else the label above: a wrapping row, whose height follows its
  // width, never a switch on resize (which made the scroll area resize it over and over).
  auto labelled = [this, column](const QString& text, DropdownField* menu) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("wifiLabelledRow"));
    auto* flow = new FlowLayout(row, 8, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    QLabel* label = makeLabel(LabelRole::body, text, row);
    label->setFixedWidth(kLabelWidth);
    label->setMinimumHeight(kMenuHeight);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The field was created as a child of the page; here it moves into the row, so that it wraps
    // together with its label.
    menu->setParent(row);
    menu->setFixedSize(kMenuWidth, kMenuHeight);
    flow->addWidget(label);
    flow->addWidget(menu);
    column->addWidget(row);
  };
  // The country and channel menus start without entries, since theirs depend on the table and the
  // chosen country; refreshMenus fills them. The band menu's two entries are fixed, with true
  // standing for 5 GHz.
  countryMenu_ = new DropdownField(
      {}, std::nullopt, [this](const QVariant& v) { chooseCountry(v.toString()); }, {}, this);
  countryMenu_->setObjectName(QStringLiteral("wifiCountryMenu"));
  bandMenu_ = new DropdownField(
      {{QVariant(false), QStringLiteral("2.4")}, {QVariant(true), QStringLiteral("5")}}, std::nullopt,
      [this](const QVariant& v) { chooseBand(v.toBool()); }, {}, this);
  bandMenu_->setObjectName(QStringLiteral("wifiBandMenu"));
  channelMenu_ = new DropdownField(
      {}, std::nullopt, [this](const QVariant& v) { chooseChannel(v.toLongLong()); }, {}, this);
  channelMenu_->setObjectName(QStringLiteral("wifiChannelMenu"));
  labelled(l10n.settings_wifi_country_code_title(), countryMenu_);
  labelled(l10n.settings_wifi_band_title(), bandMenu_);
  labelled(l10n.settings_wifi_channel_title(), channelMenu_);
  column->addStretch(1);

  takePrinterValues();
  // The band follows the printer's channel only here, when the page is made.
  fiveGhz_ = printer().settings().wifichannel() >= 15;
  // An edit can leave the editor while the printer's value stays the same. takePrinterValues would
  // see no change then, so the editor has to be watched as well.
  connect(&editor(), &PrinterSettingsEditor::changed, this, &WifiNetworksPage::dropEditsNoLongerPending);
  watchStores();
}

// Walks the layout rather than the child widgets: rows that rebuildRows has taken out but that
// still wait for deletion are not returned.
QList<QWidget*> WifiNetworksPage::networkRows() const {
  QList<QWidget*> out;
  for (int i = 0; i < rows_->count(); ++i) {
    if (QWidget* w = rows_->itemAt(i)->widget()) out << w;
  }
  return out;
}

// Compares the printer's settings with the last ones seen, not with the shown ones, which may hold
// an edit or a fallback. If the printer reports channel 6 and the user picks 11, further reports
// of 6 leave 11 on screen; a report of 1 replaces it. Networks, country and channel are judged
// separately, so news about one keeps the edits of the others.
void WifiNetworksPage::takePrinterValues() {
  const k5::settings::Settings& s = printer().settings();
  std::vector<k5::globals::WiFiNetwork> networks(s.wifinetworks().begin(), s.wifinetworks().end());
  // The size test must come before std::equal, which reads as many elements from the second list
  // as the first one has. Order counts: the same networks in another order are taken as new.
  const bool networksNew =
      !seenAny_ || networks.size() != seenNetworks_.size() ||
      !std::equal(networks.begin(), networks.end(), seenNetworks_.begin(), [](const auto& a, const auto& b) {
        return a.ssid() == b.ssid() && a.passphrase() == b.passphrase();
      });
  if (networksNew) {
    seenNetworks_ = networks;
    // A deep copy with fresh keys: an open dialog's entry is gone, never another one.
    networks_.clear();
    for (const auto& network : networks) {
      networks_.push_back(
          {nextKey_++, QString::fromStdString(network.ssid()), QString::fromStdString(network.passphrase())});
    }
  }
  const QString country = QString::fromStdString(s.wificountrycode());
  // seenAny_ makes the first call take every value, even one that equals the initial state of the
  // seen fields.
  if (!seenAny_ || country != seenCountry_) {
    seenCountry_ = country;
    country_ = country;
  }
  const qint64 channel = s.wifichannel();
  if (!seenAny_ || channel != seenChannel_) {
    seenChannel_ = channel;
    channel_ = channel;
  }
  seenAny_ = true;
  normalise();
}

// Each flag says that the page has handed an edit to the editor. When the flag is set but the
// editor holds no such value any more, the shown value falls back to the last one the printer
// reported. The page's own edits normally end at the early return, as their values are still
// pending.
void WifiNetworksPage::dropEditsNoLongerPending() {
  bool dropped = false;
  if (networksStored_ && !editor().wifiNetworks()) {
    networksStored_ = false;
    networks_.clear();
    for (const auto& network : seenNetworks_) {
      // The restored entries get new keys too, so a dialog opened on an edited entry no longer
      // finds it.
      networks_.push_back(
          {nextKey_++, QString::fromStdString(network.ssid()), QString::fromStdString(network.passphrase())});
    }
    dropped = true;
  }
  if (countryStored_ && !editor().wifiCountryCode()) {
    countryStored_ = false;
    country_ = seenCountry_;
    dropped = true;
  }
  if (channelStored_ && !editor().wifiChannel()) {
    channelStored_ = false;
    channel_ = seenChannel_;
    dropped = true;
  }
  if (!dropped) return;
  normalise();
  rebuildRows();
  refreshMenus();
}

// The country is settled first because the channel is then looked up in that country's list. With
// an empty table both fall back: no country is contained, and the list is null.
void WifiNetworksPage::normalise() {
  // Shown values only; nothing here becomes pending.
  if (!table_.contains(country_)) country_ = QString::fromLatin1(kFallbackCountry);
  const std::vector<qint64>* channels = table_.channels(country_);
  if (channels == nullptr || std::find(channels->begin(), channels->end(), channel_) == channels->end()) {
    channel_ = kFallbackChannel;
  }
}

void WifiNetworksPage::refresh() {
  takePrinterValues();
  rebuildRows();
  refreshMenus();
}

void WifiNetworksPage::rebuildRows() {
  const k5::DeviceState& state = printer().deviceState();
  const QString connectedSsid = QString::fromStdString(state.connectedwifissid());
  const QString connectedIp = QString::fromStdString(state.connectedwifiip());
  // A fingerprint of what the rows display, so that frequent refreshes do not tear down buttons in
  // use. A network with key 3 and SSID "Home" adds a zero character, 3, a one character and Home.
  // The passphrase is left out because no row shows it; a change to it alone keeps the rows.
  // Anything newly displayed in a row must be added here, or it will not be updated.
  QString signature = connectedSsid + QChar(0) + connectedIp;
  for (const WifiNetworkRow& row : networks_) signature += QChar(0) + QString::number(row.key) + QChar(1) + row.ssid;
  if (signature == shownConnection_ && rows_->count() == static_cast<int>(networks_.size())) return;
  shownConnection_ = signature;
  // takeAt hands over the layout item, which is deleted here, but not the widget in it. The widget
  // goes by deleteLater, so it stays valid until control is back in the event loop.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AppLocalizations& l10n = AppLocalizations::of(this);
  for (const WifiNetworkRow& network : networks_) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("wifiNetworkRow"));
    row->setProperty("networkKey", network.key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* title = makeLabel(LabelRole::value, network.ssid, row, QStringLiteral("wifiNetworkSsid"));
    texts->addWidget(title);
    // Without the test for empty, a network with an empty SSID would be marked as connected
    // whenever the printer reports no connection.
    if (!connectedSsid.isEmpty() && connectedSsid == network.ssid) {
      QLabel* subtitle = makeLabel(LabelRole::value, l10n.settings_wifi_networks_connected(connectedIp), row,
                                   QStringLiteral("wifiNetworkConnected"));
      setRole(subtitle, roles::accentText);
      texts->addWidget(subtitle);
    }
    line->addLayout(texts, 1);
    // A copy for the lambdas below: they run long after this loop, when the entry itself may have
    // been moved or replaced.
    const int key = network.key;
    auto* edit = glyphButton(glyph::edit, QStringLiteral("editNetworkButton"),
                             l10n.settings_wifi_networks_edit_dia_title(), row);
    auto* remove = glyphButton(glyph::delete_, QStringLiteral("deleteNetworkButton"), l10n.general_delete(), row);
    line->addWidget(edit);
    line->addWidget(remove);
    connect(edit, &QToolButton::clicked, this, [this, key] { openNetworkDialog(key); });
    connect(remove, &QToolButton::clicked, this, [this, key] { openDeleteDialog(key); });
    rows_->addWidget(row);
  }
}

void WifiNetworksPage::refreshMenus() {
  std::vector<DropdownEntry> countries;
  for (const WifiChannelTable::Country& country : table_.countries()) countries.push_back({country.code, country.code});
  countryMenu_->setEntries(countries);
  countryMenu_->setValue(QVariant(country_));
  bandMenu_->setValue(QVariant(fiveGhz_));
  // The fallback country allows no choice of band; chooseCountry sets 2.4 GHz when it is picked.
  bandMenu_->setEnabled(country_ != QLatin1String(kFallbackCountry));
  std::vector<DropdownEntry> channels;
  if (const std::vector<qint64>* list = table_.channels(country_)) {
    for (const qint64 channel : *list) {
      // Only the channels of the shown band are offered: from 1, 6, 11, 36 and 40, the 5 GHz menu
      // gets 36 and 40.
      if (fiveGhz_ ? isFiveGhzChannel(channel) : isTwoGhzChannel(channel)) {
        channels.push_back({QVariant(channel), QString::number(channel)});
      }
    }
  }
  channelMenu_->setEntries(channels);
  // A channel outside the band's entries shows the empty hint.
  channelMenu_->setValue(QVariant(channel_));
}

// Hands the editor the complete list, not the one changed entry, so adding, editing and removing
// all end here.
void WifiNetworksPage::storeNetworks() {
  std::vector<k5::globals::WiFiNetwork> list;
  for (const WifiNetworkRow& row : networks_) {
    k5::globals::WiFiNetwork network;
    network.set_ssid(row.ssid.toStdString());
    network.set_passphrase(row.passphrase.toStdString());
    list.push_back(std::move(network));
  }
  // The flag is set before the setter is called, so that if the setter signals a change at once,
  // dropEditsNoLongerPending already counts this edit as stored. The country and channel edits
  // keep the same order.
  networksStored_ = true;
  editor().setWifiNetworks(std::move(list));
}

void WifiNetworksPage::chooseCountry(const QString& code) {
  // Picking the fallback country also makes the fallback channel pending. For other countries only
  // the country becomes pending, and normalise adjusts no more than what is shown.
  if (code == QLatin1String(kFallbackCountry)) {
    fiveGhz_ = false;
    channel_ = kFallbackChannel;
    channelStored_ = true;
    editor().setWifiChannel(channel_);
  }
  country_ = code;
  countryStored_ = true;
  editor().setWifiCountryCode(code);
  normalise();
  refreshMenus();
}

// Keeps the channel if it already suits the band, else moves it, and makes it pending in either
// case. With the list 1, 6, 11, 40, 44 and channel 6, choosing 5 GHz gives 40, the first match;
// going back to 2.4 GHz gives the fallback channel. If the list has no 5 GHz channel, 36 is used.
void WifiNetworksPage::chooseBand(bool fiveGhz) {
  fiveGhz_ = fiveGhz;
  if (!fiveGhz && channel_ > 14) {
    channel_ = kFallbackChannel;
  } else if (fiveGhz && channel_ < 36) {
    qint64 first = 36;
    if (const std::vector<qint64>* list = table_.channels(country_)) {
      const auto found = std::find_if(list->begin(), list->end(), isFiveGhzChannel);
      if (found != list->end()) first = *found;
    }
    channel_ = first;
  }
  channelStored_ = true;
  editor().setWifiChannel(channel_);
  refreshMenus();
}

// No check against the table is needed here: the menu offers only channels of the shown country
// and band.
void WifiNetworksPage::chooseChannel(qint64 channel) {
  channel_ = channel;
  channelStored_ = true;
  editor().setWifiChannel(channel);
  refreshMenus();
}

// Without a key, or with one whose entry has been replaced meanwhile, the texts become a new entry
// at the end. SSIDs are not compared, so two entries may share one.
void WifiNetworksPage::saveNetwork(std::optional<int> key, const QString& ssid, const QString& passphrase) {
  auto found = key ? std::find_if(networks_.begin(), networks_.end(), [&](const auto& row) { return row.key == *key; })
                   : networks_.end();
  if (found != networks_.end()) {
    found->ssid = ssid;
    found->passphrase = passphrase;
  } else {
    networks_.push_back({nextKey_++, ssid, passphrase});
  }
  // The iterator must not be used from here on: storing may lead to networks_ being refilled if
  // the editor drops the value at once.
  storeNetworks();
  rebuildRows();
}

void WifiNetworksPage::removeNetwork(int key) {
  const auto found = std::find_if(networks_.begin(), networks_.end(), [&](const auto& row) { return row.key == key; });
  if (found == networks_.end()) return;  // replaced by the printer meanwhile
  networks_.erase(found);
  storeNetworks();
  rebuildRows();
}

void WifiNetworksPage::openNetworkDialog(std::optional<int> key) {
  openDialogFrom(this, new WifiNetworkDialog(*this, key, this));
}

void WifiNetworksPage::openDeleteDialog(int key) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // The callback runs when the user confirms, and the page may be gone by then; the QPointer is
  // null in that case and nothing is removed.
  QPointer<WifiNetworksPage> self(this);
  openDialogFrom(this, makeMessageDialog(this, QStringLiteral("deleteNetworkDialog"),
                                         l10n.settings_wifi_networks_delete_dia_title(),
                                         l10n.settings_wifi_networks_delete_dia_body(), l10n.general_cancel(),
                                         l10n.general_ok(), [self, key] {
                                           if (self) self->removeNetwork(key);
                                         }));
}

// ---- WifiNetworkDialog --------------------------------------------------------------------------

WifiNetworkDialog::WifiNetworkDialog(WifiNetworksPage& page, std::optional<int> key, QWidget* parent)
    : QDialog(parent), page_(&page), key_(key) {
  setObjectName(QStringLiteral("wifiNetworkDialog"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : &page);
  // Stays null for a new network and also for a key that no longer exists; the dialog then opens
  // with empty fields and the title for adding. Only the constructor uses it, as submit goes by
  // the key.
  const WifiNetworkRow* entry = nullptr;
  if (key) {
    for (const WifiNetworkRow& row : page.networks()) {
      if (row.key == *key) entry = &row;
    }
  }
  setWindowTitle(entry != nullptr ? l10n.settings_wifi_networks_edit_dia_title()
                                  : l10n.settings_wifi_networks_edit_dia_add_title());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->addWidget(makeDialogTitle(windowTitle(), this));
  auto field = [this, layout](const QString& label, const QString& name) {
    layout->addWidget(makeLabel(LabelRole::value, label, this));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    edit->setMinimumWidth(320);
    layout->addWidget(edit);
    return edit;
  };
  ssid_ = field(l10n.settings_wifi_networks_edit_dia_ssid(), QStringLiteral("ssidField"));
  passphrase_ = field(l10n.settings_wifi_networks_edit_dia_passphrase(), QStringLiteral("passphraseField"));
  // Typed hidden and never revealed.
  passphrase_->setEchoMode(QLineEdit::Password);
  if (entry != nullptr) {
    ssid_->setText(entry->ssid);
    passphrase_->setText(entry->passphrase);
  }
  auto* cancel = new QPushButton(escapeMnemonics(l10n.general_cancel()), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // Neither button may be auto-default: QDialog would press it on Return, in addition to the
  // submit that the fields trigger through returnPressed.
  cancel->setAutoDefault(false);
  ok_ = new QPushButton(escapeMnemonics(l10n.general_ok()), this);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setAutoDefault(false);
  layout->addLayout(makeButtonRow({{cancel, ButtonRole::secondary}, {ok_, ButtonRole::primary}}));
  connectCloseAction(cancel);
  connect(ok_, &QPushButton::clicked, this, &WifiNetworkDialog::submit);
  connect(ssid_, &QLineEdit::returnPressed, this, &WifiNetworkDialog::submit);
  connect(passphrase_, &QLineEdit::returnPressed, this, &WifiNetworkDialog::submit);
}

// Reached from OK and from Return in either field. If page_ is null nothing is saved, yet the
// dialog still closes as accepted.
void WifiNetworkDialog::submit() {
  // The texts go as typed: the printer decides what it can join.
  if (page_) page_->saveNetwork(key_, ssid_->text(), passphrase_->text());
  accept();
}

// ---- WifiChannelTableLoader ---------------------------------------------------------------------

WifiChannelTableLoader::WifiChannelTableLoader(const SettingsPageStores& stores, QString assetPath, QWidget* parent)
    : QWidget(parent), stores_(stores), assetPath_(std::move(assetPath)) {
  setObjectName(QStringLiteral("wifiChannelTableLoader"));
  stack_ = new QStackedLayout(this);
  progress_ = new QWidget(this);
  progress_->setObjectName(QStringLiteral("wifiTableProgress"));
  auto* centre = new QVBoxLayout(progress_);
  auto* spinner = new ProgressBar(progress_);
  spinner->setBusy();
  spinner->setFixedWidth(160);
  centre->addStretch(1);
  centre->addWidget(spinner, 0, Qt::AlignCenter);
  centre->addStretch(1);
  // The first widget added to a QStackedLayout becomes the current one, so the busy bar is visible
  // until load switches to the page.
  stack_->addWidget(progress_);
}

void WifiChannelTableLoader::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again each time the widget reappears. The page is built once, and loading_
  // keeps a second show from queuing another load before the first has run.
  if (page_ != nullptr || loading_) return;
  loading_ = true;
  // After the progress has been painted once.
  QTimer::singleShot(0, this, &WifiChannelTableLoader::load);
}

void WifiChannelTableLoader::load() {
  // Cleared before the file is opened, so after a failure the next show event tries again.
  loading_ = false;
  QFile file(assetPath_);
  if (!file.open(QIODevice::ReadOnly)) {
    logger_.warning(QStringLiteral("Wi-Fi channel table not readable: ") + assetPath_);
    return;  // the progress stays
  }
  // A file that opens but holds unusable JSON still leads to a page, with an empty table; only a
  // file that cannot be opened leaves the busy bar in place.
  WifiChannelTable table = WifiChannelTable::parse(file.readAll(), logger_);
  page_ = new WifiNetworksPage(std::move(table), stores_, this);
  stack_->addWidget(page_);
  stack_->setCurrentWidget(page_);
}

}  // namespace kv
