#pragma once
// Test doubles of the platform plug-ins and small fixture builders.
#include "foundation/log_store.h"
#include "foundation/platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::test {

// Keeps values with their types; records every write and flush.
class FakePreferenceStore : public kv::platform::PreferenceStore {
 public:
  // A missing key gives nullopt, while a key stored with an invalid QVariant still gives that
  // variant.
  std::optional<QVariant> value(const QString& key) const override {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it.value();
  }
  void setValue(const QString& key, const QVariant& value) override {
    values[key] = value;
    writes << key;
    ++pending;
  }
  // Logged and counted as pending even when the key was not there.
  void remove(const QString& key) override {
    values.remove(key);
    removals << key;
    ++pending;
  }
  QStringList keys() const override { return values.keys(); }
  bool flush() override {
    // Two writes and a removal, then a flush, give flushedWrites 3 and flushes 1; flushing again
    // adds 0 but makes flushes 2.
    flushedWrites += pending;
    pending = 0;
    ++flushes;
    return true;
  }
  // Leaves the values and counters alone, so changes made before this call still count at the next
  // flush.
  void clearLog() {
    writes.clear();
    removals.clear();
  }

  QMap<QString, QVariant> values;
  QStringList writes;
  QStringList removals;
  int pending = 0;
  int flushedWrites = 0;
  int flushes = 0;
};

class FakeDirectoryLocator : public kv::platform::DirectoryLocator {
 public:
  explicit FakeDirectoryLocator(QString root) : root_(std::move(root)) {}
  QString applicationSupportDirectory() const override { return root_ + "/support"; }
  QString documentsDirectory() const override { return documents.isEmpty() ? root_ + "/Documents/korVane" : documents; }
  QString temporaryDirectory() const override { return root_ + "/tmp"; }
  QString documents;  // overrides the default when set

 private:
  QString root_;
};

class FakeDeviceInfo : public kv::platform::DeviceInfo {
 public:
  QString operatingSystem() const override { return "linux"; }
  QString operatingSystemVersion() const override { return "12"; }
  QString localeName() const override { return "de_AT"; }
  QString hostName() const override { return "test"; }
};

// Replaces an existing file. A failed ASSERT_TRUE only returns from this function; the caller
// carries on.
inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline QString readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// An asset folder with the four profiles, the font licence and the documents.
inline QString makeAssets(const QString& root, bool withProfiles = true) {
  const QString assets = root + "/assets";
  if (withProfiles) {
    writeFile(assets + "/iccs/rgb/sRGB.icc", "rgb-profile");
    writeFile(assets + "/iccs/cmyk/coated_FOGRA39.icc", "cmyk-profile");
    writeFile(assets + "/iccs/output/K5_600x720_Bi_V1.icc", "output-profile");
    writeFile(assets + "/iccs/output/K5_alternative.icc", "alternative-profile");
  }
  writeFile(assets + "/fonts/OFL.txt", "SIL OPEN FONT LICENSE\nVersion 1.1\n");
  writeFile(assets + "/changelog.md", "# Changes\n");
  writeFile(assets + "/license-agreements/en.md", "# Terms\n");
  QDir().mkpath(assets);
  return assets;
}

// Runs the event loop until nothing is left for this turn (zero-delay timers included).
inline void drainEvents() {
  // Handling events can queue more, which a later pass picks up; the fixed count bounds the
  // passes.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline QStringList messagesOf(const kv::LogStore& store, const QString& logger) {
  QStringList messages;
  for (const auto& record : store.records()) {
    // The name must match exactly, so records of child loggers are left out.
    if (record.loggerName == logger) messages << record.message;
  }
  return messages;
}

}  // namespace kv::test
