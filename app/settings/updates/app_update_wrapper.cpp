/*
 * Takes an update from the version check through the download to a file waiting in the cache, and
 * reflects that state in a clickable chip. The controller owns the state as a phase: each change
 * goes through setPhase(), whose changed() signal makes a connected wrapper redraw its chip.
 * Clicks travel the other way: the wrapper picks an action by phase, and the dialog or a retry
 * calls startDownload(). Several wrappers may share one controller, so its methods test the phase
 * themselves. Data such as the artifact or the file path must be stored before setPhase(), because
 * refresh() reads it during the signal.
 */
#include "settings/updates/app_update_wrapper.h"

#include "foundation/bidi_text.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/version.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/roles.h"
#include "l10n/app_localizations.h"
#include "settings/cloud/artifact_service.h"
#include "settings/updates/file_download.h"

#include <QDialog>
#include <QDir>
#include <QChildEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kv {

AppUpdateController::AppUpdateController(AppSettings& settings, ArtifactService& service, QObject* parent)
    : QObject(parent), settings_(settings), service_(service) {}

AppUpdateController::~AppUpdateController() = default;

// The service's cache folder wins; the platform's cache location fills in when that is empty. With
// "/cache" the result is "/cache/ozu.dmg", whatever the version is.
QString AppUpdateController::installerPath() const {
  QString folder = service_.cacheFolder();
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  return QDir(folder).filePath(QString::fromLatin1(kApplicationName) + QStringLiteral(".dmg"));
}

// Signals even when the phase stays the same: a second check may replace one available artifact
// with another, and the chip must then show the new version number.
void AppUpdateController::setPhase(Phase phase) {
  phase_ = phase;
  emit changed();
}

void AppUpdateController::check() {
  if (checking_ || phase_ == Phase::downloading || phase_ == Phase::ready) return;
  checking_ = true;
  // Counts only the requests sent, not the calls turned away above.
  ++checks_;
  service_.fetchLatestAppArtifact(this, [this](ArtifactLookup lookup) {
    // Cleared before the answer is examined, so a failed lookup does not block later checks.
    checking_ = false;
    takeAnswer(lookup);
  });
}

// A failed lookup leaves phase and artifact untouched, so an offer found earlier stays on the
// chip. A successful lookup without a newer version withdraws the offer.
void AppUpdateController::takeAnswer(const ArtifactLookup& lookup) {
  if (lookup.failure) {
    logger_.warning(QStringLiteral("Update check failed: ") + *lookup.failure);
    return;
  }
  // Tested again although check() did so: the answer arrives later, and a retry after a failed
  // download may have started meanwhile. Replacing artifact_ now would make it differ from the
  // file being fetched.
  if (phase_ == Phase::downloading || phase_ == Phase::ready) return;
  bool newer = false;
  if (lookup.artifact) {
    // The comparison throws on a version it cannot parse; newer then stays false and nothing is
    // offered.
    try {
      newer = isNewerVersion(settings_.appVersion(), lookup.artifact->version);
    } catch (const std::invalid_argument&) {
      logger_.warning(QStringLiteral("Cannot compare the running version ") + settings_.appVersion());
    }
  }
  artifact_ = newer ? lookup.artifact : std::nullopt;
  setPhase(newer ? Phase::available : Phase::none);
}

// Needs an artifact from an earlier check. The artifact is kept after a failure, so the same call
// serves as the retry.
void AppUpdateController::startDownload() {
  if (!artifact_ || phase_ == Phase::downloading) return;
  // The old download's destructor aborts it and removes its part file, which must happen before a
  // new one writes for the same installer path.
  delete download_.data();
  download_ = new FileDownload(service_.network(), this);
  connect(download_, &FileDownload::finished, this, [this](const QString& path) {
    // Readable and writable by the owner only: never an executable.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Stored ahead of setPhase(), since the chip reads the path as soon as the phase changes.
    readyFile_ = path;
    logger_.info(QStringLiteral("Downloaded update to ") + path);
    setPhase(Phase::ready);
  });
  connect(download_, &FileDownload::failed, this, [this](const QString& error, bool) {
    logger_.warning(QStringLiteral("Update download failed: ") + error);
    setPhase(Phase::failed);
  });
  // Set before start(), which reports even an immediate refusal on the next event loop turn; the
  // failed phase therefore follows downloading and is not overwritten by it.
  setPhase(Phase::downloading);
  // StrictMode makes a malformed link an invalid URL instead of letting Qt repair it.
  download_->start(QUrl(artifact_->link, QUrl::StrictMode), installerPath(),
                   [](const QString& part) -> std::optional<QString> {
                     // Catches an empty body that passes the length test, for example
                     // Content-Length 0 with 0 bytes received, or no length at all. It looks at
                     // the part file, before that takes the installer's name.
                     if (QFileInfo(part).size() <= 0) return QStringLiteral("The download is empty");
                     return std::nullopt;
                   });
}

namespace {

// Asks whether to download the offered version. The texts are filled in once, at construction; the
// controller is needed only when the user agrees.
class AppUpdateDialog : public QDialog {
 public:
  AppUpdateDialog(const UpdateArtifact& artifact, AppUpdateController& controller, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("appUpdateDialog"));
    setWindowTitle(QStringLiteral("Update available"));
    auto* layout = new QVBoxLayout(this);
    setDialogPadding(layout);
    layout->addWidget(makeLabel(LabelRole::title, QStringLiteral("Update available"), this, QStringLiteral("title")));
    layout->addWidget(makeLabel(LabelRole::body, QStringLiteral("A new version of the app is available."), this,
                                QStringLiteral("text")));
    layout->addWidget(makeLabel(LabelRole::value, QStringLiteral("New Version: ") + artifact.version, this,
                                QStringLiteral("version")));
    // Without release notes the heading is left out too.
    if (!artifact.changeLog.isEmpty()) {
      auto* heading =
          makeLabel(LabelRole::body, QStringLiteral("Changelog:"), this, QStringLiteral("changelogHeading"));
      setTextWeight(heading, QFont::Bold);
      layout->addWidget(heading);
      auto* changelog =
          makeLabel(LabelRole::body, bidi::inAppDirection(artifact.changeLog), this, QStringLiteral("changelog"));
      changelog->setTextInteractionFlags(Qt::TextSelectableByMouse);
      layout->addWidget(changelog);
    }
    auto* later = new QPushButton(QStringLiteral("Later"), this);
    later->setObjectName(QStringLiteral("laterButton"));
    setButtonRole(later, ButtonRole::secondary);
    auto* now = new QPushButton(QStringLiteral("Update Now"), this);
    now->setObjectName(QStringLiteral("updateNowButton"));
    layout->addLayout(makeDialogButtonRow({later, now}));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog may outlive the controller; the guarded pointer turns the click into a plain
    // close in that case.
    QPointer<AppUpdateController> target(&controller);
    connect(now, &QPushButton::clicked, this, [this, target] {
      accept();
      if (target) target->startDownload();
    });
  }
};

}  // namespace

QDialog* makeAppUpdateDialog(const UpdateArtifact& artifact, AppUpdateController& controller, QWidget* parent) {
  return new AppUpdateDialog(artifact, controller, parent);
}

// The order at the end matters: connect first, then draw the phase the shared controller has
// already reached, then ask for a check, so that no phase change is missed.
AppUpdateWrapper::AppUpdateWrapper(QWidget* parent, AppUpdateWrapperStores stores)
    : PageFrame(parent),
      controller_(storeOrLocated(stores.controller)),
      navigator_(stores.navigator),
      openUrl_(std::move(stores.openUrl)) {
  setObjectName(QStringLiteral("appUpdateWrapper"));
  chip_ = new QFrame(this);
  chip_->setObjectName(QStringLiteral("appUpdateChip"));
  setRole(chip_, roles::chip);
  chip_->setCursor(Qt::PointingHandCursor);
  auto* layout = new QVBoxLayout(chip_);
  layout->setContentsMargins(14, 8, 14, 8);
  layout->setSpacing(2);
  chipTitle_ = makeLabel(LabelRole::value, QString(), chip_, QStringLiteral("chipTitle"));
  setTextRole(chipTitle_, TextRole::labelLarge);
  // One line each: the chip is as wide as its longest text.
  chipHint_ = makeLabel(LabelRole::value, QString(), chip_, QStringLiteral("chipHint"));
  chipPath_ = makeLabel(LabelRole::value, QString(), chip_, QStringLiteral("chipPath"));
  chipPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(chipTitle_);
  layout->addWidget(chipHint_);
  layout->addWidget(chipPath_);
  // A QFrame has no clicked signal, so the filter supplies one.
  chip_->installEventFilter(this);
  connect(&controller_, &AppUpdateController::changed, this, &AppUpdateWrapper::refresh);
  refresh();
  controller_.check();
}

// Rewrites the chip from the controller's current phase. Texts come first and place() last,
// because the chip's size depends on them.
void AppUpdateWrapper::refresh() {
  using Phase = AppUpdateController::Phase;
  const Phase phase = controller_.phase();
  // The theme draws a failed update on the error container.
  setStyleProperty(chip_, "failed", phase == Phase::failed);
  chipPath_->setVisible(phase == Phase::ready);
  switch (phase) {
    case Phase::available:
      chipTitle_->setText(QStringLiteral("Update available"));
      chipHint_->setText(QStringLiteral("Update to version ") +
                         (controller_.artifact() ? controller_.artifact()->version : QString()));
      break;
    case Phase::downloading:
      chipTitle_->setText(QStringLiteral("Downloading..."));
      chipHint_->setText(QStringLiteral("Please Wait..."));
      break;
    case Phase::ready:
      chipTitle_->setText(QStringLiteral("Ready to install"));
      chipHint_->setText(AppLocalizations::of(this).update_app_ready_openFolder());
      chipPath_->setText(controller_.readyFile());
      break;
    case Phase::failed:
      chipTitle_->setText(QStringLiteral("Error. Try Again."));
      chipHint_->setText(QStringLiteral("There was an issue with the update. Please try again."));
      break;
    // The old texts may stay, as the chip is hidden below.
    case Phase::none:
      break;
  }
  chip_->setVisible(phase != Phase::none);
  place();
}

// Keeps a margin of 10 pixels to the right and bottom edges. In an 800 by 600 page a 200 by 60
// chip lands at (590, 530); in a page 150 wide, x would be -60 and is raised to 0, so the chip's
// left side stays visible.
void AppUpdateWrapper::place() {
  chip_->adjustSize();
  chip_->move(std::max(0, width() - chip_->width() - 10), std::max(0, height() - chip_->height() - 10));
  chip_->raise();
}

void AppUpdateWrapper::resizeEvent(QResizeEvent* event) {
  PageFrame::resizeEvent(event);
  place();
}

// Building the chip itself triggers this event while chip_ is still null, hence the null test.
void AppUpdateWrapper::childEvent(QChildEvent* event) {
  PageFrame::childEvent(event);
  // The page arrives after the chip; the chip stays on top.
  if (event->added() && chip_ != nullptr && event->child() != chip_) chip_->raise();
}

// Acts on the release of the left button and consumes it; other events go on to the base class.
bool AppUpdateWrapper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chip_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    clickChip();
    return true;
  }
  return PageFrame::eventFilter(watched, event);
}

// A failed download restarts without asking again, since the user has already agreed to that
// version. While a download runs, clicks do nothing.
void AppUpdateWrapper::clickChip() {
  using Phase = AppUpdateController::Phase;
  switch (controller_.phase()) {
    case Phase::available:
      openUpdateDialog();
      break;
    case Phase::failed:
      controller_.startDownload();
      break;
    case Phase::ready:
      openInstallerFolder();
      break;
    default:
      break;
  }
}

// The folder is shown, the installer is never run from here: the user opens it there, where the
// system checks its signature.
void AppUpdateWrapper::openInstallerFolder() {
  // Drops the file name: "/cache/ozu.dmg" gives "/cache".
  const QString folder = QFileInfo(controller_.readyFile()).absolutePath();
  const QUrl url = QUrl::fromLocalFile(folder);
  // Stays false when there is neither a given opener nor a registered one, so that case is logged
  // like a failed opening.
  bool opened = false;
  if (openUrl_) {
    opened = openUrl_(url);
  } else if (serviceLocator().isRegistered<LinkOpener>()) {
    opened = serviceLocator().get<LinkOpener>().open(url);
  }
  if (!opened) Logger(QStringLiteral("AppUpdateWrapper")).warning(QStringLiteral("Could not open ") + folder);
}

void AppUpdateWrapper::openUpdateDialog() {
  // The dialog is built from the artifact, and dereferencing an empty optional is undefined.
  if (!controller_.artifact()) return;
  RootNavigator& navigator = navigator_ ? *navigator_ : navigatorKey();
  QWidget* context = navigator.hasContext() ? navigator.context() : window();
  QDialog* dialog = makeAppUpdateDialog(*controller_.artifact(), controller_, context);
  // With a context the navigator takes over showing the dialog. Otherwise it is opened here and
  // must delete itself on closing, or it would stay alive until its parent window goes.
  if (navigator.hasContext()) {
    navigator.openDialog(dialog);
  } else {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    keepDialogFocus(dialog);
    dialog->open();
  }
}

}  // namespace kv
