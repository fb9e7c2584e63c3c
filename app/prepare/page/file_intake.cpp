/*
 * Brings a dropped or chosen file to the reader its ending calls for. onPerformDrop and openFile
 * fill in missing stores, clear the printer-file selection and raise the busy flag, then hand the
 * path to routeFile. Dropped image bytes have no path, so takeInData first writes them to a file
 * and goes straight to the image load. The busy flag ties the steps together: it is raised before
 * routing, left up when loadImage takes over, and must be lowered on the other ways out, or the
 * screen would stay on its spinner.
 */
#include "prepare/page/file_intake.h"

#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/message_bar.h"
#include "prepare/page/file_picker.h"
#include "prepare/store/prepare_state.h"

#include <QDateTime>
#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace kv {

namespace {

// A given pointer wins over a registered service. The result is null when neither exists, so
// callers test it before use.
template <class T>
T* locatedOrNull(T* given) {
  if (given) return given;
  return serviceLocator().isRegistered<T>() ? &serviceLocator().get<T>() : nullptr;
}

// Works on its own copy, so the caller's struct is unchanged. The state must exist, since it is
// taken by reference; the selection and the update reader may remain null. The picker, printer,
// settings and native entries are passed on as they came.
FileIntakeStores resolved(FileIntakeStores services) {
  services.state = &storeOrLocated(services.state);
  services.selection = locatedOrNull(services.selection);
  services.updates = locatedOrNull(services.updates);
  if (!services.navigator) services.navigator = &navigatorKey();
  return services;
}

// One list serves acceptsDrop, dropItemsOf and onPerformDrop, so a format that is accepted is also
// copied and acted on. Its order carries no priority; the dropped item's own order decides.
const QStringList& actedOnFormats() {
  static const QStringList formats{QString::fromLatin1(kUrlFormat), QString::fromLatin1(kPngFormat),
                                   QString::fromLatin1(kTiffFormat), QString::fromLatin1(kJpegFormat)};
  return formats;
}

void loadAsImage(const QString& path, const FileIntakeStores& services) {
  const auto& vintrel = services.state->vintrel();
  // openFile does not check for the handle before it sets busy, so the flag is lowered here when
  // no load can start.
  if (!vintrel) {
    services.state->setBusy(false);
    return;
  }
  // nowMs stays empty: the intake's clock counts from the epoch, while the load wants a monotonic
  // one.
  ImageLoadStores images;
  images.state = services.state;
  images.navigator = services.navigator;
  images.native = services.native;
  loadImage(*vintrel, path, images);
}

// Writes the dropped bytes to a fresh "dropped*" folder and loads them as an image.
void takeInData(const DropItem& item, const QString& format, const QString& extension, const FileIntakeStores& services,
                const Logger& logger) {
  PrepareState& state = *services.state;
  const std::optional<QByteArray> data = item.readData(format);
  if (!data) {
    logger.warning(QStringLiteral("Error getting file: the data of ") + format + QStringLiteral(" is not available"));
    state.setBusy(false);
    return;
  }
  try {
    logger.finest(QStringLiteral("Reading file"));
    logger.finest(QStringLiteral("Read file. Size: ") + QString::number(data->size()) + QStringLiteral(" bytes"));
    // Checked before the disk is touched. With the default limit, 536870912 bytes pass and
    // 536870913 are refused.
    if (data->size() > services.maxDropBytes) {
      throw std::runtime_error("the dropped data is larger than " + std::to_string(services.maxDropBytes) + " bytes");
    }
    const QString base = services.temporaryDirectory ? services.temporaryDirectory() : QDir::tempPath();
    // QTemporaryDir creates just the last folder, so its parent has to exist first.
    QDir().mkpath(base);
    // Each drop its own folder: two drops in one millisecond never share a name.
    QTemporaryDir folder(base + QStringLiteral("/dropped-XXXXXX"));
    if (!folder.isValid()) throw std::runtime_error(folder.errorString().toStdString());
    // loadImage returns before the load is done; with auto-removal the folder would vanish when
    // this function ends, perhaps before the engine has read the file.
    folder.setAutoRemove(false);
    const qint64 now = services.nowMs ? services.nowMs() : QDateTime::currentMSecsSinceEpoch();
    // With a clock value of 5000 and the extension png the name is dropped-Ab12Cd/5000.png.
    const QString path = folder.path() + QLatin1Char('/') + QString::number(now) + QLatin1Char('.') + extension;
    QSaveFile file(path);
    // QSaveFile puts the file under its name at commit, so a failed write leaves no half file at
    // the path. The error text is taken before the clean-up, and the folder is removed by hand
    // because auto-removal is off.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
      const std::string error = file.errorString().toStdString();
      QDir(folder.path()).removeRecursively();
      throw std::runtime_error(error);
    }
    logger.finest(QStringLiteral("Wrote file"));
    loadAsImage(path, services);
  } catch (const std::exception& error) {
    logger.warning(QStringLiteral("Error reading file: ") + QString::fromUtf8(error.what()));
    state.setBusy(false);
  }
}

}  // namespace

// Anything without a known ending counts as an image: a.korvane is a print file, a.KORVANE and an
// empty path are images.
FileRoute routeOf(const QString& path) {
  if (path.endsWith(QLatin1String(kPrintFileEnding), Qt::CaseSensitive)) return FileRoute::printFile;
  if (path.endsWith(QLatin1String(kUpdateFileEnding), Qt::CaseSensitive)) return FileRoute::updateFile;
  return FileRoute::image;
}

QString DropItem::describe() const {
  return QStringLiteral("DropItem(") + formats.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// One usable format is enough. Just the format names are looked at, so a web link passes here and
// is turned down later in onPerformDrop.
bool acceptsDrop(const QMimeData& mime) {
  for (const QString& format : mime.formats()) {
    if (actedOnFormats().contains(format)) return true;
  }
  return false;
}

// Several dropped files still make one item, and its URL reader gives the first of them.
std::vector<DropItem> dropItemsOf(const QMimeData& mime) {
  const QStringList formats = mime.formats();
  if (formats.isEmpty()) return {};
  DropItem item;
  item.formats = formats;
  // The item reads from a copy: the drag's mime data is gone once the drop event ends.
  QList<QUrl> urls = mime.urls();
  QMap<QString, QByteArray> bytes;
  for (const QString& format : formats) {
    if (format != QLatin1String(kUrlFormat) && actedOnFormats().contains(format))
      bytes.insert(format, mime.data(format));
  }
  item.readUrl = [urls]() -> std::optional<QUrl> {
    if (urls.isEmpty()) return std::nullopt;
    return urls.front();
  };
  item.readData = [bytes](const QString& format) -> std::optional<QByteArray> {
    const auto it = bytes.find(format);
    if (it == bytes.end()) return std::nullopt;
    return it.value();
  };
  return {item};
}

void routeFile(const QString& path, FileIntakeStores services) {
  services = resolved(std::move(services));
  PrepareState& state = *services.state;
  switch (routeOf(path)) {
    case FileRoute::printFile: {
      state.setBusy(false);
      PrintFileStores files;
      files.state = services.state;
      files.printer = services.printer;
      files.settings = services.settings;
      files.navigator = services.navigator;
      files.native = services.native;
      readKorvane(path, true, files);
      return;
    }
    case FileRoute::updateFile:
      state.setBusy(false);
      if (services.updates) {
        services.updates->readUpdate(path);
      } else {
        Logger(QStringLiteral("routeFile")).warning(QStringLiteral("No reader for update files: ") + path);
      }
      return;
    case FileRoute::image:
      loadAsImage(path, services);
      return;
  }
}

void onPerformDrop(const std::vector<DropItem>& items, FileIntakeStores services) {
  const Logger logger(QStringLiteral("onPerformDrop"));
  services = resolved(std::move(services));
  PrepareState& state = *services.state;
  // The drop region exists only with an engine handle; without one nothing changes.
  if (!state.vintrel()) {
    logger.warning(QStringLiteral("No vintrel"));
    return;
  }
  // The side bar shows a selected printer file ahead of the preview, so the selection has to go
  // for the new image to be seen.
  if (services.selection) services.selection->clearSelection();
  state.setBusy(true);
  if (items.empty()) {
    logger.finest(QStringLiteral("No item"));
    state.setBusy(false);
    return;
  }
  const DropItem& item = items.front();
  logger.finest(QStringLiteral("Dropped Item: ") + item.describe());
  if (!item.readUrl && !item.readData) {
    logger.finest(QStringLiteral("No reader"));
    state.setBusy(false);
    return;
  }
  for (const QString& format : item.formats) logger.finest(QStringLiteral("Format: ") + format);
  QString decisive;
  // The first usable format in the item's order wins: text/html, image/png, text/uri-list gives
  // image/png, and the URL is not read.
  for (const QString& format : item.formats) {
    if (actedOnFormats().contains(format)) {
      decisive = format;
      break;
    }
  }
  if (decisive == QLatin1String(kUrlFormat)) {
    std::optional<QUrl> url;
    if (item.readUrl) url = item.readUrl();
    logger.finest(QStringLiteral("Uri: ") + (url ? url->toString() : QStringLiteral("null")));
    if (!url) {
      logger.finest(QStringLiteral("No uri"));
      state.setBusy(false);
      return;
    }
    if (!url->isLocalFile()) {
      logger.warning(QStringLiteral("Error getting file: not a local file: ") + url->toString());
      state.setBusy(false);
      return;
    }
    // toLocalFile decodes the percent escapes as UTF-8.
    const QString path = url->toLocalFile();
    logger.finest(QStringLiteral("Path: ") + path);
    switch (routeOf(path)) {
      case FileRoute::printFile:
        logger.finest(QStringLiteral("Got a korvane file"));
        break;
      case FileRoute::updateFile:
        logger.finest(QStringLiteral("Got a kvupdate file"));
        break;
      case FileRoute::image:
        break;
    }
    routeFile(path, services);
    return;
  }
  if (!item.readData && !decisive.isEmpty()) {
    logger.warning(QStringLiteral("Error getting file: no data reader"));
    state.setBusy(false);
    return;
  }
  if (decisive == QLatin1String(kTiffFormat)) {
    logger.finest(QStringLiteral("Got Tiff"));
    takeInData(item, decisive, QStringLiteral("tiff"), services, logger);
  } else if (decisive == QLatin1String(kPngFormat)) {
    logger.finest(QStringLiteral("Got Png"));
    takeInData(item, decisive, QStringLiteral("png"), services, logger);
  } else if (decisive == QLatin1String(kJpegFormat)) {
    logger.finest(QStringLiteral("Got Jpeg"));
    takeInData(item, decisive, QStringLiteral("jpeg"), services, logger);
  } else {
    logger.finest(QStringLiteral("Unknown format null"));
    state.setBusy(false);
  }
}

void openFile(QWidget* context, FileIntakeStores services) {
  services = resolved(std::move(services));
  if (services.selection) services.selection->clearSelection();
  static DialogFilePicker dialogs;
  FilePicker& picker = services.picker ? *services.picker : dialogs;
  // The answer comes after this function has returned, when the widget or the state may be gone.
  QPointer<QWidget> origin(context);
  QPointer<PrepareState> state(services.state);
  picker.openFile(context, {}, [origin, state, services](const std::optional<QString>& path) {
    if (!state) return;
    QWidget* bar = services.navigator->hasContext() ? services.navigator->context() : origin.data();
    // Busy is not yet up here, so a cancelled dialog has nothing to lower; the printer-file
    // selection stays cleared.
    if (!path) {
      if (bar) showMessageBar(bar, QStringLiteral("No file selected"), 4000);
      return;
    }
    if (bar) showMessageBar(bar, *path, 4000);
    state->setBusy(true);
    routeFile(*path, services);
  });
}

}  // namespace kv
