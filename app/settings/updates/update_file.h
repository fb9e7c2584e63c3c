#pragma once
// Update files from the user (".kvupdate"): a tar stream whose first entry ending in
// "metadata.json" names the firmware version. The file is read as a stream, never whole, and
// goes to the printer byte for byte.
#include "foundation/console.h"
#include "prepare/page/file_intake.h"

#include <QDialog>

class QPushButton;

namespace kv {

class PrinterModel;
class RootNavigator;
class PrepareState;

// The metadata entry's text may not be larger than this.
inline constexpr qint64 kMaxUpdateMetadataBytes = 64 * 1024;
inline constexpr const char* kUpdateUploadFirmware = "2.1.12";

// The text of the first entry whose name ends with "metadata.json"; throws std::runtime_error
// with the reason (not a regular file, empty, not a tar archive, no such entry, too large, not
// UTF-8). The file is opened without blocking: a named pipe or a device is refused at once.
QString readUpdateMetadata(const QString& path);
// The "version" string of that metadata; throws std::runtime_error otherwise.
QString readUpdateVersion(const QString& path);
// Reads every entry of the tar stream through to the archive's end, in small blocks; throws
// std::runtime_error when the file is cut off or damaged anywhere. A download is whole only then.
void checkWholeUpdateArchive(const QString& path);

struct UpdateFileStores {
  PrinterModel* printer = nullptr;     // null: looked up
  PrepareState* state = nullptr;       // null: looked up (the upload's progress)
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  ConsoleSink console;                 // empty: the application's console
};

// Reads the version and opens FirmwareUploadDialog on the navigator; a file that cannot be read
// (not a regular file, no tar archive, no metadata) is logged SEVERE (logger "readUpdate") and
// its error shown in the error dialog.
void readUpdate(const QString& path, UpdateFileStores services = {});

// Offers the update file's upload to the printer; UPLOAD needs firmware 2.1.12 and follows the
// printer while open. A press outside closes it.
class FirmwareUploadDialog : public QDialog {
  Q_OBJECT
 public:
  FirmwareUploadDialog(QString version, QString path, UpdateFileStores services, QWidget* parent = nullptr);
  const QString& version() const { return version_; }
  QPushButton* uploadButton() const { return upload_; }
  // "UPLOAD" once pressed, else empty.
  const QString& textResult() const { return textResult_; }

 private:
  void refresh();
  void startUpload();

  QString version_;
  QString path_;
  UpdateFileStores services_;
  QPushButton* upload_;
  QString textResult_;
};

// The reader the drop and open actions use.
class AppUpdateFileReader : public UpdateFileReader {
 public:
  explicit AppUpdateFileReader(UpdateFileStores services = {}) : services_(services) {}
  void readUpdate(const QString& path) override { kv::readUpdate(path, services_); }

 private:
  UpdateFileStores services_;
};

}  // namespace kv
