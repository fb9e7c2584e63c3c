#include "foundation/console.h"

#include <cstdio>

namespace kv {

// Standard output carries only the host's own exit line, so the console is standard error.
ConsoleSink standardConsole() { return standardErrorConsole(); }

ConsoleSink standardErrorConsole() {
  return [](const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

}  // namespace kv
