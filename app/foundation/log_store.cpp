/*
 * Keeps log records in memory and moves them to a file in two queued stages. add() stores the
 * record, and a queued call formats its line into pendingLines_; a further queued flushFile()
 * appends the gathered lines through LogFileWriter in one write. The writer is created with the
 * first record for which a documents directory is found. The destructor calls flushFile(), which
 * runs both stages at once, because the queued calls end with the object.
 */
#include "foundation/log_store.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace kv {

// file_ is built from the member path_, since the argument has been moved from; this needs path_
// declared before file_.
LogFileWriter::LogFileWriter(QString path, ConsoleSink errorConsole)
    : path_(std::move(path)), errorConsole_(std::move(errorConsole)), file_(path_) {}

bool LogFileWriter::append(const QStringList& lines) {
  if (!file_.isOpen()) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
      // One report per run of failures: the flag stays set until an append succeeds, so a lasting
      // fault does not flood the console.
      if (!failureReported_ && errorConsole_) {
        errorConsole_(QStringLiteral("Cannot write the log file %1: %2").arg(path_, file_.errorString()));
      }
      failureReported_ = true;
      return false;
    }
  }
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += '\n';
  }
  // A short write counts as a failure too, and flushing here brings out errors that buffering
  // would delay.
  const bool ok = file_.write(bytes) == bytes.size() && file_.flush();
  if (!ok) {
    if (!failureReported_ && errorConsole_) {
      errorConsole_(QStringLiteral("Cannot write the log file %1: %2").arg(path_, file_.errorString()));
    }
    failureReported_ = true;
    file_.close();  // reopen on the next write
    return false;
  }
  failureReported_ = false;
  return true;
}

LogStore::LogStore(DocumentsDirectory documentsDirectory, ConsoleSink console, ConsoleSink errorConsole,
                   QObject* parent)
    : QObject(parent),
      documentsDirectory_(std::move(documentsDirectory)),
      console_(std::move(console)),
      errorConsole_(std::move(errorConsole)) {}

LogStore::~LogStore() { flushFile(); }

void LogStore::add(const LogRecord& record) {
  records_.push_back(record);
  unwritten_.push_back(record);
  // The notification runs before the write: both are queued in this order on the same thread.
  QTimer::singleShot(0, this, [this] { emit changed(); });
  QTimer::singleShot(0, this, [this] { writeNextRecord(); });
}

void LogStore::writeNextRecord() {
  if (unwritten_.empty()) return;  // already written by a flush
  // Takes the oldest record, not necessarily the one whose add() queued this call, since a flush
  // may have emptied the queue in between.
  const LogRecord record = std::move(unwritten_.front());
  unwritten_.pop_front();
  writeToFile(record);
}

LogLevel LogStore::printerLevel(qint64 level) {
  switch (level) {
    case 0:
      return LogLevel::FINEST;
    case 1:
      return LogLevel::FINE;
    case 2:
      return LogLevel::INFO;
    case 3:
      return LogLevel::WARNING;
    case 4:
      return LogLevel::SEVERE;
    case 5:
      return LogLevel::SHOUT;
    default:
      return LogLevel::INFO;
  }
}

void LogStore::addPrinterLogEntry(qint64 level, const QString& target, const QString& message) {
  add(LogRecord::make(printerLevel(level), target, message));
}

void LogStore::writeToFile(const LogRecord& record) {
  if (!logFile_) {
    const QString directory = documentsDirectory_ ? documentsDirectory_() : QString();
    if (directory.isEmpty()) {
      if (!directoryFailureReported_ && errorConsole_) {
        errorConsole_(QStringLiteral("Cannot write the log file: no documents directory"));
      }
      directoryFailureReported_ = true;
      return;
    }
    const QString path = QDir(directory).filePath(QStringLiteral("ozu.log"));
    logFile_ = std::make_unique<LogFileWriter>(path, errorConsole_);
    if (console_) console_(QStringLiteral("Log file: ") + path);
    // Goes straight into records_ rather than through add(), so it shows in memory but adds no
    // line to the file.
    records_.push_back(
        LogRecord::make(LogLevel::INFO, QStringLiteral("ozu"), QStringLiteral("Logging to file ") + path));
  }
  pendingLines_ << formatLogLine(record);
  scheduleWrite();
}

void LogStore::scheduleWrite() {
  if (writeScheduled_) return;
  writeScheduled_ = true;
  // One batched append per turn; lines keep the order of the records.
  QTimer::singleShot(0, this, [this] { flushFile(); });
}

QString LogStore::logFilePath() const { return logFile_ ? logFile_->path() : QString(); }

void LogStore::flushFile() {
  while (!unwritten_.empty()) writeNextRecord();
  // Cleared after the loop, because writeNextRecord() can set it again through scheduleWrite(). A
  // call still queued then writes whatever is pending by that time, or nothing.
  writeScheduled_ = false;
  if (!logFile_ || pendingLines_.isEmpty()) return;
  const QStringList lines = std::exchange(pendingLines_, {});
  logFile_->append(lines);
}

}  // namespace kv
