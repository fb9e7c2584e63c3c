/*
 * Reads and checks update archives, and offers a local one for upload. UpdateFileHandle and
 * openTar() give the readers a checked descriptor and a streaming tar reader, opened afresh on
 * each call. readUpdateMetadata() finds the metadata text, readUpdateVersion() takes the version
 * from it, and checkWholeUpdateArchive() reads on to the end marker. They report trouble as
 * std::runtime_error, which readUpdate() turns into an error dialog; on success it opens
 * FirmwareUploadDialog, which starts the upload and closes.
 */
#include "settings/updates/update_file.h"

#include "foundation/coalesced_refresh.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "l10n/app_localizations.h"
#include "prepare/loading/image_loading.h"
#include "prepare/upload/upload.h"
#include "printer/printer_model.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kv {

namespace {

// archive_read_free also closes a reader that is still open, so this serves both a normal end and
// an exception halfway.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The library's text may be null, hence the fallback. It belongs to the reader, so it is copied
// before an exception unwinds and frees that reader.
QString archiveError(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return QString::fromUtf8(text ? text : fallback);
}

// An update file opened for reading: only a regular file, opened without blocking, so that a
// named pipe or a device named as one never holds the caller.
class UpdateFileHandle {
 public:
  // When a constructor throws, the destructor does not run, so each failure after the open closes
  // the descriptor itself. The type is asked of the open descriptor and not of the path, so the
  // file that was checked is the one that is read.
  explicit UpdateFileHandle(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    fd_ = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(path.toStdString() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      // Saved first, because close() may overwrite errno.
      const int error = errno;
      ::close(fd_);
      throw std::runtime_error(path.toStdString() + ": " + std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd_);
      const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                         : S_ISFIFO(st.st_mode) ? "a named pipe"
                         : S_ISCHR(st.st_mode)  ? "a character device"
                         : S_ISBLK(st.st_mode)  ? "a block device"
                         : S_ISSOCK(st.st_mode) ? "a socket"
                                                : "not a file";
      throw std::runtime_error(path.toStdString() + ": not a regular file (" + what + ")");
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = st.st_size;
  }
  ~UpdateFileHandle() { ::close(fd_); }
  // A copy would close the same descriptor twice.
  UpdateFileHandle(const UpdateFileHandle&) = delete;
  UpdateFileHandle& operator=(const UpdateFileHandle&) = delete;

  int fd() const { return fd_; }
  qint64 size() const { return size_; }

 private:
  int fd_ = -1;
  qint64 size_ = 0;
};

// A tar reader over the open file, in blocks of 10 KiB: the entries are streamed, never held
// whole.
std::unique_ptr<archive, ArchiveCloser> openTar(const UpdateFileHandle& file) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) throw std::runtime_error("cannot read archives");
  // Only the tar format is enabled and no compression filter, so a compressed tar is not accepted.
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_fd(reader.get(), file.fd(), 10240) != ARCHIVE_OK) {
    throw std::runtime_error(archiveError(reader.get(), "cannot open the file").toStdString());
  }
  return reader;
}

}  // namespace

QString readUpdateMetadata(const QString& path) {
  const UpdateFileHandle file(path);
  if (file.size() == 0) throw std::runtime_error("the file is empty, not an update archive");
  // Declared after the file, so it is destroyed before it: the reader is freed while its
  // descriptor is still open. The library does not close a descriptor it was given.
  const auto reader = openTar(file);
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) throw std::runtime_error("no metadata.json entry");
    // Warnings pass here, since the metadata may still be readable; checkWholeUpdateArchive() is
    // stricter and takes nothing but ARCHIVE_OK.
    if (status < ARCHIVE_WARN) throw std::runtime_error(archiveError(reader.get(), "not a tar archive").toStdString());
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    // The end of the name is compared, so "./metadata.json" matches as well, and the first match
    // in the archive's order is used. Going on to the next header skips the data of the other
    // entries.
    if (!name || !QString::fromUtf8(name).endsWith(QLatin1String("metadata.json"))) continue;
    // Refuses a declared size over the limit before reading. The loop below counts the bytes
    // again, since an entry may come without a size; exactly the limit is still accepted.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxUpdateMetadataBytes) {
      throw std::runtime_error("metadata.json is too large");
    }
    QByteArray bytes;
    char buffer[4096];
    while (true) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
      if (got < 0) throw std::runtime_error(archiveError(reader.get(), "metadata.json is cut off").toStdString());
      if (got == 0) break;
      if (bytes.size() + got > kMaxUpdateMetadataBytes) throw std::runtime_error("metadata.json is too large");
      bytes.append(buffer, got);
    }
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // call. The result must be a QString: decode() converts only on that assignment, and
    // hasError() means nothing before it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) throw std::runtime_error("metadata.json is not UTF-8");
    return text;
  }
}

QString readUpdateVersion(const QString& path) {
  const QString metadata = readUpdateMetadata(path);
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(metadata.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    throw std::runtime_error("metadata.json is not a JSON object");
  }
  const QJsonValue version = document.object().value(QLatin1String("version"));
  // A missing key gives an undefined value, which fails here just as a number does: {"version": 2}
  // is refused, {"version": "2"} is taken.
  if (!version.isString()) throw std::runtime_error("metadata.json names no version");
  return version.toString();
}

// Returns nothing; a file that passes simply does not throw. It looks at the structure only and
// does not ask for a metadata entry.
void checkWholeUpdateArchive(const QString& path) {
  const UpdateFileHandle file(path);
  const auto reader = openTar(file);
  archive_entry* entry = nullptr;
  int entries = 0;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      throw std::runtime_error(archiveError(reader.get(), "the archive is damaged").toStdString());
    }
    ++entries;
    // Reading the data, not skipping it: a skip may seek past the file's end unnoticed.
    char buffer[16384];
    while (true) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
      if (got < 0) throw std::runtime_error(archiveError(reader.get(), "the archive is cut off").toStdString());
      if (got == 0) break;
    }
  }
  // Zero blocks alone read as an archive that ends at once, so the count has to be checked
  // separately.
  if (entries == 0) throw std::runtime_error("the archive holds no entry");
  // The reader also takes a file that stops right after an entry as ended; a whole one closes
  // with the two zero blocks of the end marker.
  if (file.size() < 1024 || file.size() % 512 != 0) throw std::runtime_error("the archive has no end marker");
  // Filled with ones, so that bytes which were not read cannot count as zeros. For a file of 10240
  // bytes this reads 9216 to 10239; the size check above keeps the offset from going below 0.
  // pread leaves the descriptor's position alone.
  QByteArray tail(1024, '\1');
  if (::pread(file.fd(), tail.data(), 1024, file.size() - 1024) != 1024 || tail.count('\0') != 1024) {
    throw std::runtime_error("the archive has no end marker");
  }
  if (archive_read_close(reader.get()) != ARCHIVE_OK) {
    throw std::runtime_error(archiveError(reader.get(), "the archive is damaged").toStdString());
  }
}

// Parses the metadata itself instead of calling readUpdateVersion(), because the raw text also
// goes to the console and the JSON parser's own message is shown. Any failure up to the version
// ends in the error dialog, and no upload is offered.
void readUpdate(const QString& path, UpdateFileStores services) {
  const Logger logger(QStringLiteral("readUpdate"));
  QString version;
  try {
    const QString metadata = readUpdateMetadata(path);
    (services.console ? services.console : standardConsole())(metadata);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(metadata.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    if (!document.isObject()) throw std::runtime_error("metadata.json is not a JSON object");
    const QJsonValue value = document.object().value(QLatin1String("version"));
    if (!value.isString()) throw std::runtime_error("metadata.json names no version");
    version = value.toString();
  } catch (const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    logger.severe(text);
    RootNavigator& navigator = services.navigator ? *services.navigator : navigatorKey();
    showPrepareErrorDialog(navigator, QStringLiteral("Error reading update file"), text);
    return;
  }
  RootNavigator& navigator = services.navigator ? *services.navigator : navigatorKey();
  auto* dialog = new FirmwareUploadDialog(version, path, services, navigator.context());
  if (!navigator.openDismissibleDialog(dialog)) logger.severe(QStringLiteral("No window to show the update in"));
}

FirmwareUploadDialog::FirmwareUploadDialog(QString version, QString path, UpdateFileStores services, QWidget* parent)
    : QDialog(parent), version_(std::move(version)), path_(std::move(path)), services_(services) {
  setObjectName(QStringLiteral("firmwareUploadDialog"));
  const QString title = QStringLiteral("Update to version ") + version_;
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  setDialogPadding(column);
  column->addWidget(makeDialogTitle(title, this, QStringLiteral("title")));
  column->addWidget(
      makeLabel(LabelRole::value, QStringLiteral("Version: ") + version_, this, QStringLiteral("content")));
  column->addSpacing(16);
  upload_ = new QPushButton(QStringLiteral("UPLOAD"), this);
  upload_->setObjectName(QStringLiteral("uploadButton"));
  column->addLayout(makeButtonRow({{upload_, ButtonRole::primary}}));
  connect(upload_, &QPushButton::clicked, this, &FirmwareUploadDialog::startUpload);
  // The one button uploads: the focus stays off it until the user moves there.
  setDialogSafeFocus(this, this);
  // The firmware may become known, or the printer may drop out, while the dialog is open; the
  // button follows.
  connectCoalesced(&storeOrLocated(services_.printer), &PrinterModel::changed, this, [this] { refresh(); });
  refresh();
}

void FirmwareUploadDialog::refresh() {
  upload_->setEnabled(storeOrLocated(services_.printer).isFirmwareAtLeast(QString::fromLatin1(kUpdateUploadFirmware)));
}

// The check also covers calls that do not come from a click, which a disabled button would block.
void FirmwareUploadDialog::startUpload() {
  if (!upload_->isEnabled()) return;
  UploadStores upload;
  upload.state = services_.state;
  upload.printer = services_.printer;
  RootNavigator* navigator = services_.navigator ? services_.navigator : &navigatorKey();
  // The dialog closes as soon as the upload has begun, so the callback must not hold it. It keeps
  // only a guarded pointer to the navigator and stays silent if that or its window is gone.
  QPointer<RootNavigator> nav(navigator);
  uploadFile(
      path_,
      [nav](const UploadOutcome& outcome) {
        if (outcome.ok || !nav || !nav->hasContext()) return;
        QWidget* context = nav->context();
        // Prefers the error text; when it is empty the status number stands in, such as "500".
        showMessageBar(context, AppLocalizations::of(context).prepare_upload_failed(
                                    outcome.error.isEmpty() ? QString::number(outcome.status) : outcome.error));
      },
      QStringLiteral("/update"), upload);
  // Set before accept(), so that whoever reacts to the closing already finds the result.
  textResult_ = QStringLiteral("UPLOAD");
  accept();
}

}  // namespace kv
