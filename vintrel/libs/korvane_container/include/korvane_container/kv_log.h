#pragma once
// The records of the engine and the container. They go to the logger that the engine log
// installs (vintrel::setup_logger); before it is installed they are dropped.
//
// A record carries the module path that wrote it ("target"), its message and named fields; spans
// are named scopes with fields that every record written inside them on that thread carries.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spdlog {
class logger;
}

namespace kv::log {

enum class Level { Trace, Debug, Info, Warn, Error };

// A field as name and its value already in display form (texts go through field_text()).
struct Field {
  std::string name;
  std::string value;
};

// A text field's value: quoted with backslash escapes.
std::string field_text(std::string_view text);

// Installs the logger that receives every record from now on; kept for the rest of the process.
void install(std::shared_ptr<spdlog::logger> logger);
// The installed logger, or null.
spdlog::logger* installed();

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

// The spans the current thread is inside, outermost first, as "name{field=value}:" each,
// joined by no separator; empty outside any span.
std::string current_spans();

// A span that lasts as long as this object, on the thread that made it.
class Span {
 public:
  Span(Level level, std::string name, std::initializer_list<Field> fields = {});
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  bool entered_ = false;
};

inline void trace(std::string_view target, std::string_view message, std::initializer_list<Field> f = {}) {
  if (enabled(Level::Trace)) write(Level::Trace, target, message, f);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> f = {}) {
  if (enabled(Level::Debug)) write(Level::Debug, target, message, f);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> f = {}) {
  if (enabled(Level::Info)) write(Level::Info, target, message, f);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> f = {}) {
  if (enabled(Level::Warn)) write(Level::Warn, target, message, f);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> f = {}) {
  if (enabled(Level::Error)) write(Level::Error, target, message, f);
}

}  // namespace kv::log
