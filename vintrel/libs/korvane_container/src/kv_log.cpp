/*
 * Routes log records to one process-wide spdlog logger and keeps a stack of named spans for each
 * thread. install publishes the logger through an atomic pointer, so writers read it without a
 * lock; until then, records are dropped and spans stay inactive. A Span pushes its frame when
 * built and pops it when destroyed, and current_spans renders the calling thread's stack.
 */
#include <korvane_container/kv_log.h>

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

#include <korvane_container/error.h>

namespace kv::log {

namespace {

std::atomic<spdlog::logger*> g_logger{nullptr};

// Installed loggers are never released so that a record being written on another thread
// never sees its logger destroyed.
std::mutex& keep_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::shared_ptr<spdlog::logger>>& kept() {
  // Allocated and not freed, so threads still logging during process exit do not find the loggers
  // destroyed.
  static auto* v = new std::vector<std::shared_ptr<spdlog::logger>>();
  return *v;
}

struct SpanFrame {
  std::string name;
  std::string fields;
};
// Spans belong to the thread that opened them, so a Span must be destroyed on that thread,
// innermost first.
thread_local std::vector<SpanFrame> t_spans;

spdlog::level::level_enum to_spd(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::err;
}

}  // namespace

std::string field_text(std::string_view text) { return debug_quote(text); }

void install(std::shared_ptr<spdlog::logger> logger) {
  std::lock_guard lock(keep_mutex());
  // The raw pointer is taken before the move below empties logger. Installing a null pointer turns
  // logging off.
  g_logger.store(logger.get(), std::memory_order_release);
  kept().push_back(std::move(logger));
}

spdlog::logger* installed() { return g_logger.load(std::memory_order_acquire); }

bool enabled(Level level) {
  auto* logger = installed();
  return logger && logger->should_log(to_spd(level));
}

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  auto* logger = installed();
  if (!logger || !logger->should_log(to_spd(level))) return;
  std::string line;
  line.reserve(target.size() + message.size() + 16);
  if (!target.empty()) {
    line.append(target);
    line.append(": ");
  }
  line.append(message);
  for (const auto& f : fields) {
    line.push_back(' ');
    line.append(f.name);
    line.push_back('=');
    line.append(f.value);
  }
  try {
    // The line goes in as an argument, so braces in a message are not read as format syntax.
    logger->log(to_spd(level), "{}", line);
  } catch (...) {
    // A record that cannot be written is lost.
  }
}

// Outermost span first: a span "job" with fields id=7 and n=2 around a plain "page" gives
// "job{id=7 n=2}:page:".
std::string current_spans() {
  std::string out;
  for (const auto& s : t_spans) {
    out += s.name;
    if (!s.fields.empty()) out += "{" + s.fields + "}";
    out += ":";
  }
  return out;
}

Span::Span(Level level, std::string name, std::initializer_list<Field> fields) {
  // A span below the threshold adds nothing to the records inside it.
  if (!enabled(level)) return;
  SpanFrame frame{std::move(name), {}};
  for (const auto& f : fields) {
    if (!frame.fields.empty()) frame.fields.push_back(' ');
    frame.fields += f.name + "=" + f.value;
  }
  t_spans.push_back(std::move(frame));
  entered_ = true;
}

Span::~Span() {
  // entered_ records the decision made at construction, so a level change while the span is open
  // cannot unbalance the stack.
  if (entered_ && !t_spans.empty()) t_spans.pop_back();
}

}  // namespace kv::log
