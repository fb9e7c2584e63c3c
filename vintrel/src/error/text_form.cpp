#include "error/text_form.h"

#include <cstring>

#include <korvane_container/error.h>

namespace vintrel {

std::string quote_text(std::string_view text) { return kv::debug_quote(text); }

std::string wrapped(std::string_view name, std::string_view inner) {
  std::string out(name);
  out.push_back('(');
  out.append(inner);
  out.push_back(')');
  return out;
}

std::string io_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace vintrel
