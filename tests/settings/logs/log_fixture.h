#pragma once
// The logs page's tests' world: a log store of its own, a folder chooser that answers when told,
// and the page made with them over the recording printer (connected, firmware 2.1.6).
#include "settings/settings_fixture.h"

#include "foundation/folder_chooser.h"
#include "foundation/log_store.h"
#include "settings/logs/log_page.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <chrono>

namespace kv::test {

// Answers the folder question when the test says so.
class HeldFolderChooser : public FolderChooser {
 public:
  void chooseFolder(QWidget*, Done done) override {
    ++asked;
    pending = std::move(done);
  }
  void answer(const std::optional<QString>& folder) {
    Done done = std::move(pending);
    pending = nullptr;
    ASSERT_TRUE(done);
    done(folder);
  }
  int asked = 0;
  Done pending;
};

inline LogRecord record(const LogLevel& level, const QString& message, int micro = 0) {
  LogRecord r;
  r.level = level;
  r.loggerName = QStringLiteral("unit");
  r.message = message;
  r.time = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2, 17), Qt::LocalTime);
  r.microseconds = micro;
  return r;
}

struct LogWorld : SettingsWorld {
  LogWorld() {
    printer.set(true, QStringLiteral("2.1.6"));
    printer.addressSettings = loaded.settings.get();
  }
  // The page reads this world's log: it goes first, before the base's clean-up runs the event loop
  // (a pending paint would otherwise read the destroyed log).
  ~LogWorld() { delete page.data(); }
  LogPage* makePage(int width = 900, PrinterModel* model = nullptr) {
    LogPageStores s;
    s.log = &log;
    s.settings = loaded.settings.get();
    s.printer = model != nullptr ? model : &printer;
    s.folders = &folders;
    s.network = &network;
    s.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2), Qt::LocalTime); };
    s.transferTimeout = transferTimeout;
    page = new LogPage(s, &host);
    page->resize(width, 700);
    page->show();
    QApplication::processEvents();
    return page;
  }
  void add(const LogRecord& r) {
    log.add(r);
    QApplication::processEvents();
  }
  QString row(int i) const { return page->model()->index(i).data(LogRecordModel::lineRole).toString(); }

  LogStore log{[] { return QString(); }, [](const QString&) {}, [](const QString&) {}};
  HeldFolderChooser folders;
  QNetworkAccessManager network;
  std::chrono::milliseconds transferTimeout{400};
  QPointer<LogPage> page;
};

}  // namespace kv::test
