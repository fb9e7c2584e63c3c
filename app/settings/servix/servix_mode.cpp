/*
 * Turns a typed entry into service mode on or off and offers head flushes while it is on. A
 * 13-character secret, from the caller, the build or a file beside the executable, is the root of
 * it: today's 4-digit code is hashed from it and the local date. The page passes its field to
 * checkServixCode, which compares the entry with code and secret and changes the shared
 * AppSettings; the changed signal of the settings brings the page back to refresh. Entering the
 * secret also saves the mode and opens the list of coming codes.
 */
#include "settings/servix/servix_mode.h"

#include "foundation/app_settings.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "settings/servix/service_secret_config.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

const Logger& logger() {
  static const Logger instance(QStringLiteral("ServixMode"));
  return instance;
}

// A supplied secret function is final: when it answers none, the empty string fails the length
// check and the configured secret is not tried instead.
std::optional<QString> secretOf(const ServixModeStores& services) {
  if (services.secret) return validServiceSecret(services.secret().value_or(QString()));
  return configuredServiceSecret();
}

QDate todayOf(const ServixModeStores& services) {
  // Converted to local time before the date is taken: 23:30 UTC is already the next day at UTC+2,
  // and the code must follow the local calendar.
  return (services.now ? services.now() : QDateTime::currentDateTime()).toLocalTime().date();
}

}  // namespace

std::optional<QString> validServiceSecret(const QString& text) {
  if (text.size() != kServiceSecretLength) return std::nullopt;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Explicit ASCII ranges, since QChar's own letter and digit tests also accept other scripts.
    const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    if (!ok) return std::nullopt;
  }
  return text;
}

std::optional<QString> installationServiceSecret(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  // Only the installation's own file counts: not a link to elsewhere, and nobody else may read
  // or change it. The reasons are logged, the contents never.
  if (info.isSymLink() || !info.isFile()) {
    logger().warning(QStringLiteral("Service secret file ignored: not a plain file: ") + path);
    return std::nullopt;
  }
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // One of the six bits is enough to refuse: mode 0600 passes, 0640 fails on group read. Owner
  // bits are not looked at.
  if (info.permissions() & others) {
    logger().warning(QStringLiteral("Service secret file ignored: others may read or change it: ") + path);
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logger().warning(QStringLiteral("Service secret file not readable: ") + path);
    return std::nullopt;
  }
  // At most 16 bytes: 13 characters, a CR LF and one to spare. A 14-character text is therefore
  // read whole and refused, not cut down to a valid secret.
  const QByteArray bytes = file.read(kServiceSecretLength + 3);
  const auto secret = validServiceSecret(QString::fromLatin1(bytes).trimmed());
  if (!secret)
    logger().warning(QStringLiteral("Service secret file ignored: not 13 ASCII letters and digits: ") + path);
  return secret;
}

QString installationServiceSecretPath() {
  const QString folder = QCoreApplication::applicationDirPath();
  // An empty folder must not reach QDir, where it would mean the working directory and a secret
  // file found there would be taken.
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(kServiceSecretFileName));
}

// The first call that gets past the build secret fixes the answer for the run, none included, so
// it must come after the application object exists; before that the path is empty.
std::optional<QString> configuredServiceSecret() {
  // A valid build secret ends the search before the file is touched. An invalid one counts as not
  // set and falls through to the file.
  if (auto built = validServiceSecret(QString::fromLatin1(kConfiguredServiceSecret))) return built;
  // Read once per run: the installation does not change under a running application.
  static const std::optional<QString> installed = [] {
    const QString path = installationServiceSecretPath();
    return path.isEmpty() ? std::nullopt : installationServiceSecret(path);
  }();
  return installed;
}

QString servixCodeFromNumber(quint16 number) {
  // Padding acts below 1000 and cutting above 9999: 42 gives "0042", 300 gives "0300", 65535 gives
  // "6553".
  return QString::number(number).rightJustified(4, QLatin1Char('0')).left(4);
}

QString dailyServixCode(const QString& secret, QDate date) {
  const QString text =
      secret + QString::number(date.year()) + QString::number(date.month()) + QString::number(date.day());
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  // The first two digest bytes, high byte first: 0x01 and 0x2C make 300, hence the code "0300".
  // The quint8 casts matter where char is signed: a byte from 0x80 up would otherwise widen to a
  // negative int and corrupt the result.
  const auto number = static_cast<quint16>((static_cast<quint8>(digest[0]) << 8) | static_cast<quint8>(digest[1]));
  return servixCodeFromNumber(number);
}

std::vector<ServixCodeEntry> servixCodeList(const QString& secret, QDate today, int days) {
  std::vector<ServixCodeEntry> out;
  // A negative count is clamped, since cast to size_t it would ask for an enormous reservation;
  // the loop then adds nothing.
  out.reserve(static_cast<size_t>(std::max(days, 0)));
  // Calendar days, not 24-hour steps: a DST change neither skips nor repeats a date.
  for (int i = 1; i <= days; ++i) {
    const QDate date = today.addDays(i);
    out.push_back({date.toString(QStringLiteral("yyyy-MM-dd")), dailyServixCode(secret, date)});
  }
  return out;
}

QString servixCodeListText(const std::vector<ServixCodeEntry>& entries) {
  QStringList lines;
  for (const ServixCodeEntry& entry : entries) lines << entry.date + QStringLiteral(": ") + entry.code;
  return lines.join(QLatin1Char('\n'));
}

ServixCheck checkServixCode(const QString& entry, const ServixModeStores& services, QWidget* origin) {
  const std::optional<QString> secret = secretOf(services);
  // Leaves before the settings are touched, so the mode keeps its flag while no secret is
  // configured.
  if (!secret) return ServixCheck::unavailable;
  AppSettings& settings = storeOrLocated(services.settings);
  const QDate today = todayOf(services);
  // The two comparisons cannot both match: a code has 4 characters, the secret 13. This branch
  // sets the flag without saving it, unlike the two below.
  if (entry == dailyServixCode(*secret, today)) {
    settings.setServixMode(true);
    logger().info(QStringLiteral("Service mode on for this session"));
    return ServixCheck::dailyCode;
  }
  if (entry == *secret) {
    auto* list = new ServixCodeList(servixCodeList(*secret, today), origin);
    settings.setServixMode(true);
    settings.saveServixMode();
    logger().info(QStringLiteral("Service mode on until switched off"));
    openDialogFrom(origin, list, services.navigator);
    return ServixCheck::secret;
  }
  // Any other entry, an empty one included, switches the mode off and saves that, even when it was
  // on: this is also a way to leave a mode stored by the secret.
  settings.setServixMode(false);
  settings.saveServixMode();
  logger().info(QStringLiteral("Service code refused"));
  const AppLocalizations& l10n = AppLocalizations::of(origin);
  openDialogFrom(
      origin,
      makeMessageDialog(origin, QStringLiteral("servixCodeRefusedDialog"),
                        l10n.settings_advanced_servixMode_wrongPinDialog_title(),
                        l10n.settings_advanced_servixMode_wrongPinDialog_body(), QString(), l10n.general_ok()),
      services.navigator);
  return ServixCheck::refused;
}

// ---- ServixCodeList -----------------------------------------------------------------------------

ServixCodeList::ServixCodeList(std::vector<ServixCodeEntry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
  setObjectName(QStringLiteral("servixCodeList"));
  setWindowTitle(QStringLiteral("Servix Mode Permanently Enabled"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->addWidget(makeDialogTitle(windowTitle(), this));
  // Sized from entries_, as the parameter was moved from in the initializer list. The entries are
  // kept for the copy button, which needs them after construction.
  table_ = new QTableWidget(static_cast<int>(entries_.size()), 2, this);
  table_->setObjectName(QStringLiteral("servixCodeTable"));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
    table_->setItem(row, 0, new QTableWidgetItem(entries_[static_cast<size_t>(row)].date));
    table_->setItem(row, 1, new QTableWidgetItem(entries_[static_cast<size_t>(row)].code));
  }
  table_->setMinimumSize(320, 360);
  layout->addWidget(table_);
  copy_ = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
  copy_->setObjectName(QStringLiteral("copyButton"));
  copy_->setAutoDefault(false);
  close_ = new QPushButton(escapeMnemonics(l10n.general_close()), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setAutoDefault(false);
  setButtonRole(close_, ButtonRole::secondary);
  layout->addLayout(makeDialogButtonRow({copy_, close_}));
  connectCloseAction(close_);
  // Copies from entries_, not from the table, and then closes the dialog, so one click does both.
  connect(copy_, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(servixCodeListText(entries_));
    // The bar belongs to the window under the dialog: it outlives the dialog.
    showMessageBar(parentWidget() != nullptr ? parentWidget() : this, QStringLiteral("Copied to clipboard"), 4000);
    accept();
  });
}

// ---- ServixModePage -----------------------------------------------------------------------------

ServixModePage::ServixModePage(ServixModeStores services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      settings_(&storeOrLocated(services_.settings)),
      printer_(&storeOrLocated(services_.printer)) {
  // Both pointers above are taken from services_, not from the parameter, which is already moved
  // from; services_ must therefore stay declared before them.
  setObjectName(QStringLiteral("servixModePage"));
  const AppLocalizations& l10n = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  status_ = makeLabel(LabelRole::body, QString(), this, QStringLiteral("servixStatus"));
  column->addWidget(status_);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("servixCodeField"));
  field_->setPlaceholderText(l10n.settings_advanced_servixMode_servixMode());
  field_->setAccessibleName(l10n.settings_advanced_servixMode_servixMode());
  field_->setMaximumWidth(400);
  column->addWidget(field_);
  check_ = new QPushButton(escapeMnemonics(l10n.settings_advanced_servixMode_checkPin_button()), this);
  check_->setObjectName(QStringLiteral("servixCheckButton"));
  check_->setAutoDefault(false);
  column->addWidget(check_, 0, Qt::AlignLeft);
  flushBox_ = new QWidget(this);
  auto* flushColumn = new QVBoxLayout(flushBox_);
  flushColumn->setContentsMargins(0, 8, 0, 0);
  // The loop index serves three times: as the InkChannel value, as the position in flushes_ and as
  // the argument of confirmFlush, so the buttons must be added in channel order.
  for (int channel = 0; channel < 5; ++channel) {
    const auto ink = static_cast<k5::globals::InkChannel>(channel);
    auto* entry = new QPushButton(QStringLiteral("Flush ") + QString::fromStdString(k5::globals::InkChannel_Name(ink)),
                                  flushBox_);
    entry->setObjectName(QStringLiteral("flushButton"));
    setRole(entry, roles::entryButton);
    entry->setFlat(true);
    flushColumn->addWidget(entry);
    flushes_.push_back(entry);
    connect(entry, &QPushButton::clicked, this, [this, channel] { confirmFlush(channel); });
  }
  column->addWidget(flushBox_);
  column->addStretch(1);
  connect(check_, &QPushButton::clicked, this, &ServixModePage::check);
  connect(field_, &QLineEdit::returnPressed, this, &ServixModePage::check);
  connect(settings_, &AppSettings::changed, this, &ServixModePage::refresh);
  refresh();
}

void ServixModePage::refresh() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const bool available = secretOf(services_).has_value();
  const bool on = settings_->servixMode();
  if (!available) {
    status_->setText(l10n.settings_advanced_servixMode_unavailable());
  } else {
    status_->setText(on ? l10n.settings_advanced_servixMode_enabled() : l10n.settings_advanced_servixMode_disabled());
  }
  field_->setEnabled(available);
  check_->setEnabled(available);
  // Without a secret there is no service mode, whatever the stored flag says.
  flushBox_->setVisible(available && on);
}

void ServixModePage::check() {
  // Guards the Enter key path, which does not go through the button: with no secret the button is
  // disabled and nothing is checked.
  if (!check_->isEnabled()) return;
  // The secret must not stay readable in the field. A daily code or a refused text is left there.
  if (checkServixCode(field_->text(), services_, this) == ServixCheck::secret) field_->clear();
  refresh();
}

void ServixModePage::confirmFlush(int channel) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const auto ink = static_cast<k5::globals::InkChannel>(channel);
  const QString title = flushes_[static_cast<size_t>(channel)]->text();
  // The answer may come after the page has gone; the QPointer then reads null and the callback
  // sends nothing.
  QPointer<ServixModePage> self(this);
  auto* dialog = makeMessageDialog(
      this, QStringLiteral("flushDialog"), title, QString(), l10n.general_cancel(), l10n.general_ok(), [self, ink] {
        if (!self) return;
        k5::DeviceMessage message;
        *message.mutable_cleanheads() = protocol::makeCleanHeads(ink);
        // A missing connection and a failed send end in the same message; the || keeps sendCommand
        // from being called while disconnected.
        if (!self->printer_->connected() || !self->printer_->sendCommand(message)) {
          showMessageBar(self, AppLocalizations::of(self.data()).update_error_printer_not_connected());
        }
      });
  openDialogFrom(this, dialog, services_.navigator);
}

}  // namespace kv
