/*
 * Implements the platform services on top of Qt and publishes them in the view controller's
 * registry, with registerGeneratedPlugins() as the entry. Services tied to a widget hold it
 * through a QPointer, so a call after the widget is gone does nothing or returns null or false.
 * The preference store reads its file once on construction, answers from memory afterwards and
 * gathers changes into delayed writes. encodeValue() and decodeValue() are the two directions of
 * its file format and have to change together.
 */
#include "plugins.h"

#include "main_window.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>

namespace kv::host {
namespace {

using namespace kv::platform;

class QtDeviceInfo final : public DeviceInfo {
 public:
  static void registerWith(PluginRegistrar registrar) { registrar.publish(std::make_shared<QtDeviceInfo>()); }
  QString operatingSystem() const override { return QSysInfo::productType(); }
  QString operatingSystemVersion() const override { return QSysInfo::productVersion(); }
  QString localeName() const override { return QLocale::system().name(); }
  QString hostName() const override { return QSysInfo::machineHostName(); }
};

class QtEngineContext final : public EngineContext {
 public:
  explicit QtEngineContext(QWidget* view) : view_(view) {}
  static void registerWith(PluginRegistrar registrar, QWidget* view) {
    registrar.publish(std::make_shared<QtEngineContext>(view));
  }
  QWidget* view() const override { return view_; }

 private:
  QPointer<QWidget> view_;
};

class QtDirectoryLocator final : public DirectoryLocator {
 public:
  static void registerWith(PluginRegistrar registrar) { registrar.publish(std::make_shared<QtDirectoryLocator>()); }
  QString applicationSupportDirectory() const override {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  }
  QString documentsDirectory() const override {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/korVane");
  }
  // The user name keeps the folders of several users apart in a shared temporary directory;
  // without USER the folder is korVane-user.
  QString temporaryDirectory() const override {
    const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    return QDir::tempPath() + QStringLiteral("/korVane-") + user;
  }
  QString cacheDirectory() const override { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }
};

class QtScreenInfo final : public ScreenInfo {
 public:
  static void registerWith(PluginRegistrar registrar) { registrar.publish(std::make_shared<QtScreenInfo>()); }
  // Without a primary screen the rectangle is null, which callers can tell by isValid().
  QRect availableGeometry() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
  }
  qreal devicePixelRatio() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
  }
};

// Turns file drops on the view into local paths for the application.
class DropFilter : public QObject {
 public:
  DragDropClipboard::DropHandler onDrop;
  DragDropClipboard::HoverHandler onHover;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Only drags that carry URLs are accepted here; others go on to the base class and the
        // view's own handling.
        if (e->mimeData()->hasUrls()) {
          e->acceptProposedAction();
          if (onHover) onHover(true);
          return true;
        }
        break;
      }
      case QEvent::DragLeave:
        if (onHover) onHover(false);
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList paths;
        // Web links and other URLs that are not local files are left out. A drop made up only of
        // those is still consumed and ends the hover state, but onDrop is not called.
        for (const QUrl& url : e->mimeData()->urls()) {
          if (url.isLocalFile()) paths << url.toLocalFile();
        }
        e->acceptProposedAction();
        // The hover state ends before onDrop runs, so the application handles the files with its
        // drop highlight already cleared.
        if (onHover) onHover(false);
        if (onDrop && !paths.isEmpty()) onDrop(paths);
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

class QtDragDropClipboard final : public DragDropClipboard {
 public:
  explicit QtDragDropClipboard(QWidget* view) : view_(view) {}
  ~QtDragDropClipboard() override {
    // The filter has no parent, so this object owns it. It is taken off the view first, unless the
    // view has already been destroyed.
    if (view_ && filter_) view_->removeEventFilter(filter_);
    delete filter_;
  }
  static void registerWith(PluginRegistrar registrar, QWidget* view) {
    registrar.publish(std::make_shared<QtDragDropClipboard>(view));
  }
  void setDropHandler(DropHandler onDrop, HoverHandler onHover) override {
    if (!view_) return;
    // The filter is created and installed on the first call; later calls only replace its two
    // handlers, so one drop is never reported twice.
    if (!filter_) {
      filter_ = new DropFilter;
      view_->setAcceptDrops(true);
      view_->installEventFilter(filter_);
    }
    filter_->onDrop = std::move(onDrop);
    filter_->onHover = std::move(onHover);
  }
  void setClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  QString clipboardText() const override { return QGuiApplication::clipboard()->text(); }

 private:
  QPointer<QWidget> view_;
  DropFilter* filter_ = nullptr;
};

class QtUrlOpener final : public UrlOpener {
 public:
  static void registerWith(PluginRegistrar registrar) { registrar.publish(std::make_shared<QtUrlOpener>()); }
  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class QtWindowManager final : public WindowManager {
 public:
  explicit QtWindowManager(MainWindow* window) : window_(window) {}
  static void registerWith(PluginRegistrar registrar, MainWindow* window) {
    registrar.publish(std::make_shared<QtWindowManager>(window));
  }
  void setMinimumSize(const QSize& size) override {
    if (window_) window_->setMinimumSize(size);
  }
  void setPreventClose(bool prevent) override {
    if (window_) window_->setPreventClose(prevent);
  }
  bool isPreventClose() const override { return window_ && window_->preventClose(); }
  void setCloseRequestHandler(CloseHandler handler) override {
    if (window_) window_->setCloseRequestHandler(std::move(handler));
  }
  // Closes for good, past any close prevention. The flag has to be cleared first: with it set,
  // MainWindow::closeEvent() would ignore the event and call the close request handler instead of
  // closing.
  void close() override {
    if (!window_) return;
    window_->setPreventClose(false);
    window_->close();
  }

 private:
  QPointer<MainWindow> window_;
};

// Typed JSON: every value is stored with its type so that it reads back as it was written.
QJsonValue encodeValue(const QVariant& v) {
  // An object with the type tag in "t" and the value in "v": the int 42 becomes {"t": "int", "v":
  // "42"}.
  QJsonObject o;
  switch (v.typeId()) {
    case QMetaType::Bool:
      o["t"] = "bool";
      o["v"] = v.toBool();
      break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      // 64-bit values as text so they never pass through a double.
      o["t"] = v.typeId() == QMetaType::Int ? "int" : "int64";
      // Unsigned 32-bit values take the int64 tag too, since 3000000000 would not fit when read
      // back as an int.
      o["v"] = QString::number(v.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      o["t"] = "double";
      o["v"] = v.toDouble();
      break;
    case QMetaType::QStringList:
      o["t"] = "strings";
      o["v"] = QJsonArray::fromStringList(v.toStringList());
      break;
    // Types without a tag of their own are stored as the text QVariant makes of them and come back
    // as strings.
    default:
      o["t"] = "string";
      o["v"] = v.toString();
      break;
  }
  return o;
}

// The tag and the JSON type have to agree, otherwise the result is empty: {"t": "int", "v": 5} is
// refused because integers are stored as text. A value that is no object has an empty tag and is
// refused as well.
std::optional<QVariant> decodeValue(const QJsonValue& j) {
  const QJsonObject o = j.toObject();
  const QString t = o.value("t").toString();
  const QJsonValue v = o.value("v");
  if (t == "bool" && v.isBool()) return QVariant(v.toBool());
  if ((t == "int" || t == "int64") && v.isString()) {
    bool ok = false;
    const qlonglong n = v.toString().toLongLong(&ok);
    // Reached for text that is no number or does not fit into 64 bits.
    if (!ok) return std::nullopt;
    if (t == "int") return QVariant(static_cast<int>(n));
    return QVariant(n);
  }
  if (t == "double" && v.isDouble()) return QVariant(v.toDouble());
  if (t == "strings" && v.isArray()) {
    QStringList list;
    for (const QJsonValue& item : v.toArray()) list << item.toString();
    return QVariant(list);
  }
  if (t == "string" && v.isString()) return QVariant(v.toString());
  return std::nullopt;
}

}  // namespace

// The single-shot timer with interval 0 fires when control returns to the event loop, so a run of
// setValue() calls ends in one write. Loading comes last and fills the map directly, which leaves
// the store unchanged in the sense of dirty_.
JsonPreferenceStore::JsonPreferenceStore(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {
  writeTimer_.setSingleShot(true);
  writeTimer_.setInterval(0);
  connect(&writeTimer_, &QTimer::timeout, this, [this] { flush(); });
  load();
}

// Writes changes whose timer has not fired yet, such as those made while the event loop was
// ending.
JsonPreferenceStore::~JsonPreferenceStore() { flush(); }

void JsonPreferenceStore::load() {
  QFile file(path_);
  // No file is the normal first start: the store is empty and nothing is reported.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    keepAside(file.errorString());
    return;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  // Closed before keepAside() may rename it, which some platforms refuse for an open file.
  file.close();
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    keepAside(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object"));
    return;
  }
  const QJsonObject root = doc.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    // An entry that does not decode is skipped on its own; the others still load.
    if (auto v = decodeValue(it.value())) values_[it.key()] = *v;
  }
}

// Moves the unreadable file out of the way so that the next flush() does not overwrite it, and
// records what happened in unreadable_. If the move fails, writing is blocked instead, which
// protects the file in its old place.
void JsonPreferenceStore::keepAside(const QString& reason) {
  const QFileInfo info(path_);
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString base =
      info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".unreadable-") + stamp;
  QString kept;
  // rename() never replaces an existing file; a name already taken gets a number.
  for (int n = 1; n <= 100; ++n) {
    // The first try is the plain stamped name, then -2, -3 and so on up to -100.
    const QString candidate = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
    if (QFileInfo::exists(candidate)) continue;
    if (QFile::rename(path_, candidate)) kept = candidate;
    // The first free name gets the only rename attempt; if that fails, kept stays empty and the
    // block below takes over.
    break;
  }
  if (kept.isEmpty()) {
    // Left where it is; this run keeps its settings in memory only.
    writesBlocked_ = true;
    kept = path_;
  }
  unreadable_ = Unreadable{path_, kept, reason};
  std::fprintf(stderr, "korVane: WARNING: unreadable preferences %s (%s) kept as %s; starting with defaults\n",
               qPrintable(path_), qPrintable(reason), qPrintable(kept));
}

std::optional<QVariant> JsonPreferenceStore::value(const QString& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Schedules a write even when the new value equals the old one.
void JsonPreferenceStore::setValue(const QString& key, const QVariant& value) {
  values_[key] = value;
  scheduleWrite();
}

void JsonPreferenceStore::remove(const QString& key) {
  // An unknown key changes nothing, so it causes no write.
  if (values_.erase(key) > 0) scheduleWrite();
}

QStringList JsonPreferenceStore::keys() const {
  QStringList list;
  for (const auto& entry : values_) list << entry.first;
  return list;
}

void JsonPreferenceStore::scheduleWrite() {
  // Stays set until a write succeeds, so a failed one is not forgotten.
  dirty_ = true;
  writeTimer_.start();
}

// Returns true when the file is up to date, also when there was nothing to write, and false when
// writing is blocked or fails. After a failure the next change or the destructor tries again; the
// timer is not restarted here.
bool JsonPreferenceStore::flush() {
  writeTimer_.stop();
  if (!dirty_) return true;
  if (writesBlocked_) return false;
  QJsonObject root;
  for (const auto& [key, value] : values_) root.insert(key, encodeValue(value));
  // QSaveFile does not create missing folders, and on a first start the data folder may not exist.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // The text goes to a temporary file that replaces the old one only in commit(), so an
  // interrupted write leaves the previous preferences whole.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
    std::fprintf(stderr, "korVane: cannot write preferences %s: %s\n", qPrintable(path_),
                 qPrintable(file.errorString()));
    return false;
  }
  dirty_ = false;
  return true;
}

// Called from awakeFromNib() through the window's callback, so the registry is filled before the
// application starts with it. The view services get the controller, while the window manager needs
// the top-level window, which owns the close handling.
void registerGeneratedPlugins(ViewController* controller, MainWindow* window) {
  PluginRegistry* registry = controller->registry();
  QtDeviceInfo::registerWith(registry->registrarFor(DeviceInfo::kClassName));
  QtEngineContext::registerWith(registry->registrarFor(EngineContext::kClassName), controller);
  QtDirectoryLocator::registerWith(registry->registrarFor(DirectoryLocator::kClassName));
  QtScreenInfo::registerWith(registry->registrarFor(ScreenInfo::kClassName));
  {
    // AppDataLocation includes the application name, so main() has to set that name before this
    // runs, or the preferences would land in another folder.
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.json");
    registry->registrarFor(PreferenceStore::kClassName).publish(std::make_shared<JsonPreferenceStore>(path));
  }
  QtDragDropClipboard::registerWith(registry->registrarFor(DragDropClipboard::kClassName), controller);
  QtUrlOpener::registerWith(registry->registrarFor(UrlOpener::kClassName));
  QtWindowManager::registerWith(registry->registrarFor(WindowManager::kClassName), window);
}

}  // namespace kv::host
