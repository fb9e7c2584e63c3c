#pragma once
// Helpers for the two text forms of the engine's errors: the message shown to the user and the
// diagnostic form written to the log and passed on inside other errors.
#include <string>
#include <string_view>

namespace vintrel {

// A text in its diagnostic form: double quotes around it, a backslash before a quote or a
// backslash, control characters escaped (\n, \r, \t, \0, otherwise \u{hex}).
std::string quote_text(std::string_view text);

// "Name(inner)".
std::string wrapped(std::string_view name, std::string_view inner);

// The system's text for an errno value with its code, e.g. "No such file or directory (os error 2)".
std::string io_error_text(int errnum);

}  // namespace vintrel
