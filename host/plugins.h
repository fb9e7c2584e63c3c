#pragma once
// Qt implementations of the eight platform plug-ins and their registration.
#include "foundation/platform/platform.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>

namespace kv::host {

class MainWindow;
class ViewController;

// The plug-in classes, in registration order.
inline constexpr const char* kPluginOrder[] = {
    kv::platform::DeviceInfo::kClassName,       kv::platform::EngineContext::kClassName,
    kv::platform::DirectoryLocator::kClassName, kv::platform::ScreenInfo::kClassName,
    kv::platform::PreferenceStore::kClassName,  kv::platform::DragDropClipboard::kClassName,
    kv::platform::UrlOpener::kClassName,        kv::platform::WindowManager::kClassName,
};

// Asks the registry for a registrar under each plug-in's class name, in order, and lets the
// plug-in register itself with it.
void registerGeneratedPlugins(ViewController* controller, MainWindow* window);

// Preferences as typed JSON in one file, written atomically. A write is scheduled on the event
// loop; flush() writes at once. A file that cannot be read is kept aside and the store starts empty.
class JsonPreferenceStore : public QObject, public kv::platform::PreferenceStore {
  Q_OBJECT
 public:
  explicit JsonPreferenceStore(QString path, QObject* parent = nullptr);
  ~JsonPreferenceStore() override;
  std::optional<QVariant> value(const QString& key) const override;
  void setValue(const QString& key, const QVariant& value) override;
  void remove(const QString& key) override;
  QStringList keys() const override;
  bool flush() override;
  std::optional<Unreadable> unreadable() const override { return unreadable_; }
  const QString& path() const { return path_; }

 private:
  void load();
  // Moves an unreadable file aside under a dated name beside it, never over another file.
  void keepAside(const QString& reason);
  void scheduleWrite();
  QString path_;
  std::optional<Unreadable> unreadable_;
  // The unreadable file could not be moved: it stays where it is and nothing is written over it.
  bool writesBlocked_ = false;
  std::map<QString, QVariant> values_;
  bool dirty_ = false;
  QTimer writeTimer_;
};

}  // namespace kv::host
