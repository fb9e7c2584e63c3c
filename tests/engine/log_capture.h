#pragma once
// The engine's warnings as text, for tests that check what a load or a run logs.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>

#include <korvane_container/kv_log.h>

namespace kv::test {

// The logger stays installed for the rest of the process, so its stream is never destroyed;
// each capture reads what was written since it began.
class WarningLog {
 public:
  WarningLog() : start_(stream().tellp()) {}
  std::string text() const { return stream().str().substr(static_cast<std::size_t>(start_)); }

 private:
  static std::ostringstream& stream() {
    static std::ostringstream* s = [] {
      auto* out = new std::ostringstream;
      auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out, true);
      sink->set_pattern("%v");
      auto logger = std::make_shared<spdlog::logger>("engine-test", sink);
      logger->set_level(spdlog::level::warn);
      kv::log::install(logger);
      return out;
    }();
    return *s;
  }
  std::streampos start_;
};

}  // namespace kv::test
