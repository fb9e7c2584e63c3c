#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <spdlog/details/log_msg.h>

#include <korvane_container/compress.h>
#include <korvane_container/container.h>
#include "fixtures.h"
#include <korvane_container/kv_log.h>
#include "log/engine_log.h"

namespace kv::test {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The concatenated content of every log file in dir.
std::string all_logs(const fs::path& dir) {
  std::string out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out += slurp(e.path());
  return out;
}

std::vector<std::string> log_files(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int h) {
  using namespace std::chrono;
  return sys_days{year{y} / month{m} / day{d}} + hours{h};
}

}  // namespace

TEST(EngineLogFolder, PerUserDataFolderOrDataInTheWorkingFolder) {
  EXPECT_EQ(vintrel::project_data_dir("/x/share", "/home/u"), fs::path("/x/share/vintrel"));
  EXPECT_EQ(vintrel::project_data_dir(nullptr, "/home/u"), fs::path("/home/u/.local/share/vintrel"));
  EXPECT_EQ(vintrel::project_data_dir("relative", "/home/u"), fs::path("/home/u/.local/share/vintrel"));
  EXPECT_EQ(vintrel::project_data_dir(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(vintrel::project_cache_dir(nullptr, "/home/u"), fs::path("/home/u/.cache/vintrel"));
  EnvVar home("HOME", nullptr), xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(vintrel::engine_log_dir(), fs::path("data"));
}

TEST(EngineLogFolder, DailyFileName) {
  EXPECT_EQ(vintrel::daily_log_file_name(utc(2026, 12, 16, 23)), "vintrel.log.2026-12-16");
  EXPECT_EQ(vintrel::daily_log_file_name(utc(2027, 1, 2, 0)), "vintrel.log.2027-01-02");
}

TEST(EngineLogFile, RecordsOfTwoUtcDaysGoToTwoFiles) {
  TempDir tmp;
  auto sink = std::make_shared<vintrel::DailyFileSink>(tmp.path() / "logs");
  for (auto t : {utc(2026, 12, 16, 23), utc(2026, 12, 17, 1)}) {
    spdlog::details::log_msg msg(spdlog::source_loc{}, "vintrel", spdlog::level::info, "a record");
    msg.time = t;
    sink->log(msg);
  }
  sink->flush();
  EXPECT_EQ(log_files(tmp.path() / "logs"),
            (std::vector<std::string>{"vintrel.log.2026-12-16", "vintrel.log.2026-12-17"}));
  EXPECT_EQ(slurp(tmp.path() / "logs" / "vintrel.log.2026-12-16"), "2026-12-16T23:00:00.000000Z  INFO a record\n");
}

TEST(EngineLogConsole, NoColorEnvironment) {
  {
    EnvVar v("NO_COLOR", "1");
    EXPECT_FALSE(vintrel::console_colour_wanted());
  }
  {
    EnvVar v("NO_COLOR", "");
    EXPECT_TRUE(vintrel::console_colour_wanted());
  }
  {
    EnvVar v("NO_COLOR", nullptr);
    EXPECT_TRUE(vintrel::console_colour_wanted());
  }
}

TEST(EngineLog, ThresholdColourSpansAndContainerRecords) {
  for (bool colour : {true, false}) {
    TempDir tmp;
    kv::log::install(vintrel::make_engine_logger(tmp.path() / "logs", colour));
    testing::internal::CaptureStdout();
    kv::log::trace("test", "never shown");
    kv::log::debug("test", "shown", {{"n", "1"}, {"s", kv::log::field_text("t")}});
    {
      kv::log::Span span(kv::log::Level::Info, "append_data_concurrent", {{"key", kv::log::field_text("c_0")}});
      kv::log::info("test", "inside");
    }
    kv::log::info("test", "outside");
    // The container's own records: the trace record of the writer never shows.
    auto f = kv::File::create(tmp.file("x.korvane"));
    auto w = kv::ConcurrentCompressor::create(std::move(*f));
    ASSERT_TRUE(w->append_data_concurrent("c_0", bytes_of("dots")).ok());
    write_file(tmp.file("bad.korvane"), bytes_of("not a print file at all"));
    EXPECT_FALSE(kv::Container::open(tmp.file("bad.korvane")).ok());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file = all_logs(tmp.path() / "logs");

    EXPECT_EQ(out.find("never shown"), std::string::npos);
    EXPECT_EQ(file.find("never shown"), std::string::npos);
    EXPECT_EQ(file.find("Appending data for key"), std::string::npos);
    EXPECT_EQ(out.find("Appending data for key"), std::string::npos);
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x1b') != std::string::npos, colour);

    const std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG test: shown n=1 s="t"$)");
    bool found = false;
    std::istringstream lines(file);
    for (std::string l; std::getline(lines, l);) found = found || std::regex_match(l, line);
    EXPECT_TRUE(found) << file;
    EXPECT_NE(file.find(" INFO append_data_concurrent{key=\"c_0\"}: test: inside\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" INFO test: outside\n"), std::string::npos) << file;
    EXPECT_NE(file.find("DEBUG korvane_container::container: Opening container " + tmp.file("bad.korvane") + "\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("ERROR korvane_container::container: Failed to detect container signature\n"),
              std::string::npos)
        << file;
  }
}

TEST(EngineLogSetup, SecondSetupReportsAndKeepsTheFirstLog) {
  TempDir tmp;
  const fs::path data = tmp.path() / "share";
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("NO_COLOR", "1", 1);
        vintrel::setup_logger();
        vintrel::setup_logger();
        std::fflush(stdout);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  const std::string file = all_logs(data / "vintrel");
  ASSERT_EQ(log_files(data / "vintrel").size(), 1u);
  EXPECT_EQ(log_files(data / "vintrel")[0].rfind("vintrel.log.", 0), 0u);
  size_t starts = 0;
  for (size_t at = 0;
       (at = file.find("vintrel::log: tracing successfully set up tracing_setup=\"success\"", at)) != std::string::npos;
       ++at)
    ++starts;
  EXPECT_EQ(starts, 2u) << file;
}

TEST(EngineLogSetup, SecondSetupPrintsOneErrorLine) {
  TempDir tmp;
  const fs::path data = tmp.path() / "share";
  const std::string out_path = tmp.file("stdout");
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("NO_COLOR", "1", 1);
        std::freopen(out_path.c_str(), "w", stdout);
        vintrel::setup_logger();
        vintrel::setup_logger();
        std::fflush(stdout);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  const std::string out = slurp(out_path);
  size_t errors = 0;
  for (size_t at = 0; (at = out.find("Error initializing logger: ", at)) != std::string::npos; ++at) ++errors;
  EXPECT_EQ(errors, 1u) << out;
}

TEST(EngineLogSetup, AbortInAWorkerIsRecordedWithBacktrace) {
  TempDir tmp;
  const fs::path data = tmp.path() / "share";
  const std::string out_path = tmp.file("stdout");
  EXPECT_DEATH(
      {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        std::freopen(out_path.c_str(), "w", stdout);
        vintrel::setup_logger();
        std::thread worker([] { throw std::runtime_error("block worker failed"); });
        worker.join();
      },
      "");
  const std::string file = all_logs(data / "vintrel");
  EXPECT_NE(file.find("ERROR vintrel::log: panic occurred: AbortInfo { payload: Any { .. }"), std::string::npos)
      << file;
  EXPECT_NE(file.find("ERROR vintrel::log: backtrace: \n"), std::string::npos) << file;
  const std::string out = slurp(out_path);
  EXPECT_NE(out.find("panic occurred: "), std::string::npos);
  EXPECT_NE(out.find("backtrace: \n"), std::string::npos);
}

TEST(EngineLogSetup, PanicCarriesItsLocation) {
  TempDir tmp;
  const fs::path data = tmp.path() / "share";
  EXPECT_DEATH(
      {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        vintrel::setup_logger();
        vintrel::panic();
      },
      "");
  const std::string file = all_logs(data / "vintrel");
  EXPECT_NE(file.find("test_engine_log.cpp\", line: "), std::string::npos) << file;
}

}  // namespace kv::test
