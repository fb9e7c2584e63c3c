#pragma once
// Named loggers with six levels; every record goes to the root logger, whose record stream
// feeds the application log.
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace kv {

struct LogLevel {
  const char* name;
  int value;

  static const LogLevel ALL;
  static const LogLevel FINEST;
  static const LogLevel FINE;
  static const LogLevel INFO;
  static const LogLevel WARNING;
  static const LogLevel SEVERE;
  static const LogLevel SHOUT;

  friend bool operator==(const LogLevel& a, const LogLevel& b) { return a.value == b.value; }
};

inline constexpr LogLevel LogLevel::ALL{"ALL", 0};
inline constexpr LogLevel LogLevel::FINEST{"FINEST", 300};
inline constexpr LogLevel LogLevel::FINE{"FINE", 500};
inline constexpr LogLevel LogLevel::INFO{"INFO", 800};
inline constexpr LogLevel LogLevel::WARNING{"WARNING", 900};
inline constexpr LogLevel LogLevel::SEVERE{"SEVERE", 1000};
inline constexpr LogLevel LogLevel::SHOUT{"SHOUT", 1200};

struct LogRecord {
  LogLevel level = LogLevel::INFO;
  QString message;
  QString loggerName;
  QDateTime time;        // local time, millisecond precision
  int microseconds = 0;  // the microseconds below the millisecond, 0..999

  // A record made now.
  static LogRecord make(const LogLevel& level, const QString& loggerName, const QString& message);
};

// "2026-12-16 01:02:03.004" and, when the microseconds are not zero, three more digits.
QString formatLogTime(const QDateTime& time, int microseconds);
// "name(LEVEL): time: message", without a line feed.
QString formatLogLine(const LogRecord& record);

// A named logger; loggers of the same name are interchangeable.
class Logger {
 public:
  explicit Logger(QString name) : name_(std::move(name)) {}
  const QString& name() const { return name_; }

  void log(const LogLevel& level, const QString& message) const;
  void finest(const QString& message) const { log(LogLevel::FINEST, message); }
  void fine(const QString& message) const { log(LogLevel::FINE, message); }
  void info(const QString& message) const { log(LogLevel::INFO, message); }
  void warning(const QString& message) const { log(LogLevel::WARNING, message); }
  void severe(const QString& message) const { log(LogLevel::SEVERE, message); }
  void shout(const QString& message) const { log(LogLevel::SHOUT, message); }

 private:
  QString name_;
};

// The root logger: filters by its level and hands each record to its listeners. Used on the
// user-interface thread only.
class RootLogger {
 public:
  using Listener = std::function<void(const LogRecord&)>;

  static RootLogger& instance();

  LogLevel level() const { return level_; }
  void setLevel(const LogLevel& level) { level_ = level; }
  // Returns an id for removeListener.
  int addListener(Listener listener);
  void removeListener(int id);
  void publish(const LogRecord& record);

 private:
  LogLevel level_ = LogLevel::INFO;
  int nextId_ = 1;
  std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace kv
