/*
 * Turns the loaded image into a print file and, depending on the effective action, saves it,
 * uploads it or does both. processImage gathers the stores into a shared Run and settles the
 * output path, from a temporary folder or from the file picker. startEngine then checks the
 * parameters and starts the engine, whose stream callbacks report progress and record the result
 * path. When the stream ends, with or without an error, afterStream reads the file back or uploads
 * it. The callbacks keep the Run alive, and each way out goes through Run::end, which frees the
 * side bar.
 */
#include "prepare/process/process_image.h"

#include "foundation/app_settings.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/ui_time.h"
#include "foundation/widgets/message_bar.h"
#include "prepare/page/file_picker.h"
#include "prepare/bridge/native.h"
#include "prepare/store/prepare_state.h"
#include "prepare/info/print_file_info.h"
#include "prepare/upload/upload.h"
#include "printer/printer_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <memory>

namespace kv {

namespace {

qint64 steadyMs() { return systemUiTime().now().count(); }

QString nullable(std::optional<qint64> value) { return value ? QString::number(*value) : QStringLiteral("null"); }

// The engine writes a run where no name shows it and names it only when complete; where the
// file system has no unnamed files it uses ".kv<pid>-<n>.part" beside the output (the pid and n as
// eight hexadecimal digits each). A run that the application's end cuts short never gets there.
void removePartialOutputs(const QString& outputPath) {
  QDir folder = QFileInfo(outputPath).absoluteDir();
  const QString prefix = QStringLiteral(".kv%1-").arg(QCoreApplication::applicationPid(), 8, 16, QLatin1Char('0'));
  const QString suffix = QStringLiteral(".part");
  // The partial names begin with a dot, so on Unix a listing without the Hidden flag would miss
  // them.
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    // The prefix carries this process's id, so files of other running instances stay. For pid 4660
    // the prefix is ".kv00001234-", 12 characters, and a match has 12 + 8 + 5 = 25. The exact
    // length also guarantees that the eight characters taken below lie between prefix and suffix.
    if (name.size() != prefix.size() + 8 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
      continue;
    const QStringView number = QStringView(name).mid(prefix.size(), 8);
    if (std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); }))
      folder.remove(name);
  }
}

// Gives nothing instead of wrapping: 4294967295 passes, while -1 and 4294967296 do not.
std::optional<quint32> toU32(qint64 value) {
  if (value < 0 || value > static_cast<qint64>(std::numeric_limits<quint32>::max())) return std::nullopt;
  return static_cast<quint32>(value);
}

}  // namespace

// Where uploading is impossible, both upload and saveAndUpload become a plain save, so the user
// still gets a file.
ProcessAction effectiveProcessAction(ProcessAction stored, bool possible) {
  return possible ? stored : ProcessAction::save;
}

// A null printer is looked up in the locator; if none is registered there either, the answer is
// false, as it is for firmware below kUploadFirmware.
bool uploadPossible(const PrinterModel* printer) {
  if (!printer && serviceLocator().isRegistered<PrinterModel>()) printer = &serviceLocator().get<PrinterModel>();
  return printer && printer->isFirmwareAtLeast(QString::fromLatin1(kUploadFirmware));
}

QString processActionText(ProcessAction action) {
  switch (action) {
    case ProcessAction::save:
      return QStringLiteral("ProcessAction.save");
    case ProcessAction::upload:
      return QStringLiteral("ProcessAction.upload");
    case ProcessAction::saveAndUpload:
      return QStringLiteral("ProcessAction.saveAndUpload");
  }
  // Reached only by a value outside the enumerators, which yields a null string.
  return {};
}

// Derives the suggested file name from the image's name, or nothing without an image.
// "C:\pics\cat.v2.png" loses its folders and its last extension and becomes "cat.v2.korvane".
std::optional<QString> defaultPrintFileName(const std::optional<QString>& imageName) {
  if (!imageName) return std::nullopt;
  QString name = *imageName;
  // Both separators count on every platform, since the result must be a single path component.
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  if (slash >= 0) name = name.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at index 0 is kept, so ".png" is treated as a name without extension and gives
  // ".png.korvane".
  if (dot > 0) name = name.left(dot);
  QString safe;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control || c == QLatin1Char('/') ||
        c == QLatin1Char('\\')) {
      continue;
    }
    safe.append(c);
  }
  // An empty name, or one made only of control characters, ends up here, and so does "..", which
  // the extension cut has already shortened to ".". All of them give "image.korvane".
  if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral("..")) safe = QStringLiteral("image");
  return safe + QStringLiteral(".korvane");
}

namespace {

// The run's own folder for a file that is only uploaded: removed with what it holds once the
// file's last user lets go of it (the upload, the read back, a dialog that offers UPLOAD again),
// or when the application quits first.
class OwnFolder {
 public:
  explicit OwnFolder(QString path) : path_(std::move(path)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      // The handler captures a copy of the path and is bound to quitWatch_, so it is disconnected
      // when this object is destroyed. After a quit the destructor may remove the folder a second
      // time, which does nothing.
      QObject::connect(app, &QCoreApplication::aboutToQuit, &quitWatch_,
                       [path = path_] { QDir(path).removeRecursively(); });
    }
  }
  // A copy would delete the folder in its destructor while the other object's users still need it.
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  ~OwnFolder() { QDir(path_).removeRecursively(); }

 private:
  QString path_;
  QObject quitWatch_;
};

// What one run carries from start to end, shared by the asynchronous callbacks. The store may
// disappear meanwhile and is therefore checked through its QPointer; settings, navigator and
// engine are plain pointers and must outlive the run.
struct Run {
  ProcessStores services;
  QPointer<PrepareState> state;
  AppSettings* settings = nullptr;
  RootNavigator* navigator = nullptr;
  Native* native = nullptr;
  ProcessAction action = ProcessAction::save;
  std::optional<RwLockVintrel> vintrel;
  // Set by the engine's finished item; still empty at the end of the stream when no file was
  // produced.
  std::optional<QString> resultPath;
  // With `upload`: the folder the file is written into, until the file is handed on.
  std::shared_ptr<OwnFolder> ownFolder;
  // While the engine writes: removes the unfinished file when the application quits first.
  std::unique_ptr<QObject> quitWatch;
  qint64 started = 0;
  Logger logger{QStringLiteral("_SideBarState")};

  void message(const QString& text) const {
    // Without a context to show it in, the message is dropped.
    if (QWidget* context = navigator->context()) showMessageBar(context, text);
  }
  void end() const {
    // Every run leaves the side bar usable, also after an error item.
    if (state) {
      state->setProgress(std::nullopt);
      state->setRunning(false);
    }
    // Called even when the store is already gone, so the caller learns of the end in any case.
    if (services.ended) services.ended();
  }
};

}  // namespace

// Collects the engine's parameters from settings and store without changing either. On the first
// value that is missing or out of range it returns nothing and, if error is not null, writes the
// reason there.
std::optional<ProcessParameters> processParameters(const AppSettings& settings, const PrepareState& state,
                                                   QString* error) {
  const auto fail = [error](const QString& why) -> std::optional<ProcessParameters> {
    if (error) *error = why;
    return std::nullopt;
  };
  ProcessParameters out;
  const Intensities& stored = settings.intensities();
  for (const Channel c : kChannels) {
    if (!stored.contains(c))
      return fail(QStringLiteral("No intensity for channel ") + QString::number(static_cast<int>(c)));
  }
  out.intensities.cyan = stored.at(Channel::cyan);
  out.intensities.magenta = stored.at(Channel::magenta);
  out.intensities.yellow = stored.at(Channel::yellow);
  out.intensities.black = stored.at(Channel::key);
  out.intensities.fifth = stored.at(Channel::fifth);

  const auto hdpi = toU32(settings.hdpi());
  const auto vdpi = toU32(settings.vdpi());
  // An unset size is valid and is passed on as unset. A set size that does not fit, such as -5,
  // also becomes empty here and is told apart by the check below.
  const auto width = state.customWidth() ? toU32(*state.customWidth()) : std::optional<quint32>();
  const auto height = state.customHeight() ? toU32(*state.customHeight()) : std::optional<quint32>();
  // The engine takes 32-bit unsigned values; anything else would wrap into another size.
  if (!hdpi || !vdpi) return fail(QStringLiteral("The resolution is out of range"));
  if ((state.customWidth() && !width) || (state.customHeight() && !height)) {
    return fail(QStringLiteral("The print size is out of range"));
  }
  GeneralProcessingParameters& general = out.general;
  general.dpi = *hdpi;
  general.vdpi = *vdpi;
  const bool apply = settings.applyICCProfiles();
  // With profiles switched off the stored paths are left out altogether; with them on, a kind
  // without a stored path stays unset.
  if (apply) {
    const IccProfilePaths& paths = settings.iccProfilePaths();
    const auto pathOf = [&paths](ICCProfileKind kind) -> std::optional<QString> {
      const auto it = paths.find(kind);
      if (it == paths.end()) return std::nullopt;
      return it->second;
    };
    general.rgbInputProfile = pathOf(ICCProfileKind::rgb);
    general.cmykInputProfile = pathOf(ICCProfileKind::cmyk);
    general.outputProfile = pathOf(ICCProfileKind::output);
  }
  general.iccTransformation = apply;
  general.noFilter = 0;
  general.customSize = {width, height};
  return out;
}

namespace {

// Common end of the stream for success and error. The quit watch goes first, because the engine no
// longer writes and there is no partial file left to guard.
void afterStream(const std::shared_ptr<Run>& run) {
  run->quitWatch.reset();
  PrintFileStores files;
  files.state = run->state;
  files.printer = run->services.printer;
  files.settings = run->settings;
  files.navigator = run->navigator;
  files.native = run->native;
  // The folder's ownership moves from the run to these stores, so the file lives as long as
  // someone holds a copy of them. If there is no result, leaving this function lets go of it.
  files.fileHold = std::move(run->ownFolder);
  if (!run->resultPath) {
    run->logger.warning(QStringLiteral("No output path"));
    run->end();
    return;
  }
  const QString path = *run->resultPath;
  if (run->action == ProcessAction::save) {
    if (run->state) run->state->clearAfterProcessing();
    readKorvane(path, true, files);
    run->end();
    return;
  }
  // Both upload and saveAndUpload come here; only the former has a folder to hold. The callback's
  // copy of files keeps that folder until the upload has answered and the read back has been
  // started.
  uploadPrintFile(path, files, [run, path, files](bool ok) {
    if (run->state) run->state->clearAfterProcessing();
    // A failed upload has shown the file again with UPLOAD already.
    if (ok) readKorvane(path, false, files);
    run->end();
  });
}

// Needs a live store and an engine handle, as both are dereferenced unchecked; processImage and
// the picker's callback make sure of them beforehand.
void startEngine(const std::shared_ptr<Run>& run, const QString& outputPath) {
  run->logger.fine(QStringLiteral("custom size: ") + nullable(run->state->customWidth()) + QStringLiteral(", ") +
                   nullable(run->state->customHeight()));
  QString error;
  const auto parameters = processParameters(*run->settings, *run->state, &error);
  if (!parameters) {
    run->logger.severe(error);
    run->message(QStringLiteral("Error: ") + error);
    run->end();
    return;
  }
  const IntensityProcessingParameters intensities = parameters->intensities;
  const GeneralProcessingParameters general = parameters->general;

  // The same clock is used for the start and the end, so an injected one measures the whole
  // duration.
  const auto now = run->services.nowMs ? run->services.nowMs : std::function<qint64()>(steadyMs);
  run->started = now();
  Native::ProgressStream stream;
  // An item is taken as progress first, then as an error message, then as the finished notice. An
  // error message does not end the run; that is left to onDone or onError.
  stream.onItem = [run, now](const ProgressMessage& item) {
    if (item.progress) {
      // The engine counts in percent and the store in fractions: 42 becomes 0.42.
      if (run->state) run->state->setProgress(double(*item.progress) * 0.01);
      if (*item.progress == 100) {
        if (run->state) run->state->setProgress(std::nullopt);
        // Whole seconds, rounded down: 7900 ms are shown as 7.
        run->message(QStringLiteral("Image processed in ") + QString::number((now() - run->started) / 1000) +
                     QStringLiteral(" seconds"));
      }
    } else if (item.message) {
      run->message(QStringLiteral("Error: ") + *item.message);
    } else if (item.finished) {
      // Only remembered here; the file is used once the stream has ended.
      run->resultPath = item.finished->path;
    }
  };
  if (QCoreApplication* app = QCoreApplication::instance()) {
    run->quitWatch = std::make_unique<QObject>();
    const bool ownFolder = run->action == ProcessAction::upload;
    // Bound to quitWatch, so resetting that in afterStream disconnects it. The lambda captures
    // plain values because capturing run, which owns quitWatch, would make the run keep itself
    // alive.
    QObject::connect(app, &QCoreApplication::aboutToQuit, run->quitWatch.get(), [outputPath, ownFolder] {
      removePartialOutputs(outputPath);
      // The run's own temporary folder goes with it once empty.
      if (ownFolder) QDir().rmdir(QFileInfo(outputPath).absolutePath());
    });
  }
  stream.onDone = [run] { afterStream(run); };
  stream.onError = [run](const NativeError& error) {
    run->logger.severe(QStringLiteral("Processing failed: ") + error.message);
    run->message(QStringLiteral("Error: ") + error.message);
    // An error takes the same way out as success, so the run is ended and its folder let go there
    // too.
    afterStream(run);
  };
  run->native->processImage(*run->vintrel, outputPath, intensities, general, run->state, stream);
}

}  // namespace

void processImage(ProcessStores services) {
  auto run = std::make_shared<Run>();
  run->services = services;
  run->state = &storeOrLocated(services.state);
  run->settings = &storeOrLocated(services.settings);
  run->navigator = services.navigator ? services.navigator : &navigatorKey();
  run->native = services.native ? services.native : &Native::instance();
  // Decided once for the whole run, so changing the setting while the picker is open has no effect
  // on it.
  run->action = effectiveProcessAction(run->settings->processAction(), uploadPossible(services.printer));
  run->vintrel = run->state->vintrel();
  // Set before the first early return; from here on every exit has to call end(), or the side bar
  // would stay in its running state.
  run->state->setRunning(true);
  if (!run->vintrel) {
    run->logger.warning(QStringLiteral("No engine handle to process with"));
    run->end();
    return;
  }
  const std::optional<QString> name = defaultPrintFileName(run->state->imageName());

  if (run->action == ProcessAction::upload) {
    const QString base = services.temporaryDirectory ? services.temporaryDirectory() : QDir::tempPath();
    QDir().mkpath(base);
    QTemporaryDir folder(base + QStringLiteral("/processedXXXXXX"));
    if (!folder.isValid()) {
      run->logger.severe(QStringLiteral("Cannot create a folder in ") + base + QStringLiteral(": ") +
                         folder.errorString());
      run->end();
      return;
    }
    // The QTemporaryDir is destroyed when this block returns, while the engine still needs the
    // folder. OwnFolder takes over the removal.
    folder.setAutoRemove(false);
    run->ownFolder = std::make_shared<OwnFolder>(folder.path());
    // The name is safe, so the file lies inside the new folder.
    startEngine(run, QDir(folder.path()).filePath(name.value_or(QStringLiteral("image.korvane"))));
    return;
  }
  // Static because the answer comes through a callback, which may arrive after this function has
  // returned.
  static DialogFilePicker dialogs;
  FilePicker& picker = services.picker ? *services.picker : dialogs;
  picker.saveFile(run->navigator->context(), name.value_or(QString()), QStringLiteral("korvane"),
                  [run](const std::optional<QString>& path) {
                    // The store can be destroyed while the dialog is open, and startEngine would
                    // dereference it.
                    if (!path || !run->state) {
                      // Cancelled: nothing else happens.
                      run->end();
                      return;
                    }
                    startEngine(run, *path);
                  });
}

}  // namespace kv
