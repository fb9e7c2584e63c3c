#pragma once
// The firmware update offered by the artifact service: download the update file into the
// user's cache folder, upload it to the printer, and tell the printer to install it. The
// transfers belong to the dialog: closing it ends them and removes a partial file.
#include "foundation/widgets/progress_bar.h"
#include "foundation/console.h"
#include "foundation/log.h"
#include "printer/update_artifact.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

class QLabel;
class QNetworkAccessManager;
class QPushButton;

namespace kv {

class AppSettings;
class FileDownload;
class HttpUpload;
class MarkdownView;
class PrinterModel;
class RootNavigator;

enum class UpdateState { downloadAvailable, downloading, downloadComplete, uploading, uploadComplete, installing };
// "UpdateState.<name>".
QString updateStateText(UpdateState state);

class PrinterUpdateDialogState : public QObject {
  Q_OBJECT
 public:
  UpdateState state() const { return state_; }
  qint64 doneBytes() const { return doneBytes_; }
  qint64 totalBytes() const { return totalBytes_; }
  // doneBytes / totalBytes within 0..1; 0 while the total is unknown.
  double progress() const;
  const Logger& logger() const { return logger_; }

  void setState(UpdateState state);
  void setBytes(qint64 done, qint64 total);

 signals:
  void changed();

 private:
  UpdateState state_ = UpdateState::downloadAvailable;
  qint64 doneBytes_ = 0;
  qint64 totalBytes_ = 0;
  Logger logger_{QStringLiteral("PrinterUpdateDialog")};
};

struct PrinterUpdateDialogStores {
  PrinterModel* printer = nullptr;           // null: looked up
  AppSettings* settings = nullptr;           // null: looked up
  QNetworkAccessManager* network = nullptr;  // null: the artifact service's
  RootNavigator* navigator = nullptr;        // null: navigatorKey()
  QString cacheFolder;                       // empty: the directory locator's cache folder
  ConsoleSink console;                       // empty: the application's console
  // Milliseconds of a monotonic clock; empty: the system's.
  std::function<qint64()> nowMs;
  // How long the download may receive nothing before it counts as failed.
  std::chrono::milliseconds downloadStallLimit{30000};
};

class PrinterUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr const char* kFileName = "update.kvupdate";

  PrinterUpdateDialog(UpdateArtifact artifact, PrinterUpdateDialogStores services, QWidget* parent = nullptr);
  ~PrinterUpdateDialog() override;

  // Opens it on the navigator; while one is open it is raised instead (and returned).
  // `dismissible`: a press outside closes it (the background check's offer).
  static PrinterUpdateDialog* open(const UpdateArtifact& artifact, bool dismissible,
                                   PrinterUpdateDialogStores services = {});
  static PrinterUpdateDialog* current();

  const UpdateArtifact& artifact() const { return artifact_; }
  PrinterUpdateDialogState& state() { return state_; }
  QString localFilePath() const;

  void downloadFirmwareUpdate();
  void uploadFirmwareToPrinter(const QString& path);

  QPushButton* actionButton() const { return action_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* transferLabel() const { return transferLabel_; }
  ProgressBar* progressBar() const { return bar_; }

  void done(int result) override;

 private:
  void refresh();
  void onAction();
  void startUpload();
  void install();
  void onCancel();
  void endTransfers();
  void uploadFailed(const QString& message);
  PrinterModel& printer() const;
  AppSettings& settings() const;
  RootNavigator& navigator() const;

  UpdateArtifact artifact_;
  PrinterUpdateDialogStores services_;
  PrinterUpdateDialogState state_;
  QPointer<FileDownload> download_;
  QPointer<HttpUpload> upload_;
  QLabel* title_;
  MarkdownView* changelog_ = nullptr;
  QLabel* transferLabel_;
  ProgressBar* bar_;
  QPushButton* action_;
  QPushButton* cancel_;
  QString shownAction_;  // the action's text as last shown
};

// "Error downloading update" with the error's text in a collapsible section.
QDialog* makeDownloadErrorDialog(const QString& error, QWidget* parent = nullptr);
// Why the upload cannot start (firmware too old, printer not connected), with a close button.
QDialog* makeUpdateGateDialog(const QString& title, QWidget* parent = nullptr);

// The skip question after cancel: no closes it, skip stores the version as skipped.
QDialog* makeSkipUpdateDialog(AppSettings& settings, const QString& version, QWidget* parent = nullptr);

// The pending update the printer reported: update sends the install command, cancel closes.
class InstallUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  InstallUpdateDialog(PrinterModel& printer, const QString& version, const std::optional<QString>& changelog,
                      QWidget* parent = nullptr);
  // For the printer's detectedUpdate; false when there is none or no navigator context.
  static bool open(PrinterModel& printer, RootNavigator* navigator = nullptr);
  QPushButton* updateButton() const { return update_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QPushButton* update_;
  QPushButton* cancel_;
};

// The version named by an update file's metadata ("metadata.json" in its tar stream); throws
// std::runtime_error with the reason when the file cannot be read so.
QString updateFileVersion(const QString& path);

// Links in changelogs open on a click, https only.
void openChangelogLink(const QUrl& url);

}  // namespace kv
