#pragma once
// The eight platform services the application reaches the system through. The host implements
// them with Qt and registers them, in a fixed order, before the application starts; tests
// register fakes. Header-only, so the host can implement them without linking the application.
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace kv::platform {

class PlatformPlugin {
 public:
  virtual ~PlatformPlugin() = default;
};

// Device information.
class DeviceInfo : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "DeviceInfoPlugin";
  virtual QString operatingSystem() const = 0;
  virtual QString operatingSystemVersion() const = 0;
  virtual QString localeName() const = 0;  // the platform's locale, e.g. "de_AT"
  virtual QString hostName() const = 0;
};

// The toolkit view that native extensions (drag and drop) attach to.
class EngineContext : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "EngineContextPlugin";
  virtual QWidget* view() const = 0;
};

// Application-support, documents and temporary directories.
class DirectoryLocator : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "DirectoryLocatorPlugin";
  virtual QString applicationSupportDirectory() const = 0;
  virtual QString documentsDirectory() const = 0;
  virtual QString temporaryDirectory() const = 0;
  // The user's own cache folder (downloads in progress and their results).
  virtual QString cacheDirectory() const { return applicationSupportDirectory() + QStringLiteral("/cache"); }
};

// Screen information.
class ScreenInfo : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "ScreenInfoPlugin";
  virtual QRect availableGeometry() const = 0;
  virtual qreal devicePixelRatio() const = 0;
};

// Key-value preference store. Values keep their type (bool, int, qint64, double, QString,
// QStringList). Writes may complete later; flush() completes every pending write.
class PreferenceStore : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "PreferenceStorePlugin";
  // Stored preferences that could not be read: the store started empty and kept the old file.
  struct Unreadable {
    QString path;      // where the preferences are stored
    QString keptPath;  // where the unreadable file was kept (the same path when it could not be moved)
    QString reason;
  };
  virtual std::optional<QVariant> value(const QString& key) const = 0;
  virtual void setValue(const QString& key, const QVariant& value) = 0;
  virtual void remove(const QString& key) = 0;
  virtual QStringList keys() const = 0;
  virtual bool flush() = 0;
  // Set when the stored preferences could not be read at the start.
  virtual std::optional<Unreadable> unreadable() const { return std::nullopt; }
};

// Drag and drop onto the window, and the clipboard.
class DragDropClipboard : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "DragDropClipboardPlugin";
  using DropHandler = std::function<void(const QStringList& localPaths)>;
  using HoverHandler = std::function<void(bool hovering)>;
  virtual void setDropHandler(DropHandler onDrop, HoverHandler onHover) = 0;
  virtual void setClipboardText(const QString& text) = 0;
  virtual QString clipboardText() const = 0;
};

// URL and file opener.
class UrlOpener : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "UrlOpenerPlugin";
  virtual bool openUrl(const QUrl& url) = 0;
};

// Window manager: minimum size and close prevention.
class WindowManager : public PlatformPlugin {
 public:
  static constexpr const char* kClassName = "WindowManagerPlugin";
  using CloseHandler = std::function<void()>;
  virtual void setMinimumSize(const QSize& size) = 0;
  virtual void setPreventClose(bool prevent) = 0;
  virtual bool isPreventClose() const = 0;
  // Called when the user asks to close while close prevention is on.
  virtual void setCloseRequestHandler(CloseHandler handler) = 0;
  virtual void close() = 0;
};

class PluginRegistry;

// What a plug-in class registers itself with.
class PluginRegistrar {
 public:
  PluginRegistrar(PluginRegistry* registry, QString className)
      : registry_(registry), className_(std::move(className)) {}
  void publish(std::shared_ptr<PlatformPlugin> plugin);
  const QString& className() const { return className_; }

 private:
  PluginRegistry* registry_;
  QString className_;
};

// Holds the registered plug-ins in registration order; handed from the host to the application.
class PluginRegistry {
 public:
  PluginRegistrar registrarFor(const QString& pluginClassName) { return PluginRegistrar(this, pluginClassName); }

  void add(const QString& className, std::shared_ptr<PlatformPlugin> plugin) {
    for (auto& entry : entries_) {
      if (entry.first == className) {
        entry.second = std::move(plugin);
        return;
      }
    }
    entries_.emplace_back(className, std::move(plugin));
  }

  QStringList registrationOrder() const {
    QStringList names;
    for (const auto& entry : entries_) names << entry.first;
    return names;
  }

  // The plug-in registered under T's class name, or null.
  template <class T>
  std::shared_ptr<T> get() const {
    for (const auto& entry : entries_) {
      if (entry.first == QLatin1String(T::kClassName)) return std::static_pointer_cast<T>(entry.second);
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<QString, std::shared_ptr<PlatformPlugin>>> entries_;
};

inline void PluginRegistrar::publish(std::shared_ptr<PlatformPlugin> plugin) {
  registry_->add(className_, std::move(plugin));
}

}  // namespace kv::platform
