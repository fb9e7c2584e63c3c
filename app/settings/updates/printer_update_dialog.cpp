/*
 * Takes a firmware update through its steps on one button: fetch the file, send it to the printer,
 * order the install. The step and the byte counts live in a PrinterUpdateDialogState, whose
 * changed signal drives refresh(); onAction() picks the next step from the same state, and the
 * transfer callbacks move it forward or back. The install step also waits for the printer's
 * pending update, so refresh() follows PrinterModel::changed as well. Closing or destroying the
 * dialog goes through endTransfers(). The free functions build the small dialogs around it, and
 * InstallUpdateDialog offers an update the printer already reports as pending.
 */
#include "settings/updates/printer_update_dialog.h"

#include "foundation/bidi_text.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/crash_handlers.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/glyph_icon.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "l10n/app_localizations.h"
#include "printer/link/http_upload.h"
#include "printer/printer_model.h"
#include "printer/protocol/factories.h"
#include "settings/cloud/artifact_service.h"
#include "settings/updates/file_download.h"
#include "settings/updates/update_file.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <limits>
#include <stdexcept>

namespace kv {

namespace {

// While the update file is sent, no byte moving for this long gives the upload up.
constexpr std::chrono::milliseconds kUploadStallLimit{60000};

// The QPointer turns null by itself when the dialog is destroyed, so current() never hands out a
// dangling pointer and open() can then make a new dialog.
QPointer<PrinterUpdateDialog>& currentDialog() {
  static QPointer<PrinterUpdateDialog> dialog;
  return dialog;
}

// The install dialog's question column at most, and its notes at least: together with the
// dialog's margins they fit a window 640 wide.
constexpr int kInstallQuestionWidth = 260;
// 260 + 280 = 540, which leaves 100 of the 640 for the margins and the row's spacing; raising
// either width uses that up.
constexpr int kInstallNotesWidth = 280;

// Shared by the offer and the install dialog, so that the links in both go through
// openChangelogLink. The parent owns the view.
MarkdownView* makeChangelogView(const QString& markdown, QWidget* parent) {
  auto* view = new MarkdownView(parent);
  view->setObjectName(QStringLiteral("changelog"));
  view->setMarkdownText(markdown);
  view->setSelectable(true);
  view->setLinkHandler(openChangelogLink);
  view->document()->setDocumentMargin(16);
  return view;
}

}  // namespace

// Changelog text comes from outside the application, so the scheme decides: "https" in upper or
// lower case goes on to the default handler, while "http" or "file" is only logged.
void openChangelogLink(const QUrl& url) {
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    Logger(QStringLiteral("PrinterUpdateDialog")).warning(QStringLiteral("Not opening ") + url.toString());
    return;
  }
  defaultLinkHandler()(url);
}

QString updateFileVersion(const QString& path) { return readUpdateVersion(path); }

// The switch has no default, so a compiler that checks enum switches can point out a state added
// without a text. A value outside the enum gives an empty string.
QString updateStateText(UpdateState state) {
  switch (state) {
    case UpdateState::downloadAvailable:
      return QStringLiteral("UpdateState.downloadAvailable");
    case UpdateState::downloading:
      return QStringLiteral("UpdateState.downloading");
    case UpdateState::downloadComplete:
      return QStringLiteral("UpdateState.downloadComplete");
    case UpdateState::uploading:
      return QStringLiteral("UpdateState.uploading");
    case UpdateState::uploadComplete:
      return QStringLiteral("UpdateState.uploadComplete");
    case UpdateState::installing:
      return QStringLiteral("UpdateState.installing");
  }
  return {};
}

// 50 of 200 bytes give 0.25. A total of 0 returns before the division, and a count that runs past
// its total, 300 of 200, is held at 1.0.
double PrinterUpdateDialogState::progress() const {
  if (totalBytes_ <= 0) return 0.0;
  return std::clamp(static_cast<double>(doneBytes_) / static_cast<double>(totalBytes_), 0.0, 1.0);
}

// Setting the same state again emits nothing, so the dialog is not refreshed for it. The order of
// the steps is not checked here; the callers keep it.
void PrinterUpdateDialogState::setState(UpdateState state) {
  if (state_ == state) return;
  state_ = state;
  emit changed();
}

// Both counts are stored before the one signal, so a listener never sees a new count beside an old
// total. Unlike setState it emits even when nothing changed.
void PrinterUpdateDialogState::setBytes(qint64 done, qint64 total) {
  doneBytes_ = done;
  totalBytes_ = total;
  emit changed();
}

// Builds the widgets first and connects the signals after, because refresh() uses the buttons, the
// label and the bar without checking them for null.
PrinterUpdateDialog::PrinterUpdateDialog(UpdateArtifact artifact, PrinterUpdateDialogStores services, QWidget* parent)
    : QDialog(parent), artifact_(std::move(artifact)), services_(std::move(services)) {
  setObjectName(QStringLiteral("printerUpdateDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.update_title());
  auto* layout = new QVBoxLayout(this);
  title_ = makeLabel(LabelRole::title, texts.update_title(), this);
  layout->addWidget(title_);
  auto* body = makeLabel(LabelRole::body, texts.update_body(artifact_.version), this);
  body->setObjectName(QStringLiteral("updateBody"));
  layout->addWidget(body);
  if (!artifact_.changeLog.isEmpty()) {
    changelog_ = makeChangelogView(artifact_.changeLog, this);
    // Short notes take only their lines' width.
    changelog_->setMinimumSize(std::min(420, changelog_->naturalWidth()), 160);
    layout->addWidget(changelog_, 1);
  }
  // The label and the bar are made once and stay in the layout; refresh() shows them during a
  // transfer and hides them otherwise.
  transferLabel_ = makeLabel(LabelRole::body, QString(), this);
  transferLabel_->setObjectName(QStringLiteral("transferLabel"));
  layout->addWidget(transferLabel_);
  bar_ = new ProgressBar(this);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  setButtonRole(cancel_, ButtonRole::secondary);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  action_ = new QPushButton(this);
  action_->setObjectName(QStringLiteral("actionButton"));
  buttons->addWidget(action_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  connect(action_, &QPushButton::clicked, this, &PrinterUpdateDialog::onAction);
  connect(cancel_, &QPushButton::clicked, this, &PrinterUpdateDialog::onCancel);
  // Escape is the cancel, which asks whether to skip this version; the focus opens on it, never
  // on the download, upload or install.
  setDialogCancel(this, cancel_);
  setDialogSafeFocus(this, cancel_);
  connect(&state_, &PrinterUpdateDialogState::changed, this, &PrinterUpdateDialog::refresh);
  // The pending update that enables the install arrives through the printer model and not through
  // state_, so without this connection the button would stay disabled after an upload.
  connectCoalesced(&printer(), &PrinterModel::changed, this, [this] { refresh(); });
  // Nothing has emitted changed yet: this first call gives the action button its text and hides
  // the transfer row.
  refresh();
}

// Needed besides done() for a dialog destroyed without being closed. The transfers are children,
// which Qt deletes only after the members of this class are gone, while their callbacks still use
// state_.
PrinterUpdateDialog::~PrinterUpdateDialog() { endTransfers(); }

PrinterUpdateDialog* PrinterUpdateDialog::current() { return currentDialog().data(); }

// While a dialog is open, the artifact and services passed in are dropped: the open one goes on
// with its own. Null means that there was no window to show it in, or that the navigator did not
// show it.
PrinterUpdateDialog* PrinterUpdateDialog::open(const UpdateArtifact& artifact, bool dismissible,
                                               PrinterUpdateDialogStores services) {
  if (PrinterUpdateDialog* open = current()) {
    open->raise();
    open->activateWindow();
    return open;
  }
  // Taken from the stores before they are moved into the dialog below.
  RootNavigator& navigator = services.navigator ? *services.navigator : navigatorKey();
  if (!navigator.hasContext()) return nullptr;
  auto* dialog = new PrinterUpdateDialog(artifact, std::move(services), navigator.context());
  if (!dismissible) setDialogDismissible(dialog, false);
  const bool shown = dismissible ? navigator.openDismissibleDialog(dialog) : navigator.openDialog(dialog);
  if (!shown) return nullptr;
  currentDialog() = dialog;
  return dialog;
}

PrinterModel& PrinterUpdateDialog::printer() const { return storeOrLocated(services_.printer); }
AppSettings& PrinterUpdateDialog::settings() const { return storeOrLocated(services_.settings); }
RootNavigator& PrinterUpdateDialog::navigator() const {
  return services_.navigator ? *services_.navigator : navigatorKey();
}

// The first folder that is not empty wins: the one in the stores, then the artifact service's if
// it is registered, then the system's cache location. The file name is the same for every version,
// which is why downloadFirmwareUpdate() compares the version inside the file before using it
// again.
QString PrinterUpdateDialog::localFilePath() const {
  QString folder = services_.cacheFolder;
  if (folder.isEmpty() && serviceLocator().isRegistered<ArtifactService>()) {
    folder = serviceLocator().get<ArtifactService>().cacheFolder();
  }
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

// Derives everything shown from the state, so it can run at any time and any number of times. Two
// states share each button text: the first of a pair enables the button, the second shows the step
// as running and disables it.
void PrinterUpdateDialog::refresh() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const UpdateState state = state_.state();
  switch (state) {
    case UpdateState::downloadAvailable:
    case UpdateState::downloading:
      action_->setText(escapeMnemonics(texts.update_button_download()));
      action_->setEnabled(state == UpdateState::downloadAvailable);
      break;
    case UpdateState::downloadComplete:
    case UpdateState::uploading:
      action_->setText(escapeMnemonics(texts.update_button_upload()));
      action_->setEnabled(state == UpdateState::downloadComplete);
      break;
    case UpdateState::uploadComplete:
    case UpdateState::installing:
      action_->setText(escapeMnemonics(texts.update_button_update()));
      // A finished upload is not enough: the button also waits until the printer itself reports
      // the pending update, which may come some time later.
      action_->setEnabled(state == UpdateState::uploadComplete && printer().pendingUpdate().has_value());
      break;
  }
  // The button's next step (upload, install) is a new action: a second Enter does not start it.
  if (action_->hasFocus() && action_->text() != shownAction_ && !shownAction_.isEmpty()) {
    cancel_->setFocus(Qt::OtherFocusReason);
  }
  // Kept for the focus rule above. It is empty during the first call, so giving the button its
  // first text does not count as a change of action.
  shownAction_ = action_->text();
  const bool transferring = state == UpdateState::downloading || state == UpdateState::uploading;
  // Outside a transfer this picks "Uploading" too, which does not show because the label is hidden
  // in the next line.
  transferLabel_->setText(state == UpdateState::downloading ? QStringLiteral("Downloading")
                                                            : QStringLiteral("Uploading"));
  transferLabel_->setVisible(transferring);
  bar_->setVisible(transferring);
  bar_->setFraction(state_.progress());
}

// Goes by the state and not by the button's text. The states in which a transfer or the install
// runs fall to the default and do nothing.
void PrinterUpdateDialog::onAction() {
  switch (state_.state()) {
    case UpdateState::downloadAvailable:
      downloadFirmwareUpdate();
      break;
    case UpdateState::downloadComplete:
      // Both a missing printer and an old firmware can end in the gate dialog; connected() then
      // decides which reason it gives. The state stays at downloadComplete, so the user can press
      // again once that is solved.
      if (printer().isFirmwareAtLeast(QStringLiteral("2.1.15"))) {
        startUpload();
      } else {
        const AppLocalizations& texts = AppLocalizations::of(this);
        navigator().openDialog(makeUpdateGateDialog(
            printer().connected() ? texts.update_error_firmware_too_old() : texts.update_error_printer_not_connected(),
            navigator().context()));
      }
      break;
    case UpdateState::uploadComplete:
      // Checked again at the press: printer changes reach refresh() coalesced, so the enabled
      // button may lag behind the model.
      if (printer().pendingUpdate()) install();
      break;
    default:
      break;
  }
}

// Looks at the file of an earlier run first. One that names the offered version and is whole goes
// straight to downloadComplete without the network. One with another version stays in place while
// the new one arrives in the .part. One that throws, in the metadata or in the whole check, is
// removed and fetched anew.
void PrinterUpdateDialog::downloadFirmwareUpdate() {
  const Logger& logger = state_.logger();
  const QString path = localFilePath();
  if (QFileInfo::exists(path)) {
    try {
      logger.info(QStringLiteral("found update metadata: ") + readUpdateMetadata(path));
      const QString version = updateFileVersion(path);
      logger.info(QStringLiteral("found update version: ") + version);
      if (version == artifact_.version) {
        // A file cut off by an earlier run is never reused.
        checkWholeUpdateArchive(path);
        logger.info(QStringLiteral("Update file already downloaded"));
        state_.setState(UpdateState::downloadComplete);
        return;
      }
      logger.info(QStringLiteral("Update file is outdated, downloading new one"));
    } catch (const std::exception& error) {
      logger.severe(QStringLiteral("Error reading update file, downloading: ") + QString::fromUtf8(error.what()));
      QFile::remove(path);
    }
  }
  logger.info(QStringLiteral("start download"));
  QNetworkAccessManager* network = services_.network;
  if (network == nullptr) network = &serviceLocator().get<ArtifactService>().network();
  // One download at a time: the one from an earlier try, failed or still running, goes first, and
  // with it its .part, which has the same path as the new one's. Deleting a null pointer does
  // nothing.
  delete download_.data();
  download_ = new FileDownload(*network, this);
  download_->setStallLimit(services_.downloadStallLimit);
  // The state changes only when the headers are in, so a request that gets no answer never shows
  // the bar. The counts are set first: the refresh that makes the bar visible then finds 0 done
  // and not the figures of an earlier try.
  connect(download_, &FileDownload::headersArrived, this, [this](qint64 total) {
    state_.setBytes(0, total);
    state_.setState(UpdateState::downloading);
  });
  connect(download_, &FileDownload::progressed, this,
          [this](qint64 done, qint64 total) { state_.setBytes(done, total); });
  connect(download_, &FileDownload::finished, this, [this](const QString& file) {
    state_.setState(UpdateState::downloadComplete);
    // An empty sink in the stores means the standard console, which is tested as well because
    // calling an empty function would throw.
    const ConsoleSink console = services_.console ? services_.console : standardConsole();
    if (console) console(QStringLiteral("Downloaded update to ") + file);
  });
  // Returns to downloadAvailable, which enables the button for another try, and leaves this dialog
  // open under the error. The flag that tells a failed request from a bad answer is not used.
  connect(download_, &FileDownload::failed, this, [this](const QString& error, bool) {
    state_.logger().severe(QStringLiteral("Error downloading update: ") + error);
    state_.setBytes(0, 0);
    state_.setState(UpdateState::downloadAvailable);
    navigator().openDialog(makeDownloadErrorDialog(error, navigator().context()));
  });
  // The file is kept only when the update-file reader can read it.
  download_->start(QUrl(artifact_.link, QUrl::StrictMode), path, [](const QString& part) -> std::optional<QString> {
    try {
      // Called for its exceptions only. Whatever it or the whole check throws becomes the error
      // text of the download, which ends in the failed handler above.
      updateFileVersion(part);
      checkWholeUpdateArchive(part);
      return std::nullopt;
    } catch (const std::exception& error) {
      return QStringLiteral("The downloaded file is no update file: ") + QString::fromUtf8(error.what());
    }
  });
}

void PrinterUpdateDialog::startUpload() {
  state_.logger().fine(QStringLiteral("Upload update file to printer"));
  state_.setState(UpdateState::uploading);
  uploadFirmwareToPrinter(localFilePath());
}

void PrinterUpdateDialog::uploadFirmwareToPrinter(const QString& path) {
  const Logger& logger = state_.logger();
  // A monotonic clock, so that setting the system time during an upload does not distort the
  // duration. The stores can supply another one.
  const auto now = services_.nowMs ? services_.nowMs : std::function<qint64()>([] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  });
  const qint64 started = now();
  const QUrl uri = printer().httpUrl(QStringLiteral("/update"));
  logger.fine(QStringLiteral("Uploading file ") + path + QStringLiteral(" to ") + uri.toString());
  // Clears the counts left by the download; otherwise the bar would start the upload filled.
  state_.setBytes(0, 0);
  // The body streams from the file once; its length is known before it is sent.
  UploadHandlers handlers;
  // A negative total, for a length that is not known, becomes 0, which progress() shows as an
  // empty bar.
  handlers.progress = [this](qint64 sent, qint64 total) { state_.setBytes(sent, std::max<qint64>(total, 0)); };
  // Whole seconds, rounded down: 5242880 bytes in 2500 ms count as 2 s, and 5242880 / 2 / 1024 /
  // 1024 logs 2.5. The clock and the start time are captured by value because this runs after the
  // method has returned.
  handlers.bodySent = [this, now, started](qint64 sent) {
    // The body's time, from the start to its last byte; the printer's answer is not in it.
    const qint64 seconds = (now() - started) / 1000;
    // Within the first second this divides by zero: the speed is then infinite.
    const double speed = double(sent) / double(seconds) / 1024.0 / 1024.0;
    state_.logger().fine(
        QStringLiteral("Update uploaded in ") + QString::number(seconds) + QStringLiteral(" s. Average speed: ") +
        QString::number(speed, 'g', std::numeric_limits<double>::max_digits10) + QStringLiteral(" MB/s"));
  };
  // There are three ends: status 0 closes the dialog through uploadFailed(), another refused
  // status goes back to downloadComplete so that the same file can be sent again, and success
  // moves on to uploadComplete.
  handlers.done = [this, path](const UploadOutcome& outcome) {
    // Let go before anything else: uploadFailed() closes the dialog, and endTransfers() would
    // otherwise delete the upload while it is still inside this callback. The dialog stays its
    // parent and owner.
    upload_.clear();
    const Logger& logger = state_.logger();
    if (outcome.status == 0) {
      uploadFailed(QStringLiteral("Error uploading file: ") + outcome.error);
      return;
    }
    if (!outcome.ok) {
      logger.severe(QStringLiteral("Error uploading file, Status code: ") + QString::number(outcome.status));
      showMessageBar(navigator().context() ? navigator().context() : parentWidget(),
                     QStringLiteral("Error uploading file."), 4000);
      state_.setBytes(0, 0);
      state_.setState(UpdateState::downloadComplete);
      return;
    }
    logger.fine(QStringLiteral("Uploaded file ") + path);
    state_.setState(UpdateState::uploadComplete);
  };
  // Stored before start(), so that a done handler that ran within start() would find the pointer
  // to clear.
  upload_ = new HttpUpload(uri, path, kUploadStallLimit, std::move(handlers), this);
  upload_->start();
}

// The message bar goes on the navigator's context and not on this dialog, which is about to close.
// The error is handed to the crash handler as an exception without being thrown here. Closing
// comes last, as nothing may rely on the dialog afterwards.
void PrinterUpdateDialog::uploadFailed(const QString& message) {
  state_.logger().severe(message);
  showMessageBar(navigator().context() ? navigator().context() : parentWidget(),
                 QStringLiteral("Error uploading file."), 4000);
  onAsyncCrash(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  reject();
}

// Sends the command and closes at once; the result is not awaited here.
void PrinterUpdateDialog::install() {
  state_.setState(UpdateState::installing);
  printer().sendCommand(protocol::makeDeviceMessage({.installUpdate = k5::update::InstallUpdate()}));
  accept();
}

// The version, the settings and the navigator are taken before reject(), so that no member is used
// once the dialog has closed. The question therefore opens after this dialog and not on top of it.
void PrinterUpdateDialog::onCancel() {
  const QString version = artifact_.version;
  AppSettings& appSettings = settings();
  RootNavigator& root = navigator();
  reject();
  root.openDialog(makeSkipUpdateDialog(appSettings, version));
}

// May run twice, from done() and then from the destructor: the QPointers are null after the first
// time, so the second does nothing. The upload is deleted without a signal or a change of state.
void PrinterUpdateDialog::endTransfers() {
  if (download_) {
    download_->abort();
    delete download_.data();
  }
  // Given up with the dialog: it reports nothing any more.
  delete upload_.data();
}

// accept(), reject(), Escape and the window's close button all arrive here, so this one override
// covers them. The transfers end first, so no callback can reach a dialog that has already closed.
void PrinterUpdateDialog::done(int result) {
  endTransfers();
  QDialog::done(result);
}

// Only builds the dialog; the caller shows it. The title carries the whole message, and closing it
// changes nothing.
QDialog* makeUpdateGateDialog(const QString& title, QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("updateGateDialog"));
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  auto* label = makeLabel(LabelRole::title, title, dialog);
  label->setObjectName(QStringLiteral("gateTitle"));
  layout->addWidget(label);
  auto* close = new QPushButton(
      escapeMnemonics(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : dialog).general_close()), dialog);
  close->setObjectName(QStringLiteral("closeButton"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  layout->addWidget(close, 0, Qt::AlignRight);
  return dialog;
}

QDialog* makeDownloadErrorDialog(const QString& error, QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("downloadErrorDialog"));
  dialog->setWindowTitle(QStringLiteral("Error downloading update"));
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  auto* title = makeLabel(LabelRole::title, QStringLiteral("Error downloading update"), dialog);
  layout->addWidget(title);
  layout->addWidget(makeLabel(LabelRole::body, QStringLiteral("Are you connected to the internet?"), dialog));
  auto* toggle = new QToolButton(dialog);
  toggle->setObjectName(QStringLiteral("errorToggle"));
  toggle->setText(QStringLiteral("Error"));
  toggle->setCheckable(true);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setExpanderArrow(toggle, false);
  layout->addWidget(toggle);
  // The text starts hidden, matching the unchecked toggle above. It can be selected with the mouse
  // so that it can be copied.
  auto* details = makeLabel(LabelRole::body, bidi::inAppDirection(error), dialog);
  details->setObjectName(QStringLiteral("errorText"));
  details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  details->setVisible(false);
  layout->addWidget(details);
  // The dialog is the context object, so the connection ends with it and the captured child
  // pointers are not used after that.
  QObject::connect(toggle, &QToolButton::toggled, dialog, [toggle, details](bool open) {
    details->setVisible(open);
    setExpanderArrow(toggle, open);
  });
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("okButton"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  return dialog;
}

QDialog* makeSkipUpdateDialog(AppSettings& settings, const QString& version, QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("skipUpdateDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : dialog);
  dialog->setWindowTitle(texts.update_skip_title());
  auto* layout = new QVBoxLayout(dialog);
  setDialogPadding(layout);
  auto* title = makeLabel(LabelRole::title, texts.update_skip_title(), dialog);
  layout->addWidget(title);
  layout->addWidget(makeLabel(LabelRole::body, texts.update_skip_body(), dialog));
  auto* no = new QPushButton(escapeMnemonics(texts.general_no()), dialog);
  setButtonRole(no, ButtonRole::secondary);
  no->setObjectName(QStringLiteral("noButton"));
  auto* skip = new QPushButton(escapeMnemonics(texts.update_skip_button()), dialog);
  skip->setObjectName(QStringLiteral("skipButton"));
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  // The version is copied, but the settings are held by reference and must outlive the dialog.
  // Only this button stores anything; "no" and Escape leave the setting as it was.
  QObject::connect(skip, &QPushButton::clicked, dialog, [dialog, &settings, version] {
    settings.setIgnoredPrinterUpdateVersion(version);
    dialog->accept();
  });
  layout->addLayout(makeDialogButtonRow({no, skip}));
  return dialog;
}

InstallUpdateDialog::InstallUpdateDialog(PrinterModel& printer, const QString& version,
                                         const std::optional<QString>& changelog, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("installUpdateDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(texts.update_title());
  auto* layout = new QVBoxLayout(this);
  auto* title = makeLabel(LabelRole::title, texts.update_title(), this);
  layout->addWidget(title);
  // The question beside the release notes. The notes take the width the dialog gains, so the
  // question keeps a column as wide as its text up to a measure that leaves the notes room in a
  // narrow window; longer texts wrap in it.
  auto* row = new QHBoxLayout;
  auto* body = makeLabel(LabelRole::body, texts.update_body(version), this);
  body->setObjectName(QStringLiteral("updateBody"));
  // A text 180 wide gets a column of 182, one 400 wide gets 260 and wraps.
  body->setMinimumWidth(std::min(body->fontMetrics().horizontalAdvance(body->text()) + 2, kInstallQuestionWidth));
  row->addWidget(body, 0, Qt::AlignTop);
  // The optional tells "no notes" from "empty notes": an empty text still gets a view, and only a
  // missing one gives the stretch, which keeps the question at the start of the row.
  if (changelog) {
    auto* view = makeChangelogView(*changelog, this);
    view->setMinimumSize(kInstallNotesWidth, 160);
    row->addWidget(view, 1);
  } else {
    row->addStretch(1);
  }
  layout->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(escapeMnemonics(texts.general_cancel()), this);
  setButtonRole(cancel_, ButtonRole::secondary);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  update_ = new QPushButton(escapeMnemonics(texts.update_button_update()), this);
  update_->setObjectName(QStringLiteral("updateButton"));
  buttons->addWidget(update_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The focus opens on the cancel, also beside the release notes: the install takes a move.
  setDialogSafeFocus(this, cancel_);
  // Holds the printer by reference, so the model must outlive the dialog. It sends the same
  // command as PrinterUpdateDialog::install().
  connect(update_, &QPushButton::clicked, this, [this, &printer] {
    printer.sendCommand(protocol::makeDeviceMessage({.installUpdate = k5::update::InstallUpdate()}));
    accept();
  });
}

// The version and the notes are copied into strings before the dialog opens, so a later change of
// the pending update does not alter what is shown.
bool InstallUpdateDialog::open(PrinterModel& printer, RootNavigator* navigator) {
  const auto& update = printer.pendingUpdate();
  RootNavigator& root = navigator ? *navigator : navigatorKey();
  if (!update || !root.hasContext()) return false;
  std::optional<QString> changelog;
  if (update->has_changelog()) changelog = QString::fromStdString(update->changelog());
  return root.openDialog(
      new InstallUpdateDialog(printer, QString::fromStdString(update->version()), changelog, root.context()));
}

}  // namespace kv
