#pragma once
// The application's own update. One AppUpdateController (a store) holds what the last check
// found and the one download; every route's AppUpdateWrapper asks it to check when built and
// shows its chip at the bottom right. There is no installer here: "Update Now" downloads the
// link into the user's cache folder, and the ready chip shows where the file lies; nothing
// runs or opens it.
#include "foundation/log.h"
#include "foundation/widgets/page_frame.h"
#include "printer/update_artifact.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QDialog;
class QFrame;

namespace kv {

class AppSettings;
class ArtifactService;
class FileDownload;
class RootNavigator;

class AppUpdateController : public QObject {
  Q_OBJECT
 public:
  enum class Phase { none, available, downloading, ready, failed };
  static constexpr const char* kApplicationName = "ozu";

  AppUpdateController(AppSettings& settings, ArtifactService& service, QObject* parent = nullptr);
  ~AppUpdateController() override;

  // Asks the service unless a check or the download runs, or a file is ready.
  void check();
  // Takes the answer of a check: an artifact newer than the running version is offered.
  void takeAnswer(const ArtifactLookup& lookup);
  // Downloads the offered version's link into "<cache>/ozu.dmg".
  void startDownload();

  Phase phase() const { return phase_; }
  // Version, changelog and link all come from the answer of one check.
  const std::optional<UpdateArtifact>& artifact() const { return artifact_; }
  const QString& readyFile() const { return readyFile_; }
  QString installerPath() const;
  int checks() const { return checks_; }

 signals:
  void changed();

 private:
  void setPhase(Phase phase);

  AppSettings& settings_;
  ArtifactService& service_;
  Logger logger_{QStringLiteral("AppUpdate")};
  Phase phase_ = Phase::none;
  std::optional<UpdateArtifact> artifact_;
  QString readyFile_;
  bool checking_ = false;
  int checks_ = 0;
  QPointer<FileDownload> download_;
};

struct AppUpdateWrapperStores {
  AppUpdateController* controller = nullptr;  // null: looked up
  RootNavigator* navigator = nullptr;         // null: navigatorKey()
  // Opens a folder with the platform's URL opener; empty: the registered LinkOpener.
  std::function<bool(const QUrl&)> openUrl;
};

class AppUpdateWrapper : public PageFrame {
  Q_OBJECT
 public:
  explicit AppUpdateWrapper(QWidget* parent = nullptr, AppUpdateWrapperStores stores = {});

  QFrame* chip() const { return chip_; }
  QLabel* chipTitle() const { return chipTitle_; }
  QLabel* chipHint() const { return chipHint_; }
  QLabel* chipPath() const { return chipPath_; }
  // The chip's action: the update dialog, a new download after a failure, or, once the
  // installer is downloaded, its folder opened with the platform's URL opener.
  void clickChip();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void place();
  void openUpdateDialog();
  void openInstallerFolder();

  AppUpdateController& controller_;
  RootNavigator* navigator_;
  std::function<bool(const QUrl&)> openUrl_;
  QFrame* chip_ = nullptr;
  QLabel* chipTitle_;
  QLabel* chipHint_;
  QLabel* chipPath_;
};

// The update dialog: "Later" closes it, "Update Now" closes it and starts the download.
QDialog* makeAppUpdateDialog(const UpdateArtifact& artifact, AppUpdateController& controller,
                             QWidget* parent = nullptr);

}  // namespace kv
