#pragma once
// What a print file holds: the read of a local file through the engine with its info dialog
// (sizes, resolution, engine version, output profile, date, ink per channel, the previews and,
// when allowed, UPLOAD), and the compact card of a file stored on the printer.
#include "foundation/units.h"
#include "prepare/info/ink_amounts.h"
#include "prepare/bridge/native_records.h"
#include "printer/protocol/messages_fwd.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;
class QLabel;

class QLocale;

namespace kv {

class AppSettings;
class Native;
class PrepareState;
class PrinterModel;
class RootNavigator;

// Null entries are looked up (navigatorKey(), Native::instance()).
struct PrintFileStores {
  PrepareState* state = nullptr;
  PrinterModel* printer = nullptr;
  AppSettings* settings = nullptr;
  RootNavigator* navigator = nullptr;
  Native* native = nullptr;
  // Keeps a temporary file until its last user lets go: the read, the upload and the dialog
  // that offers UPLOAD hold it, nothing else. Empty for the user's own files.
  std::shared_ptr<const void> fileHold;
};

// Reads the file and opens its info dialog on the root navigator, or the "Error loading
// korvane" dialog. Returns at once.
void readKorvane(const QString& path, bool allowUpload, PrintFileStores services = {});

// Uploads `path` and, when the upload fails, says so in the message bar and shows the file's
// info dialog again with UPLOAD. `done` gets the outcome.
void uploadPrintFile(const QString& path, PrintFileStores services = {}, std::function<void(bool ok)> done = {});

// Screen widths below this stack the information above the preview.
inline constexpr int kNarrowDialogWidth = 650;

class PrintFileInfoDialog : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    KorVaneFile file;
    QString localeName;
    InkMap ink;
    bool allowUpload = false;
    QString path;
    QSize screen{1280, 800};
    bool uploadEnabled = false;  // the printer takes uploads (firmware 2.1.3), asked when built
    std::function<void(const QString& path)> upload;
  };
  explicit PrintFileInfoDialog(Options options, QWidget* parent = nullptr);

  bool narrowLayout() const { return narrow_; }
  QPushButton* uploadButton() const { return upload_; }
  QPushButton* okButton() const { return ok_; }
  // The values of the six rows, in order.
  QStringList rowValues() const;
  QString totalInkText() const;
  // Results of done(): 1 for OK, 2 for UPLOAD.
  static constexpr int kOk = 1;
  static constexpr int kUpload = 2;

 private:
  Options options_;
  bool narrow_ = false;
  QPushButton* upload_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* totalInk_ = nullptr;
};

// "85 mm (1000 px)": pixels at a resolution in millimetres, grouped in the locale of the locale
// text ("1.270 mm (15000 px)" in de); "–" for a resolution of 0.
QString pixelLengthText(qint64 pixels, qint64 dpi, const QString& localeText = {});
// The date and time of seconds since the epoch in the locale's short forms, in local time.
// A print file's date and time, the same everywhere: the locale's numeric date with the whole
// year, a space, and its short time.
QString formatFileDate(qint64 secondsSinceEpoch, const QString& localeName);
QString fullYearDatePattern(const QLocale& locale);

// The summary of a file stored on the printer: size, file name, date, resolution and the output
// profile when it has one.
class PrintFileInfoCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr quint64 kLargestNormalHeight = 10000000;
  PrintFileInfoCard(const k5::filesystem::FileInfo& info, Unit unit, const QString& localeName,
                    QWidget* parent = nullptr);
  bool tallForm() const { return tall_; }
  // Label and value texts, row by row.
  QList<QPair<QString, QString>> rows() const;

 private:
  bool tall_ = false;
  QList<QPair<QString, QString>> rows_;
};

}  // namespace kv
