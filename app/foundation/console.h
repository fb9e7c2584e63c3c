#pragma once
// Where the application prints its console lines; tests capture them.
#include <QString>

#include <functional>

namespace kv {

using ConsoleSink = std::function<void(const QString& line)>;

// The application's console: standard error (standard output is the host's).
ConsoleSink standardConsole();
// Prints each line to standard error.
ConsoleSink standardErrorConsole();

}  // namespace kv
