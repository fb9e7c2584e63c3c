#include "support/fakes.h"

#include "foundation/log.h"
#include "foundation/log_store.h"

#include <QDateTime>
#include <QSignalSpy>

namespace kv::test {
namespace {

LogRecord recordAt(const LogLevel& level, const QString& logger, const QString& message, int micros = 0) {
  LogRecord record;
  record.level = level;
  record.loggerName = logger;
  record.message = message;
  record.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
  record.microseconds = micros;
  return record;
}

struct LogFixture {
  QTemporaryDir dir;
  QStringList console;
  QStringList errors;
  QString documents = dir.path() + "/Documents/korVane";
  std::unique_ptr<LogStore> store =
      std::make_unique<LogStore>([this] { return documents; }, [this](const QString& line) { console << line; },
                                 [this](const QString& line) { errors << line; });
  QString logPath() const { return documents + "/ozu.log"; }
};

}  // namespace

TEST(LogFormat, LineIsNameLevelTimeMessage) {
  struct Case {
    LogLevel level;
    int micros;
    const char* expected;
  } cases[] = {
      {LogLevel::INFO, 0, "printer(INFO): 2026-03-04 05:06:07.089: hello"},
      {LogLevel::SHOUT, 5, "printer(SHOUT): 2026-03-04 05:06:07.089005: hello"},
      {LogLevel::FINEST, 999, "printer(FINEST): 2026-03-04 05:06:07.089999: hello"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::formatLogLine(recordAt(c.level, "printer", "hello", c.micros)), QString(c.expected));
  }
}

TEST(LogFormat, LevelsHaveTheirValues) {
  EXPECT_EQ(LogLevel::ALL.value, 0);
  EXPECT_EQ(LogLevel::FINEST.value, 300);
  EXPECT_EQ(LogLevel::FINE.value, 500);
  EXPECT_EQ(LogLevel::INFO.value, 800);
  EXPECT_EQ(LogLevel::WARNING.value, 900);
  EXPECT_EQ(LogLevel::SEVERE.value, 1000);
  EXPECT_EQ(LogLevel::SHOUT.value, 1200);
}

TEST(LogStore, FirstWriteAddsTheLoggingToFileRecordButWritesOnlyTheFirstLine) {
  LogFixture f;
  QSignalSpy changed(f.store.get(), &LogStore::changed);
  f.store->add(recordAt(LogLevel::INFO, "main", "first"));
  // Nothing happens inside add itself.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(QFileInfo::exists(f.logPath()));
  kv::test::drainEvents();

  ASSERT_EQ(f.store->records().size(), 2u);
  EXPECT_EQ(f.store->records()[0].message, "first");
  EXPECT_EQ(f.store->records()[1].loggerName, "ozu");
  EXPECT_EQ(f.store->records()[1].level, LogLevel::INFO);
  EXPECT_EQ(f.store->records()[1].message, "Logging to file " + f.logPath());
  EXPECT_EQ(readFile(f.logPath()), "main(INFO): 2026-03-04 05:06:07.089: first\n");
  EXPECT_EQ(f.console, QStringList{"Log file: " + f.logPath()});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(f.errors.isEmpty());
}

TEST(LogStore, RecordsOfOneTurnNotifyEachAndLandInOrder) {
  LogFixture f;
  QSignalSpy changed(f.store.get(), &LogStore::changed);
  f.store->add(recordAt(LogLevel::INFO, "a", "one"));
  f.store->add(recordAt(LogLevel::WARNING, "b", "two"));
  f.store->add(recordAt(LogLevel::SEVERE, "c", "three"));
  kv::test::drainEvents();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(readFile(f.logPath()),
            "a(INFO): 2026-03-04 05:06:07.089: one\n"
            "b(WARNING): 2026-03-04 05:06:07.089: two\n"
            "c(SEVERE): 2026-03-04 05:06:07.089: three\n");
}

TEST(LogStore, AppendsAcrossRunsAndKeepsLineFeedsOfMessages) {
  LogFixture f;
  kv::test::writeFile(f.logPath(), "earlier run\n");
  f.store->add(recordAt(LogLevel::SEVERE, "asyncCrash", "error\nline 1\nline 2"));
  kv::test::drainEvents();
  const QStringList lines = readFile(f.logPath()).split('\n');
  ASSERT_EQ(lines.size(), 5);  // the earlier line, three of the record, the empty tail
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_EQ(lines[1], "asyncCrash(SEVERE): 2026-03-04 05:06:07.089: error");
  EXPECT_EQ(lines[2], "line 1");
  EXPECT_EQ(lines[3], "line 2");
}

TEST(LogStore, AnUnwritableLogFileGoesToStderrOnlyAndNeverIntoTheLog) {
  LogFixture f;
  // A regular file where the documents folder should be: nothing can be created below it.
  kv::test::writeFile(f.dir.path() + "/blocker", "x");
  f.documents = f.dir.path() + "/blocker/korVane";
  for (int i = 0; i < 3; ++i) f.store->add(recordAt(LogLevel::INFO, "a", QString::number(i)));
  kv::test::drainEvents();
  f.store->add(recordAt(LogLevel::INFO, "a", "later"));
  kv::test::drainEvents();
  EXPECT_EQ(f.errors.size(), 1) << f.errors.join('|').toStdString();
  // The three records, the "Logging to file " record and the later one; no failure record.
  EXPECT_EQ(f.store->records().size(), 5u);
  for (const auto& record : f.store->records()) EXPECT_NE(record.level, LogLevel::SEVERE);
}

TEST(LogStore, PrinterEntriesMapTheirLevel) {
  struct Case {
    qint64 level;
    LogLevel expected;
  } cases[] = {{0, LogLevel::FINEST}, {1, LogLevel::FINE},        {2, LogLevel::INFO}, {3, LogLevel::WARNING},
               {4, LogLevel::SEVERE}, {5, LogLevel::SHOUT},       {6, LogLevel::INFO}, {7, LogLevel::INFO},
               {-1, LogLevel::INFO},  {1LL << 40, LogLevel::INFO}};
  for (const auto& c : cases) {
    EXPECT_EQ(LogStore::printerLevel(c.level), c.expected) << c.level;
  }
}

namespace {
// Shaped like the printer protocol's log entry.
struct ProtoLikeLogEntry {
  std::string target_;
  std::string message_;
  int level_;
  quint64 timestamp_;
  const std::string& target() const { return target_; }
  const std::string& message() const { return message_; }
  int level() const { return level_; }
  quint64 timestamp() const { return timestamp_; }
};
}  // namespace

TEST(LogStore, PrinterEntryUsesTargetAsLoggerAndTheTimeOfArrival) {
  LogFixture f;
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  f.store->addPrinterLogEntry(ProtoLikeLogEntry{"motion", "limit reached", 5, 12345});
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  ASSERT_EQ(f.store->records().size(), 1u);
  const auto& record = f.store->records().front();
  EXPECT_EQ(record.loggerName, "motion");
  EXPECT_EQ(record.message, "limit reached");
  EXPECT_EQ(record.level, LogLevel::SHOUT);
  EXPECT_GE(record.time, before);
  EXPECT_LE(record.time, after);
  kv::test::drainEvents();
  // Printer entries reach the file but not the console (only the "Log file: " line is printed).
  EXPECT_TRUE(readFile(f.logPath()).startsWith("motion(SHOUT): "));
  EXPECT_EQ(f.console.size(), 1);
}

TEST(RootLogger, FiltersByItsLevelAndReachesEveryListener) {
  kv::RootLogger root;
  std::vector<QString> seen;
  const int id = root.addListener([&](const LogRecord& r) { seen.push_back(r.loggerName + ":" + r.message); });
  root.publish(LogRecord::make(LogLevel::FINE, "x", "dropped at INFO"));
  root.setLevel(LogLevel::ALL);
  root.publish(LogRecord::make(LogLevel::FINEST, "x", "kept"));
  root.removeListener(id);
  root.publish(LogRecord::make(LogLevel::SHOUT, "x", "after removal"));
  EXPECT_EQ(seen, std::vector<QString>{"x:kept"});
}

TEST(LogStore, FlushWritesRecordsAddedInTheLastTurnBeforeExit) {
  LogFixture f;
  f.store->add(recordAt(LogLevel::INFO, "settings", "written right before exit"));
  f.store->flushFile();
  EXPECT_EQ(readFile(f.logPath()), "settings(INFO): 2026-03-04 05:06:07.089: written right before exit\n");
  kv::test::drainEvents();  // the scheduled write finds nothing left and writes no duplicate
  EXPECT_EQ(readFile(f.logPath()), "settings(INFO): 2026-03-04 05:06:07.089: written right before exit\n");
}

}  // namespace kv::test
