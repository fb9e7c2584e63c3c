/*
 * Builds one spdlog logger with two outputs, a file per UTC day and standard output, and makes it
 * both spdlog's default and the target of kv::log. Both outputs use the same line format, whose
 * level and span parts come from the two custom flags. The folder is worked out from environment
 * values. After setup, an abort through panic() or std::terminate passes through report_panic,
 * which writes the record and a backtrace before the process ends.
 */
#include "log/engine_log.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <thread>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <korvane_container/error.h>
#include <korvane_container/kv_log.h>

namespace vintrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "vintrel::log";
constexpr const char* kPrefix = "vintrel.log";

// Set by the first setup_logger call and not cleared again, so a second logger is not installed in
// the same process.
std::atomic<bool> g_installed{false};

// tm_year counts from 1900 and tm_mon from 0, so 124, 0 and 5 give "2024-01-05". gmtime_r fills a
// local tm, so threads share no buffer here.
std::string utc_day(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// An unset variable and an empty one count the same.
bool usable(const char* v) { return v && *v; }

// The diagnostic spans of the record's thread: "append_data_concurrent{key=\"c_0\"}:".
class SpanFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
    // The logger is synchronous, so formatting runs on the thread that wrote the record and its
    // spans are still the current ones.
    const std::string spans = kv::log::current_spans();
    if (spans.empty()) return;
    dest.append(spans.data(), spans.data() + spans.size());
    dest.push_back(' ');
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SpanFlag>(); }
};

// The level in capitals, padded to five characters.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    // Error and critical records both keep this default.
    const char* text = "ERROR";
    switch (msg.level) {
      case spdlog::level::trace:
        text = "TRACE";
        break;
      case spdlog::level::debug:
        text = "DEBUG";
        break;
      case spdlog::level::info:
        text = " INFO";
        break;
      case spdlog::level::warn:
        text = " WARN";
        break;
      default:
        break;
    }
    // Copies exactly five characters, so each text above must have that length; " INFO" and "
    // WARN" carry a leading space for it.
    dest.append(text, text + 5);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::string backtrace_text() {
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  std::string out;
  // The strings lie in the same block as the array, so one free releases everything. On failure
  // the result is null, each frame prints as "<unknown>", and free accepts the null.
  char** symbols = ::backtrace_symbols(frames, n);
  for (int i = 0; i < n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%4d: ", i);
    out += line;
    out += symbols ? symbols[i] : "<unknown>";
    if (i + 1 < n) out += "\n";
  }
  std::free(symbols);
  return out;
}

// A terminate handler must not return, hence the abort. No source position is known here, so the
// location stays at its defaults; can_unwind is true when an exception is in flight.
void on_terminate() {
  report_panic(AbortLocation{}, std::current_exception() != nullptr);
  std::abort();
}

}  // namespace

// A relative XDG value is ignored, as the XDG rules ask: "rel" with home "/home/u" gives
// "/home/u/.local/share/vintrel", while "/x" gives "/x/vintrel".
std::optional<fs::path> project_data_dir(const char* xdg_data_home, const char* home) {
  if (usable(xdg_data_home) && fs::path(xdg_data_home).is_absolute()) return fs::path(xdg_data_home) / "vintrel";
  if (usable(home)) return fs::path(home) / ".local" / "share" / "vintrel";
  return std::nullopt;
}

std::optional<fs::path> project_cache_dir(const char* xdg_cache_home, const char* home) {
  if (usable(xdg_cache_home) && fs::path(xdg_cache_home).is_absolute()) return fs::path(xdg_cache_home) / "vintrel";
  if (usable(home)) return fs::path(home) / ".cache" / "vintrel";
  return std::nullopt;
}

fs::path engine_log_dir() {
  if (auto dir = project_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))) return *dir;
  return fs::path("data");
}

std::optional<fs::path> engine_cache_dir() {
  return project_cache_dir(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

// Must match the name that sink_it_ builds for its file.
std::string daily_log_file_name(std::chrono::system_clock::time_point t) {
  return std::string(kPrefix) + "." + utc_day(t);
}

bool console_colour_wanted() { return !usable(std::getenv("NO_COLOR")); }

DailyFileSink::DailyFileSink(fs::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  // A failure is ignored here because sink_it_ tries again before it opens a file.
  fs::create_directories(dir_, ec);
  set_formatter_(make_record_formatter());
}

DailyFileSink::~DailyFileSink() {
  if (file_) std::fclose(file_);
}

fs::path DailyFileSink::current_file() {
  // The same mutex is held while sink_it_ runs, so current_ is not copied halfway through a day
  // change.
  std::lock_guard lock(mutex_);
  return current_;
}

// Called by the base class with its mutex held. The day comes from the record's own time, not from
// the clock at writing.
void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  const std::string day = utc_day(msg.time);
  // A failed open leaves file_ null, so the next record tries again instead of waiting for a new
  // day.
  if (!file_ || day != day_) {
    if (file_) std::fclose(file_);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    current_ = dir_ / (std::string(kPrefix) + "." + day);
    // Append mode keeps what an earlier run wrote that day; "e" closes the descriptor in programs
    // started by exec.
    file_ = std::fopen(current_.c_str(), "ae");
    day_ = day;
  }
  // A record that cannot be written is lost.
  if (!file_) return;
  spdlog::memory_buf_t buf;
  formatter_->format(msg, buf);
  std::fwrite(buf.data(), 1, buf.size(), file_);
}

void DailyFileSink::flush_() {
  if (file_) std::fflush(file_);
}

std::unique_ptr<spdlog::formatter> make_record_formatter() {
  // UTC is needed because the pattern ends the time with a literal Z.
  auto f = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  f->add_flag<LevelFlag>('*');
  f->add_flag<SpanFlag>('&');
  // The custom flags must be added before the pattern is set, since they are looked up while it is
  // compiled. No space stands between %& and %v because SpanFlag adds its own when there are
  // spans.
  f->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %&%v");
  return f;
}

std::shared_ptr<spdlog::logger> make_engine_logger(const fs::path& dir, bool colour) {
  // Colour is forced on or off rather than detected, so with colour on, escape codes also reach a
  // pipe or a file.
  auto file = std::make_shared<DailyFileSink>(dir);
  auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(colour ? spdlog::color_mode::always
                                                                              : spdlog::color_mode::never);
  console->set_formatter(make_record_formatter());
  auto logger = std::make_shared<spdlog::logger>("vintrel", spdlog::sinks_init_list{file, console});
  logger->set_level(spdlog::level::debug);
  // Every record reaches the outputs at once, so an abort loses nothing.
  logger->flush_on(spdlog::level::debug);
  return logger;
}

void setup_logger() {
  bool expected = false;
  // The exchange lets one caller through even when several threads arrive together.
  if (g_installed.compare_exchange_strong(expected, true)) {
    auto logger = make_engine_logger(engine_log_dir(), console_colour_wanted());
    spdlog::set_default_logger(logger);
    kv::log::install(logger);
  } else {
    std::printf("Error initializing logger: AlreadyInstalled(%s)\n",
                kv::debug_quote("a process-wide log is already installed").c_str());
    std::fflush(stdout);
  }
  kv::log::info(kTarget, "tracing successfully set up", {{"tracing_setup", kv::log::field_text("success")}});
  std::set_terminate(on_terminate);
}

// The record is written in full before the backtrace is collected, so trouble during symbol lookup
// does not lose it. This function returns; ending the process is left to the caller.
void report_panic(const AbortLocation& where, bool can_unwind) {
  const std::string file = where.file && *where.file ? where.file : "<unknown>";
  const std::string info = "AbortInfo { payload: Any { .. }, location: Location { file: " + kv::debug_quote(file) +
                           ", line: " + std::to_string(where.line) + ", col: " + std::to_string(where.column) +
                           " }, can_unwind: " + (can_unwind ? "true" : "false") + ", force_no_backtrace: false }";
  const std::string record = "panic occurred: " + info;
  std::printf("%s\n", record.c_str());
  std::fflush(stdout);
  kv::log::error(kTarget, record);
  const std::string trace = backtrace_text();
  std::printf("backtrace: \n%s\n", trace.c_str());
  std::fflush(stdout);
  kv::log::error(kTarget, "backtrace: \n" + trace);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Reports directly and then calls abort, not terminate, so on_terminate does not write a second
// report.
void panic(const char* file, unsigned line, unsigned column) {
  report_panic(AbortLocation{file, line, column}, true);
  std::abort();
}

}  // namespace vintrel
