#pragma once
// What the preparation dialog tests share: a window with English texts that the navigator opens
// dialogs on, a log capture, a worker that runs only when told, a scripted file picker, a URL
// opener that records, and a printer-file selection the test sets.
#include "support/fakes.h"
#include "support/widget_test_support.h"

#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/platform/platform.h"
#include "l10n/app_localizations_scope.h"
#include "prepare/page/file_intake.h"
#include "prepare/page/file_picker.h"
#include "prepare/dialogs/icc_profiles.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace kv::test {

struct DialogWindow {
  DialogWindow() {
    screen = std::make_unique<QWidget>();
    screen->resize(1200, 800);
    new AppLocalizationsScope(QStringLiteral("en"), screen.get());
    navigator.setContext(screen.get());
    screen->show();
  }
  template <class T = QDialog>
  T* dialog(const QString& name) const {
    for (T* d : screen->findChildren<T*>()) {
      if (d->isVisible() && d->objectName() == name) return d;
    }
    return nullptr;
  }
  std::unique_ptr<QWidget> screen;
  RootNavigator navigator;
};

struct LogCapture {
  std::vector<LogRecord> records;
  int id;
  LogLevel before;
  LogCapture() : before(RootLogger::instance().level()) {
    RootLogger::instance().setLevel(LogLevel::ALL);
    id = RootLogger::instance().addListener([this](const LogRecord& r) { records.push_back(r); });
  }
  ~LogCapture() {
    RootLogger::instance().removeListener(id);
    RootLogger::instance().setLevel(before);
  }
  QStringList lines(const QString& logger) const {
    QStringList out;
    for (const auto& r : records) {
      if (r.loggerName == logger) out << QString::fromLatin1(r.level.name) + QStringLiteral(" ") + r.message;
    }
    return out;
  }
};

// Holds the jobs handed to it until the test runs them; results then arrive with the events.
struct ManualRunner {
  std::deque<std::function<void()>> jobs;
  BackgroundRunner runner() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void runFirst() {
    auto job = std::move(jobs.front());
    jobs.pop_front();
    job();
    drainEvents();
  }
  void runLast() {
    auto job = std::move(jobs.back());
    jobs.pop_back();
    job();
    drainEvents();
  }
  void runAll() {
    while (!jobs.empty()) runFirst();
  }
};

// Answers every open dialog with `answer`; with `refuseFilter` an open with extensions throws.
class ScriptedPicker : public FilePicker {
 public:
  void saveFile(QWidget*, const QString&, const QString&, Picked picked) override { picked(std::nullopt); }
  void openFile(QWidget*, const QStringList& extensions, Picked picked) override {
    offered.push_back(extensions);
    if (refuseFilter && !extensions.isEmpty()) throw FilePickerError("no filter on this platform");
    picked(answer);
  }
  std::optional<QString> answer;
  bool refuseFilter = false;
  std::vector<QStringList> offered;
};

class RecordingUrlOpener : public platform::UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    opened << url;
    return true;
  }
  QList<QUrl> opened;
};

class TestSelection : public PrintFileSelection {
 public:
  std::optional<QString> selectedFileId() const override { return id; }
  void clearSelection() override {
    id.reset();
    emit selectionChanged();
  }
  void selectFile(const QString& file) override {
    id = file;
    emit selectionChanged();
  }
  std::optional<QString> id;
};

}  // namespace kv::test
