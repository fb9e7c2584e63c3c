#include "foundation/console.h"

#include <cstdio>

namespace kv {

ConsoleSink standardConsole() {
  return [](const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

ConsoleSink standardErrorConsole() {
  return [](const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

}  // namespace kv
