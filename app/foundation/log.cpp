/*
 * Turns a log call into a time-stamped record and hands it synchronously to the listeners of a
 * single root logger. Logger holds only a name; the level filter and the listener list live in
 * RootLogger and so apply to all loggers alike.
 */
#include "foundation/log.h"

#include <chrono>

namespace kv {

LogRecord LogRecord::make(const LogLevel& level, const QString& loggerName, const QString& message) {
  const auto now = std::chrono::system_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  LogRecord record;
  record.level = level;
  record.loggerName = loggerName;
  record.message = message;
  record.time = QDateTime::fromMSecsSinceEpoch(micros / 1000);
  // The clock count splits into whole milliseconds and the rest: 1234567 microseconds give 1234 ms
  // and 567.
  record.microseconds = static_cast<int>(((micros % 1000) + 1000) % 1000);
  return record;
}

QString formatLogTime(const QDateTime& time, int microseconds) {
  QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  // Padded to three digits so that it extends the milliseconds: .004 with 7 becomes .004007. Zero
  // or an out-of-range value adds nothing.
  if (microseconds > 0 && microseconds < 1000) text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
  return text;
}

QString formatLogLine(const LogRecord& record) {
  return record.loggerName + QLatin1Char('(') + QLatin1String(record.level.name) + QStringLiteral("): ") +
         formatLogTime(record.time, record.microseconds) + QStringLiteral(": ") + record.message;
}

void Logger::log(const LogLevel& level, const QString& message) const {
  RootLogger::instance().publish(LogRecord::make(level, name_, message));
}

RootLogger& RootLogger::instance() {
  static RootLogger root;
  return root;
}

int RootLogger::addListener(Listener listener) {
  const int id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void RootLogger::removeListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void RootLogger::publish(const LogRecord& record) {
  if (record.level.value < level_.value) return;
  // A listener may add or remove listeners while being called.
  const auto listeners = listeners_;
  // A listener removed during this loop still gets this record; one added gets only later ones.
  for (const auto& entry : listeners) entry.second(record);
}

}  // namespace kv
