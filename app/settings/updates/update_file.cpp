#include "settings/updates/update_file.h"

#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/message_bar.h"
#include "foundation/widgets/dialog_style.h"
#include "l10n/app_localizations.h"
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

#include <memory>
#include <stdexcept>

namespace kv {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

QString archiveError(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return QString::fromUtf8(text ? text : fallback);
}

}  // namespace

QString readUpdateMetadata(const QString& path) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) throw std::runtime_error("cannot read archives");
  archive_read_support_format_tar(reader.get());
  const QByteArray local = QFile::encodeName(path);
  // Blocks of 10 KiB: the entries before the metadata are skipped, never held in memory.
  if (archive_read_open_filename(reader.get(), local.constData(), 10240) != ARCHIVE_OK) {
    throw std::runtime_error(archiveError(reader.get(), "cannot open the file").toStdString());
  }
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) throw std::runtime_error("no metadata.json entry");
    if (status < ARCHIVE_WARN) throw std::runtime_error(archiveError(reader.get(), "not a tar archive").toStdString());
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    if (!name || !QString::fromUtf8(name).endsWith(QLatin1String("metadata.json"))) continue;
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
  if (!version.isString()) throw std::runtime_error("metadata.json names no version");
  return version.toString();
}

void checkWholeUpdateArchive(const QString& path) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) throw std::runtime_error("cannot read archives");
  archive_read_support_format_tar(reader.get());
  const QByteArray local = QFile::encodeName(path);
  if (archive_read_open_filename(reader.get(), local.constData(), 10240) != ARCHIVE_OK) {
    throw std::runtime_error(archiveError(reader.get(), "cannot open the file").toStdString());
  }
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
  if (entries == 0) throw std::runtime_error("the archive holds no entry");
  // The reader also takes a file that stops right after an entry as ended; a whole one closes
  // with the two zero blocks of the end marker.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 1024 || file.size() % 512 != 0) {
    throw std::runtime_error("the archive has no end marker");
  }
  file.seek(file.size() - 1024);
  const QByteArray tail = file.read(1024);
  if (tail.size() != 1024 || tail.count('\0') != 1024) throw std::runtime_error("the archive has no end marker");
  if (archive_read_close(reader.get()) != ARCHIVE_OK) {
    throw std::runtime_error(archiveError(reader.get(), "the archive is damaged").toStdString());
  }
}

void readUpdate(const QString& path, UpdateFileServices services) {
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
    logger.severe(QString::fromUtf8(error.what()));
    return;
  }
  RootNavigator& navigator = services.navigator ? *services.navigator : navigatorKey();
  auto* dialog = new FirmwareUploadDialog(version, path, services, navigator.context());
  if (!navigator.openDismissibleDialog(dialog)) logger.severe(QStringLiteral("No window to show the update in"));
}

FirmwareUploadDialog::FirmwareUploadDialog(QString version, QString path, UpdateFileServices services, QWidget* parent)
    : QDialog(parent), version_(std::move(version)), path_(std::move(path)), services_(services) {
  setObjectName(QStringLiteral("firmwareUploadDialog"));
  const QString title = QStringLiteral("Update to version ") + version_;
  setWindowTitle(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setObjectName(QStringLiteral("title"));
  markDialogTitle(titleLabel);
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setFont(AppTheme::current().font(TextRole::headlineSmall));
  column->addWidget(titleLabel);
  auto* content = new QLabel(QStringLiteral("Version: ") + version_, this);
  content->setObjectName(QStringLiteral("content"));
  content->setTextFormat(Qt::PlainText);
  column->addWidget(content);
  column->addSpacing(16);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  upload_ = new QPushButton(QStringLiteral("UPLOAD"), this);
  upload_->setObjectName(QStringLiteral("uploadButton"));
  row->addWidget(upload_);
  column->addLayout(row);
  connect(upload_, &QPushButton::clicked, this, &FirmwareUploadDialog::startUpload);
  connect(&storeOrLocated(services_.printer), &PrinterModel::changed, this, &FirmwareUploadDialog::refresh);
  refresh();
}

void FirmwareUploadDialog::refresh() {
  upload_->setEnabled(storeOrLocated(services_.printer).isFirmwareAtLeast(QString::fromLatin1(kUpdateUploadFirmware)));
}

void FirmwareUploadDialog::startUpload() {
  if (!upload_->isEnabled()) return;
  UploadServices upload;
  upload.state = services_.state;
  upload.printer = services_.printer;
  RootNavigator* navigator = services_.navigator ? services_.navigator : &navigatorKey();
  QPointer<RootNavigator> nav(navigator);
  uploadFile(
      path_,
      [nav](const UploadOutcome& outcome) {
        if (outcome.ok || !nav || !nav->hasContext()) return;
        QWidget* context = nav->context();
        showMessageBar(context, AppLocalizations::of(context).prepare_upload_failed(
                                    outcome.error.isEmpty() ? QString::number(outcome.status) : outcome.error));
      },
      QStringLiteral("/update"), upload);
  textResult_ = QStringLiteral("UPLOAD");
  accept();
}

}  // namespace kv
