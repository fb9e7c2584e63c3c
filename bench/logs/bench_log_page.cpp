// The logs page over a store of 200 000 records (offscreen): the time from building the page to
// its first painted frame, and from one new record to the frame that shows it on top. Prints the
// best of R runs of each, so that a loaded machine does not decide the figures, with the number
// of widgets under the list (no widget per row).
//
//   bench_log_page [--records N] [--repeat R]
#include "foundation/app_settings.h"
#include "foundation/log_store.h"
#include "l10n/app_localizations_scope.h"
#include "settings/logs/log_page.h"
#include "support/page_fixture.h"
#include "support/recording_printer_model.h"

#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

kv::LogRecord record(int i) {
  kv::LogRecord r;
  r.level = i % 7 == 0 ? kv::LogLevel::WARNING : kv::LogLevel::INFO;
  r.loggerName = QStringLiteral("bench");
  r.message = QStringLiteral("Record %1 of the printer link, with some text to lay out").arg(i);
  r.time = QDateTime(QDate(2025, 3, 7), QTime(9, 5, 2), Qt::LocalTime).addMSecs(i);
  r.microseconds = i % 1000;
  return r;
}

// Lets the event loop deliver the store's notifications and paints the page once.
void settle(QWidget& page) {
  QApplication::processEvents();
  QApplication::processEvents();
  (void)page.grab();
}

}  // namespace

int main(int argc, char** argv) {
  int records = 200000;
  int repeat = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  kv::test::LoadedSettings loaded;
  kv::test::RecordingPrinterModel printer;
  printer.set(true, QStringLiteral("2.1.21"));
  auto quiet = [](const QString&) {};
  kv::LogStore log([] { return QString(); }, quiet, quiet);
  const auto fillStart = Clock::now();
  for (int i = 0; i < records; ++i) log.add(record(i));
  QApplication::processEvents();
  std::printf("records: %d (filled in %.1f ms)\n", records, millisecondsSince(fillStart));

  double bestOpen = 1e300, bestRecord = 1e300;
  int widgets = 0;
  for (int run = 0; run < repeat; ++run) {
    QWidget host;
    new kv::AppLocalizationsScope(QStringLiteral("en"), &host);  // as under the root app
    host.resize(1280, 800);
    host.show();
    kv::LogPageStores stores;
    stores.log = &log;
    stores.settings = loaded.settings.get();
    stores.printer = &printer;
    const auto openStart = Clock::now();
    auto* page = new kv::LogPage(stores, &host);
    page->resize(host.size());
    page->show();
    settle(*page);
    bestOpen = std::min(bestOpen, millisecondsSince(openStart));
    if (page->model()->rowCount() != int(log.records().size())) {
      std::fprintf(stderr, "the page lists %d of %zu records\n", page->model()->rowCount(), log.records().size());
      return 1;
    }

    const int before = page->model()->rowCount();
    const auto recordStart = Clock::now();
    log.add(record(records + run));
    while (page->model()->rowCount() == before) QApplication::processEvents();
    (void)page->grab();
    bestRecord = std::min(bestRecord, millisecondsSince(recordStart));
    widgets = int(page->list()->viewport()->findChildren<QWidget*>().size());
    delete page;
  }
  std::printf("open (build to first frame): %.1f ms best of %d\n", bestOpen, repeat);
  std::printf("one new record to its frame: %.2f ms best of %d\n", bestRecord, repeat);
  std::printf("widgets under the list: %d\n", widgets);
  return 0;
}
