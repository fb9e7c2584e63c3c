/*
 * Shows and edits the application's own settings, from language and theme to the printer address
 * and simulation. AppSettings holds the state: build creates the controls once, user input goes to
 * the settings, and their changed signal comes back through refresh, which sets the controls from
 * the stored values. The updating_ flag keeps the switches from taking a refresh for user input.
 * The address is the exception to this loop, as it is typed first and committed when the field
 * loses the focus, the window closes or the application quits.
 */
#include "settings/pages/app_settings_page.h"

#include "foundation/app_exit.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/navigator.h"
#include "foundation/printer_address.h"
#include "l10n/locale_choice.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/flow_layout.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/message_dialog.h"
#include "foundation/widgets/toggle_switch.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printing/print_options_model.h"
#include "settings/pages/theme_mode_chooser.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// "refresh" and "wifi" in the shipped icon font; the refresh glyph also marks the address reset.
constexpr int kMenuWidth = 200;
constexpr int kMenuHeight = 48;

// Resolves the settings inside the constructor's initializer list, where a reference is needed
// before the body can run, and writes the pointer back into the stores. It works on the member
// services_, which therefore has to be initialized before settings_.
AppSettings& settingsOf(AppSettingsPageStores& services) {
  services.settings = &storeOrLocated(services.settings);
  return *services.settings;
}

QToolButton* iconButton(char32_t glyph, const QString& tooltip, const QString& name, QWidget* parent) {
  QToolButton* button = glyphToolButton(glyph, name, tooltip, parent);
  button->setFixedSize(36, 36);
  return button;
}

// A menu with its label 8 above it.
QWidget* labelledMenu(const QString& label, QWidget* extra, DropdownField* menu, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new QWidget(box);
  heading->setFixedHeight(36);  // the same with and without an icon button beside the label
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* title = makeTextLabel(TextRole::titleMedium, label, heading);
  row->addWidget(title);
  if (extra) {
    extra->setParent(heading);
    row->addWidget(extra);
  }
  row->addStretch(1);
  column->addWidget(heading);
  // The menus are created without a parent; the box takes ownership here.
  menu->setParent(box);
  menu->setFixedSize(kMenuWidth, kMenuHeight);
  column->addWidget(menu);
  return box;
}

QWidget* labelledSwitch(const QString& label, ToggleSwitch* toggle, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* title = makeTextLabel(TextRole::titleMedium, label, box);
  row->addWidget(title);
  // settingSwitch makes the toggle without a parent; from here on the box owns it.
  toggle->setParent(box);
  row->addWidget(toggle);
  row->addStretch(1);
  return box;
}

QString unitLabel(const AppLocalizations& texts, Unit unit) {
  switch (unit) {
    case Unit::mm:
      return texts.settings_app_unit_mm();
    case Unit::cm:
      return texts.settings_app_unit_cm();
    case Unit::fractInch:
      return texts.settings_app_unit_fractInch();
    case Unit::deimalInch:
      return texts.settings_app_unit_decimalInch();
  }
  // Only for a value that no case names. With no default case, the compiler can warn when a new
  // unit is added without a label.
  return {};
}

// Value and label are the same string, so chooseReleaseChannel receives exactly the name that is
// stored and compared.
std::vector<DropdownEntry> channelEntries(const QStringList& names) {
  std::vector<DropdownEntry> entries;
  for (const QString& name : names) entries.push_back({name, name});
  return entries;
}

}  // namespace

// Alpha is offered in service mode, and also while it is the stored channel: otherwise the menu
// would have no entry for its own value once service mode is off. With servixMode false, "Alpha"
// gives three names and "Beta" gives two.
QStringList releaseChannelEntries(bool servixMode, const QString& currentChannel) {
  QStringList names{QStringLiteral("Release"), QStringLiteral("Beta")};
  if (servixMode || currentChannel == QLatin1String("Alpha")) names << QStringLiteral("Alpha");
  return names;
}

// No locale, or a stored one that is not among the supported languages, shows as the system entry,
// so the menu is only given a value it has an entry for.
QString languageMenuValue(const std::optional<QString>& locale) {
  if (locale) {
    for (const auto& [code, name] : supportedLanguages()) {
      if (code == *locale) return code;
    }
  }
  return QString::fromLatin1(kSystemLanguageValue);
}

QString invalidPrinterAddressMessage(const AppLocalizations& texts) { return texts.settings_app_printer_ip_invalid(); }

AppSettingsPage::AppSettingsPage(QWidget* parent) : AppSettingsPage(AppSettingsPageStores{}, parent) {}

AppSettingsPage::AppSettingsPage(AppSettingsPageStores services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), settings_(settingsOf(services_)) {
  setObjectName(QStringLiteral("appSettingsPage"));
  services_.printer = &storeOrLocated(services_.printer);
  services_.printOptions = &storeOrLocated(services_.printOptions);
  // The controls must exist before a signal can reach refresh, which uses them without null
  // checks; so build comes first, then the connections, then the first refresh that fills in the
  // values.
  build();
  connect(&settings_, &AppSettings::changed, this, &AppSettingsPage::refresh);
  // refresh reads the printer only for the Wi-Fi address behind the copy button.
  if (services_.printer) connectCoalesced(services_.printer, &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
  // The application can quit while the field still has the focus, and then no focus-out commits
  // the typed text.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppSettingsPage::commitPendingAddress);
}

void AppSettingsPage::build() {
  const AppLocalizations& texts = AppLocalizations::of(parentWidget() ? parentWidget() : this);
  auto* layout = new QVBoxLayout(this);
  // The same start margin beside the divider as the printer settings pages.
  layout->setContentsMargins(16, 8, 16, 16);
  layout->setSpacing(0);
  buildMenus(layout, texts);
  buildThemeSection(layout, texts);
  buildConnectionSwitch(layout, texts);
  buildPrinterControls(layout, texts);
  layout->addStretch(1);
}

void AppSettingsPage::buildMenus(QVBoxLayout* layout, const AppLocalizations& texts) {
  // Language, release channel and units, wrapping when narrow.
  auto* menus = new QWidget(this);
  auto* flow = new FlowLayout(menus, 64, 16);
  flow->setContentsMargins(0, 0, 0, 0);

  std::vector<DropdownEntry> languages{{QString::fromLatin1(kSystemLanguageValue), QStringLiteral("System Default")}};
  for (const auto& [code, name] : supportedLanguages()) languages.push_back({code, name});
  // The three menus start without a value; the constructor's first refresh selects the stored
  // ones.
  language_ = new DropdownField(std::move(languages), std::nullopt,
                                [this](const QVariant& value) { chooseLanguage(value.toString()); });
  language_->setObjectName(QStringLiteral("languageMenu"));
  flow->addWidget(labelledMenu(texts.settings_app_language_title(), nullptr, language_, menus));

  channelReset_ = iconButton(glyph::refresh, texts.general_reset(), QStringLiteral("releaseChannelReset"), menus);
  connect(channelReset_, &QToolButton::clicked, this, &AppSettingsPage::resetDismissedUpdate);
  // Remembered so that refresh can tell whether the list has changed and replace the entries only
  // then.
  shownChannels_ = releaseChannelEntries(settings_.servixMode(), settings_.releaseChannel());
  channel_ = new DropdownField(channelEntries(shownChannels_), std::nullopt,
                               [this](const QVariant& value) { chooseReleaseChannel(value.toString()); });
  channel_->setObjectName(QStringLiteral("releaseChannelMenu"));
  flow->addWidget(labelledMenu(texts.settings_app_releaseChannel_title(), channelReset_, channel_, menus));

  std::vector<DropdownEntry> units;
  for (Unit unit : {Unit::mm, Unit::cm, Unit::fractInch, Unit::deimalInch}) {
    // The entry carries the unit as an int, and the callback below turns it back with
    // unitFromIndex. A value that is no number, or an index without a unit, leaves the setting
    // alone.
    units.push_back({static_cast<int>(unit), unitLabel(texts, unit)});
  }
  unit_ = new DropdownField(std::move(units), std::nullopt, [this](const QVariant& value) {
    bool ok = false;
    const int index = value.toInt(&ok);
    const auto unit = ok ? unitFromIndex(index) : std::nullopt;
    if (unit) settings_.setUnit(*unit);  // an empty choice is ignored
  });
  unit_->setObjectName(QStringLiteral("unitMenu"));
  flow->addWidget(labelledMenu(texts.settings_app_unit_title(), nullptr, unit_, menus));
  layout->addWidget(menus);
}

void AppSettingsPage::buildThemeSection(QVBoxLayout* layout, const AppLocalizations& texts) {
  layout->addSpacing(20);
  layout->addWidget(makeLabel(LabelRole::section, texts.settings_app_theme_title(), this));
  // Unlike the menus, the chooser gets its value at construction; refresh keeps it in step
  // afterwards.
  theme_ = new ThemeModeChooser(settings_.effectiveThemeMode(), settings_, this);
  layout->addWidget(theme_);
}

void AppSettingsPage::buildConnectionSwitch(QVBoxLayout* layout, const AppLocalizations& texts) {
  layout->addSpacing(20);
  connection_ = settingSwitch(QStringLiteral("connectionSwitch"), &AppSettingsPage::setConnection);
  layout->addWidget(labelledSwitch(texts.settings_app_printer_ip_title(), connection_, this));
}

// Makes a switch that passes the user's toggles to the given member function. While updating_ is
// set, a toggle comes from refresh and is dropped: applying it would write the stored value again
// and, for the simulation switch, open the restart question.
ToggleSwitch* AppSettingsPage::settingSwitch(const QString& name, void (AppSettingsPage::*apply)(bool)) {
  auto* toggle = new ToggleSwitch;
  toggle->setObjectName(name);
  connect(toggle, &ToggleSwitch::toggled, this, [this, apply](bool on) {
    if (!updating_) (this->*apply)(on);
  });
  return toggle;
}

void AppSettingsPage::buildPrinterControls(QVBoxLayout* layout, const AppLocalizations& texts) {
  // Address and simulated printer, only while online.
  printerControls_ = new QWidget(this);
  printerControls_->setObjectName(QStringLiteral("printerControls"));
  auto* controls = new QVBoxLayout(printerControls_);
  controls->setContentsMargins(0, 16, 0, 0);
  controls->setSpacing(0);
  buildAddressRow(controls, texts);

  controls->addSpacing(16);
  simulation_ = settingSwitch(QStringLiteral("simulationSwitch"), &AppSettingsPage::setSimulation);
  controls->addWidget(labelledSwitch(texts.settings_app_printer_demo_title(), simulation_, printerControls_));
  layout->addWidget(printerControls_);
}

void AppSettingsPage::buildAddressRow(QVBoxLayout* controls, const AppLocalizations& texts) {
  auto* addressRow = new QHBoxLayout;
  addressRow->setSpacing(16);
  auto* addressBox = new QWidget(printerControls_);
  // 400 wide where there is room, narrower in a narrow window.
  addressBox->setMaximumWidth(400);
  addressBox->setMinimumWidth(200);
  addressBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* addressColumn = new QVBoxLayout(addressBox);
  addressColumn->setContentsMargins(0, 0, 0, 0);
  addressColumn->setSpacing(4);
  QLabel* addressLabel = makeLabel(LabelRole::value, texts.settings_app_printer_ip_label(), addressBox);
  addressLabel->setProperty("role", QStringLiteral("fieldLabel"));
  addressColumn->addWidget(addressLabel);
  address_ = new QLineEdit(addressBox);
  address_->setObjectName(QStringLiteral("printerAddressField"));
  address_->setPlaceholderText(texts.settings_app_printer_ip_hint());
  // Brings the field's focus-out events to eventFilter, where the address is committed.
  address_->installEventFilter(this);
  addressLabel->setBuddy(address_);
  addressColumn->addWidget(address_);
  addressError_ = makeLabel(LabelRole::error, texts.settings_app_printer_ip_invalid(), addressBox,
                            QStringLiteral("printerAddressError"));
  addressError_->hide();
  addressColumn->addWidget(addressError_);
  addressRow->addWidget(addressBox, 1, Qt::AlignTop);
  // Level with the field, below its label.
  addressRow->addLayout(buildAddressButtons(addressLabel->sizeHint().height() + addressColumn->spacing(), texts), 0);
  addressRow->addStretch(1);
  controls->addLayout(addressRow);
}

// top is the label's height plus the column's spacing. With a label 16 high and the spacing of 4
// it is 20, and the first button begins where the field does.
QVBoxLayout* AppSettingsPage::buildAddressButtons(int top, const AppLocalizations& texts) {
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(0);
  buttons->addSpacing(top);
  copyWifi_ = iconButton(glyph::wifi, texts.settings_app_printer_ip_copy(), QStringLiteral("copyWifiAddress"),
                         printerControls_);
  connect(copyWifi_, &QToolButton::clicked, this, [this] {
    // Read again at the click, since the printer may have lost its Wi-Fi address after the button
    // was last shown.
    const QString ip = connectedWifiIp();
    if (!ip.isEmpty()) setAddressAndReconnect(ip);
  });
  buttons->addWidget(copyWifi_);
  resetAddress_ = iconButton(glyph::refresh, texts.settings_app_printer_ip_reset(), QStringLiteral("resetAddress"),
                             printerControls_);
  connect(resetAddress_, &QToolButton::clicked, this,
          [this] { setAddressAndReconnect(QString::fromLatin1(kDefaultPrinterAddress)); });
  buttons->addWidget(resetAddress_);
  buttons->addStretch(1);
  return buttons;
}

// Brings the page in line with the stored settings, at the start and after each change of the
// settings or the printer. updating_ stays set over the whole method, so a new return in the
// middle would leave the switches dead to the user.
void AppSettingsPage::refresh() {
  updating_ = true;
  language_->setValue(QVariant(languageMenuValue(settings_.locale())));

  const QStringList channels = releaseChannelEntries(settings_.servixMode(), settings_.releaseChannel());
  if (channels != shownChannels_) {
    shownChannels_ = channels;
    channel_->setEntries(channelEntries(channels));
  }
  // Set after the entries, because the channel may be one that only the new list holds, such as
  // Alpha.
  channel_->setValue(QVariant(settings_.releaseChannel()));
  unit_->setValue(QVariant(static_cast<int>(settings_.effectiveUnit())));
  theme_->setSelected(settings_.effectiveThemeMode());
  {
    // Blocks the signal for all listeners, while updating_ only silences the handlers made by
    // settingSwitch.
    const QSignalBlocker block(connection_);
    connection_->setChecked(!settings_.offlineMode());
  }
  printerControls_->setVisible(!settings_.offlineMode());
  // While the user types, the field keeps the typed text; it takes the stored one otherwise.
  if (!address_->hasFocus() && address_->text() != settings_.printerUrl()) address_->setText(settings_.printerUrl());
  // A stored address the settings refuse stays as stored, and says so until the user mends it.
  addressError_->setVisible(!settings_.printerAddress());
  copyWifi_->setVisible(!connectedWifiIp().isEmpty());
  {
    const QSignalBlocker block(simulation_);
    simulation_->setChecked(settings_.usePrinterMock());
  }
  updating_ = false;
}

// Empty when there is no printer or it reports no Wi-Fi address. refresh hides the copy button
// then, and the button's click handler does nothing.
QString AppSettingsPage::connectedWifiIp() const {
  if (services_.printer == nullptr) return {};
  const k5::DeviceState& state = services_.printer->deviceState();
  return state.has_connectedwifiip() ? QString::fromStdString(state.connectedwifiip()) : QString();
}

void AppSettingsPage::chooseLanguage(const QString& value) {
  if (value.isEmpty()) return;
  if (value == QLatin1String(kSystemLanguageValue)) {
    // No stored locale means the system language, the same rule by which languageMenuValue reads
    // the setting back.
    settings_.setLocale(std::nullopt);
  } else {
    settings_.setLocale(value);
  }
}

void AppSettingsPage::chooseReleaseChannel(const QString& channel) {
  if (channel.isEmpty()) return;
  // Stored before the poll, so that a poll which looks at the setting finds the new channel.
  settings_.setReleaseChannel(channel);
  if (services_.printer) services_.printer->pollFirmwareUpdate();
}

void AppSettingsPage::resetDismissedUpdate() {
  // Replaces the version the user had dismissed, and does so before the poll, so that the poll no
  // longer meets the old one.
  settings_.setIgnoredPrinterUpdateVersion(QStringLiteral("0.0.0"));
  if (services_.printer) services_.printer->pollFirmwareUpdate();
}

// The switch shows the opposite of the stored flag: on means offlineMode is false. Going offline
// also clears the file selected for printing, while going online leaves the selection alone.
void AppSettingsPage::setConnection(bool on) {
  if (on) {
    settings_.setOfflineMode(false);
    return;
  }
  settings_.setOfflineMode(true);
  if (services_.printOptions) services_.printOptions->setSelectedFile(std::nullopt);
}

// Stores the typed address and asks for a new connection. After a refusal the field is put back to
// the stored address, so that a later commitPendingAddress finds nothing pending and the message
// is not shown a second time.
void AppSettingsPage::commitAddress(const QString& text) {
  if (!settings_.setPrinterUrl(text)) {
    // Refused: the old address stays, in the store and in the field.
    address_->setText(settings_.printerUrl());
    showMessageBar(this, invalidPrinterAddressMessage(AppLocalizations::of(this)));
    return;
  }
  address_->setText(settings_.printerUrl());  // the trimmed form
  // Also when unchanged, over a working link too: leaving the field is the user's way to ask for
  // a new connection.
  if (services_.printer) services_.printer->connect();
}

// Serves the copy and reset buttons, whose address does not come from the field. A refusal
// therefore leaves the field's text alone, where commitAddress would put the stored address back.
void AppSettingsPage::setAddressAndReconnect(const QString& address) {
  if (!settings_.setPrinterUrl(address)) {
    showMessageBar(this, invalidPrinterAddressMessage(AppLocalizations::of(this)));
    return;
  }
  if (!address_->hasFocus()) address_->setText(settings_.printerUrl());
  if (services_.printer) services_.printer->connect();
}

// The setting is stored before the question is asked, so "Later" keeps the new choice too; the
// answer only decides whether the process ends now.
void AppSettingsPage::setSimulation(bool on) {
  settings_.setUsePrinterMock(on);
  openRestartQuestion();
}

void AppSettingsPage::openRestartQuestion() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  // A navigator given in the stores takes precedence over the application's own.
  RootNavigator& navigator = services_.navigator ? *services_.navigator : navigatorKey();
  auto* dialog =
      new MessageDialog(nullptr, QStringLiteral("restartQuestion"), texts.settings_app_printer_demo_dia_title(),
                        texts.settings_app_printer_demo_dia_body());
  // "Later" changes nothing now: it is the way out beside the one action.
  QPushButton* later = dialog->addButton(texts.settings_app_printer_demo_dia_button_later(),
                                         QStringLiteral("restartLater"), ButtonRole::secondary);
  QPushButton* now = dialog->addButton(texts.settings_app_printer_demo_dia_button_now(), QStringLiteral("restartNow"),
                                       ButtonRole::primary);
  connect(later, &QPushButton::clicked, dialog, &QDialog::reject);
  // Copied into locals so that the click handler needs the dialog and the settings but not this
  // page, which may be gone while the question is still open.
  AppSettings* settings = &settings_;
  auto exit = services_.exit;
  connect(now, &QPushButton::clicked, dialog, [dialog, settings, exit] {
    dialog->accept();
    // The new choice must be on disk before the process goes.
    settings->flush();
    if (exit) {
      exit(0);
    } else {
      exitApplication(0);
    }
  });
  navigator.openDialog(dialog);
}

void AppSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window that closes takes no focus-out with it: watch it for the typed address.
  QWidget* top = window();
  // The page can be shown again in another window, so the filter moves along: off the old window,
  // onto the new one. Showing it again in the same window changes nothing, and a page that is
  // itself the window is not watched.
  if (top != this && top != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    top->installEventFilter(this);
  }
}

// Runs at window close and at quit. Unlike leaving the field, it commits only a text that differs
// from the stored address, so closing does not start a new connection for nothing. The text is
// trimmed for the comparison: "printer " counts as unchanged when "printer" is stored. If a quit
// follows the close, the second call finds the field already equal to the store and returns.
void AppSettingsPage::commitPendingAddress() {
  if (address_ == nullptr || address_->text().trimmed() == settings_.printerUrl()) return;
  commitAddress(address_->text());
}

bool AppSettingsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Close) commitPendingAddress();
  // Leaving the field commits it; unchanged, it is a new connection all the same.
  if (watched == address_ && event->type() == QEvent::FocusOut) {
    // A context menu or another window taking over leaves the keyboard focus where it was.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A click into another field, for example, comes with MouseFocusReason and commits; opening
    // the field's context menu comes with PopupFocusReason and does not, so a half-typed address
    // survives it.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) commitAddress(address_->text());
  }
  // The page only listens: the base class does not consume the event, so the field and the window
  // still handle it themselves.
  return QWidget::eventFilter(watched, event);
}

}  // namespace kv
