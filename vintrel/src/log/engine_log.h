#pragma once
// The engine's own log: a daily file "vintrel.log.YYYY-MM-DD" (UTC) in the engine's per-user data
// folder and the process's standard output, records at debug level and above, plus the abort
// handler that records every abort with a backtrace.
//
// Engine and container code writes records through kv::log (kv_log.h); records of other
// libraries through spdlog's default logger land in the same log.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

namespace vintrel {

// The per-user data folder of the engine from the environment's values, or none without a home.
std::optional<std::filesystem::path> project_data_dir(const char* xdg_data_home, const char* home);
std::optional<std::filesystem::path> project_cache_dir(const char* xdg_cache_home, const char* home);
// The log folder: the per-user data folder, or "data" in the working directory.
std::filesystem::path engine_log_dir();
// The engine's temporary folder: the per-user cache folder of the same identity (or none).
std::optional<std::filesystem::path> engine_cache_dir();

// "vintrel.log." followed by the UTC date of t.
std::string daily_log_file_name(std::chrono::system_clock::time_point t);

// Whether standard output gets colour codes: unless NO_COLOR is set to a non-empty value.
bool console_colour_wanted();

// Appends each record to the file of its own UTC day, opening a new file when the day changes.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit DailyFileSink(std::filesystem::path dir);
  ~DailyFileSink() override;
  // The file the last record went to.
  std::filesystem::path current_file();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  std::filesystem::path dir_;
  std::filesystem::path current_;
  std::string day_;
  std::FILE* file_ = nullptr;
};

// The record line: UTC time to the microsecond, level, spans, module path, message, fields.
std::unique_ptr<spdlog::formatter> make_record_formatter();

// Builds the engine log over a folder and standard output; colour decides the escape codes there.
std::shared_ptr<spdlog::logger> make_engine_logger(const std::filesystem::path& dir, bool colour);

// Installs the engine log once per process (later calls print "Error initializing logger: " on
// standard output and keep the first log) and the abort handler.
void setup_logger();

// Where an abort happened; an empty file when unknown (an uncaught exception).
struct AbortLocation {
  const char* file = "";
  unsigned line = 0;
  unsigned column = 0;
};

// The abort record "panic occurred: " with the abort's diagnostic form, then the backtrace, on
// standard output and at error level; waits 100 ms for the outputs.
void report_panic(const AbortLocation& where, bool can_unwind);

// Aborts the process through the abort handler, recording the caller's location.
#if defined(__has_builtin) && __has_builtin(__builtin_COLUMN)
#define VINTREL_CALLER_COLUMN __builtin_COLUMN()
#else
#define VINTREL_CALLER_COLUMN 0
#endif
[[noreturn]] void panic(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                        unsigned column = VINTREL_CALLER_COLUMN);

}  // namespace vintrel
