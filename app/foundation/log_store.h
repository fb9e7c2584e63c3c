#pragma once
// Every log record of the run: kept in memory for the logs page and appended to "ozu.log" in
// the documents directory.
#include "foundation/console.h"
#include "foundation/log.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kv {

// Appends lines to one file that it keeps open; lines land in the order they were queued.
// Write failures go to the error console only, never back into the log.
class LogFileWriter {
 public:
  LogFileWriter(QString path, ConsoleSink errorConsole);
  const QString& path() const { return path_; }
  // Writes the lines and flushes; returns false when the file could not be written.
  bool append(const QStringList& lines);

 private:
  QString path_;
  ConsoleSink errorConsole_;
  QFile file_;
  bool failureReported_ = false;
};

class LogStore : public QObject {
  Q_OBJECT
 public:
  // Yields the documents directory, or an empty text when there is none.
  using DocumentsDirectory = std::function<QString()>;

  explicit LogStore(DocumentsDirectory documentsDirectory, ConsoleSink console = standardConsole(),
                    ConsoleSink errorConsole = standardErrorConsole(), QObject* parent = nullptr);
  ~LogStore() override;

  const std::vector<LogRecord>& records() const { return records_; }

  // Set by the logs page without comparing; it notifies through notifyListeners().
  bool printerLogsEnabled = false;

  // Appends the record; the notification and the file line follow on later turns of the event loop.
  void add(const LogRecord& record);

  // A printer log entry: the level number maps 0..5 to FINEST..SHOUT, anything else to INFO; the
  // target is the logger name; the time is the time of arrival.
  void addPrinterLogEntry(qint64 level, const QString& target, const QString& message);
  template <class Entry, class = decltype(std::declval<const Entry&>().target())>
  void addPrinterLogEntry(const Entry& entry) {
    addPrinterLogEntry(static_cast<qint64>(entry.level()), toQString(entry.target()), toQString(entry.message()));
  }
  static LogLevel printerLevel(qint64 level);

  // Appends the record's line to the log file, opening it on the first write.
  void writeToFile(const LogRecord& record);

  // The log file's path once the first write has happened, else empty.
  QString logFilePath() const;
  // Writes the lines of every record added so far now (used before the process ends).
  void flushFile();

  void notifyListeners() { emit changed(); }

 signals:
  void changed();

 private:
  static QString toQString(const QString& text) { return text; }
  static QString toQString(const std::string& text) { return QString::fromStdString(text); }
  void scheduleWrite();
  void writeNextRecord();

  std::vector<LogRecord> records_;
  std::deque<LogRecord> unwritten_;  // added, line not yet queued for the file
  DocumentsDirectory documentsDirectory_;
  ConsoleSink console_;
  ConsoleSink errorConsole_;
  std::unique_ptr<LogFileWriter> logFile_;
  QStringList pendingLines_;
  bool writeScheduled_ = false;
  bool directoryFailureReported_ = false;
};

}  // namespace kv
