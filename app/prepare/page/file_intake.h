#pragma once
// How a file reaches the preparation screen: dropped (a file or image data) or opened with the
// file dialog. Either way the selected printer file is cleared and the file goes by its ending
// to the print-file info, the update-file reader or the engine as an image.
#include "prepare/loading/image_loading.h"
#include "prepare/info/print_file_info.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;

namespace kv {

class FilePicker;
class PrepareState;
class RootNavigator;

// Which printer file is selected for printing; the print options provide it.
class PrintFileSelection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<QString> selectedFileId() const = 0;
  // Clears the selection (a new file was dropped or opened).
  virtual void clearSelection() = 0;
  // Selects a printer file; a new selection starts at the first swath.
  virtual void selectFile(const QString& fileId) = 0;
  // The order of the printer's file list (0..5); the print options keep it.
  virtual int sortOrder() const { return 0; }
  virtual void setSortOrder(int order) { (void)order; }

 signals:
  void selectionChanged();
  void sortOrderChanged();
};

// Opens update files (".kvupdate"); the settings feature registers the one the app uses.
class UpdateFileReader {
 public:
  static constexpr const char* kServiceName = "UpdateFileReader";
  virtual ~UpdateFileReader() = default;
  virtual void readUpdate(const QString& path) = 0;
};

inline constexpr const char* kPrintFileEnding = ".korvane";
inline constexpr const char* kUpdateFileEnding = ".kvupdate";
// Dropped image data beyond this is refused rather than written to disk.
inline constexpr qint64 kMaxDroppedBytes = 512LL * 1024 * 1024;

enum class FileRoute { printFile, updateFile, image };
// By the path's exact, case-sensitive ending.
FileRoute routeOf(const QString& path);

// Null entries are looked up; the selection and the update reader may be missing.
struct FileIntakeStores {
  PrepareState* state = nullptr;
  PrintFileSelection* selection = nullptr;
  UpdateFileReader* updates = nullptr;
  FilePicker* picker = nullptr;        // null: the platform's file dialogs
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  Native* native = nullptr;            // null: Native::instance()
  PrinterModel* printer = nullptr;     // for the print-file info
  AppSettings* settings = nullptr;     // for the print-file info
  // Where the "dropped*" folders go; empty: the system's temporary folder.
  std::function<QString()> temporaryDirectory;
  // Milliseconds since the epoch; empty: the wall clock.
  std::function<qint64()> nowMs;
  qint64 maxDropBytes = kMaxDroppedBytes;
};

// One dropped item: the formats it lists, in its order, and its readers.
struct DropItem {
  QStringList formats;
  // The item's URL; none when it has none. Empty: the item has no URL reader.
  std::function<std::optional<QUrl>()> readUrl;
  // The bytes of a format; none when the data cannot be delivered. Empty: no data reader.
  std::function<std::optional<QByteArray>(const QString& format)> readData;
  QString describe() const;
};

// The formats acted on.
inline constexpr const char* kUrlFormat = "text/uri-list";
inline constexpr const char* kPngFormat = "image/png";
inline constexpr const char* kTiffFormat = "image/tiff";
inline constexpr const char* kJpegFormat = "image/jpeg";
// The mime data accepts a drop on the side bar.
bool acceptsDrop(const QMimeData& mime);

// The items of a drop: none for empty mime data, else one item that reads the data in the
// order its formats are listed (the first URL stands for the URL list).
std::vector<DropItem> dropItemsOf(const QMimeData& mime);

// Handles a drop; busy is cleared on every path that does not end in a load.
void onPerformDrop(const std::vector<DropItem>& items, FileIntakeStores services = {});

// Hands a path on by its ending (busy is already set): print files and update files clear it.
void routeFile(const QString& path, FileIntakeStores services = {});

// The file dialog for one file of any type, then the route of the chosen file; the message bar
// of `context`'s window names the file, or says "No file selected".
void openFile(QWidget* context, FileIntakeStores services = {});

}  // namespace kv
