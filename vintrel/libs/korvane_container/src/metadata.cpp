/*
 * Turns Metadata into JSON and back. Writing builds an ordered nlohmann document; reading uses a
 * hand-written parser, so that errors name a line and column. from_json gives read_record a table
 * of fields, and each field's function parses straight into the Metadata being filled, calling
 * nested records the same way. The helpers share one Reader, whose position moves forward only,
 * and report failure by throwing ParseError, which from_json turns into a metadata error. Each
 * nested value is parsed at depth + 1, which bounds the recursion.
 */
#include <korvane_container/metadata.h>

#include <korvane_container/file.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

namespace kv {

// ordered_json keeps insertion order, so keys are written in the order of these assignments, the
// same order from_json lists its fields.
ContainerResult<std::string> Metadata::to_json() const {
  try {
    using J = nlohmann::ordered_json;
    // An absent profile is written as null rather than left out; read_opt_string turns the null
    // back into an empty optional.
    auto opt = [](const std::optional<std::string>& s) { return s ? J(*s) : J(nullptr); };
    J engine = J::object();
    engine["build_id"] = engine_metadata.build_id;
    engine["version"] = engine_metadata.version;
    J color = J::object();
    color["icc_profile_used"] = color_settings_metadata.icc_profile_used;
    color["icc_input_profile"] = opt(color_settings_metadata.icc_input_profile);
    color["icc_output_profile"] = opt(color_settings_metadata.icc_output_profile);
    color["color_multiples"] = color_settings_metadata.color_multiples;
    J j = J::object();
    j["uuid"] = uuid;
    j["timestamp"] = timestamp;
    j["version"] = version;
    j["filename"] = filename;
    j["width"] = width;
    j["height"] = height;
    j["x_dpi"] = x_dpi;
    j["y_dpi"] = y_dpi;
    j["engine_metadata"] = std::move(engine);
    j["color_settings_metadata"] = std::move(color);
    j["ink_droplets_total"] = ink_droplets_total;
    // dump throws when a string is not valid UTF-8, so such a field makes the whole call return an
    // error.
    return j.dump();
  } catch (const std::exception& e) {
    return err(ContainerError::metadata_error(e.what()));
  }
}

namespace {

// The outermost value has depth 0 and a container at depth 128 is refused, so at most 128 can be
// nested. This keeps hostile or broken nesting from exhausting the stack.
constexpr int kMaxDepth = 128;

// Internal to the parser: thrown by Reader::fail and caught in from_json.
struct ParseError {
  std::string message;
};

// A JSON reader over bytes that keeps the line and column of the last byte taken, so that every
// refusal can name where it happened.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  [[noreturn]] void fail(const std::string& message) const {
    throw ParseError{message + " at line " + std::to_string(line_) + " column " + std::to_string(col_)};
  }
  // A failure at the byte not yet taken.
  [[noreturn]] void fail_peek(const std::string& message) {
    // Taking the byte first makes the reported column point at it. At the end of the text nothing
    // is taken, and the last byte's position is used.
    if (pos_ < s_.size()) bump();
    fail(message);
  }

  bool at_end() const { return pos_ >= s_.size(); }
  // Bytes are returned as 0 to 255, so -1 cannot be confused with a byte of the text.
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(s_[pos_]); }
  // Must not be called at the end of the text, as it does no check itself. Columns count bytes,
  // not characters; a newline moves to the next line at column 0, so the byte after it is column
  // 1.
  int bump() {
    const int c = static_cast<unsigned char>(s_[pos_++]);
    if (c == '\n') {
      ++line_;
      col_ = 0;
    } else {
      ++col_;
    }
    return c;
  }

  void skip_ws() {
    while (!at_end()) {
      const int c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      bump();
    }
  }

  // Next significant byte, or -1 at the end.
  int peek_token() {
    skip_ws();
    return peek();
  }

  // Checks only the word itself. In "truex" the "true" is accepted and the x is left for the
  // caller, which refuses it when it looks for a comma, a bracket or the end.
  void expect_literal(std::string_view word) {
    for (char c : word) {
      if (at_end()) fail("EOF while parsing a value");
      if (bump() != static_cast<unsigned char>(c)) fail("expected ident");
    }
  }

  // Takes exactly four digits, in either case, most significant first: "00e9" gives 0xE9.
  uint32_t hex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) fail("EOF while parsing a string");
      const int c = bump();
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        fail("invalid escape");
    }
    return v;
  }

  // A string whose opening quote is the next byte.
  std::string string() {
    bump();  // opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string");
      const int c = bump();
      if (c == '"') break;
      if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        if (at_end()) fail("EOF while parsing a string");
        const int e = bump();
        switch (e) {
          case '"':
            out.push_back('"');
            break;
          case '\\':
            out.push_back('\\');
            break;
          case '/':
            out.push_back('/');
            break;
          case 'b':
            out.push_back('\b');
            break;
          case 'f':
            out.push_back('\f');
            break;
          case 'n':
            out.push_back('\n');
            break;
          case 'r':
            out.push_back('\r');
            break;
          case 't':
            out.push_back('\t');
            break;
          case 'u': {
            uint32_t cp = hex4();
            // A low surrogate has meaning only after a high one, so it cannot come first.
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (at_end() || peek() != '\\') fail("unexpected end of hex escape");
              bump();
              if (at_end() || peek() != 'u') fail("unexpected end of hex escape");
              bump();
              const uint32_t lo = hex4();
              if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            }
            append_utf8(out, cp);
            break;
          }
          default:
            fail("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        continue;
      }
      // A raw multi-byte sequence must be well-formed UTF-8.
      size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (len == 0 || pos_ - 1 + len > s_.size() || !is_valid_utf8(s_.substr(pos_ - 1, len))) {
        fail("invalid unicode code point");
      }
      out.append(s_.substr(pos_ - 1, len));
      // The remaining bytes go through bump so that the column stays in step with pos_.
      for (size_t k = 1; k < len; ++k) bump();
    }
    return out;
  }

  // Keeps the number as written, so that error messages can quote it and the caller chooses how to
  // convert it. integral is false as soon as a fraction or exponent appears, even for 1.0 or 1e3.
  struct Number {
    std::string text;
    bool negative = false;
    bool integral = true;
  };

  // A number whose first byte ('-' or a digit) is next.
  Number number() {
    Number n;
    auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (peek() == '-') {
      n.negative = true;
      n.text.push_back(static_cast<char>(bump()));
    }
    if (!digit()) fail_peek("invalid number");
    if (peek() == '0') {
      n.text.push_back(static_cast<char>(bump()));
      // JSON allows no leading zeros: 0 and 0.5 pass, 012 stops at the 1.
      if (digit()) fail_peek("invalid number");
    } else {
      while (digit()) n.text.push_back(static_cast<char>(bump()));
    }
    if (peek() == '.') {
      n.integral = false;
      n.text.push_back(static_cast<char>(bump()));
      if (!digit()) fail_peek("invalid number");
      while (digit()) n.text.push_back(static_cast<char>(bump()));
    }
    if (peek() == 'e' || peek() == 'E') {
      n.integral = false;
      n.text.push_back(static_cast<char>(bump()));
      if (peek() == '+' || peek() == '-') n.text.push_back(static_cast<char>(bump()));
      if (!digit()) fail_peek("invalid number");
      while (digit()) n.text.push_back(static_cast<char>(bump()));
    }
    return n;
  }

  // Parses any value and describes it for a type error.
  std::string describe_any(int depth) {
    const int c = peek_token();
    switch (c) {
      case -1:
        fail("EOF while parsing a value");
      case '"':
        return "string " + debug_quote(string());
      case 't':
        expect_literal("true");
        return "boolean `true`";
      case 'f':
        expect_literal("false");
        return "boolean `false`";
      case 'n':
        expect_literal("null");
        return "null";
      case '[':
        skip_any(depth);
        return "sequence";
      case '{':
        skip_any(depth);
        return "map";
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          Number n = number();
          return n.integral ? "integer `" + n.text + "`" : "floating point `" + n.text + "`";
        }
        fail_peek("expected value");
    }
  }

  // Skips any well-formed value.
  void skip_any(int depth) {
    const int c = peek_token();
    if (c == '[' || c == '{') {
      if (depth >= kMaxDepth) fail_peek("recursion limit exceeded");
      const bool obj = c == '{';
      bump();
      int next = peek_token();
      if (next == (obj ? '}' : ']')) {
        bump();
        return;
      }
      for (;;) {
        if (obj) {
          if (peek_token() == -1) fail("EOF while parsing an object");
          if (peek() != '"') fail_peek("key must be a string");
          string();
          colon();
        }
        skip_any(depth + 1);
        next = peek_token();
        if (next == ',') {
          bump();
          const int after = peek_token();
          // The comma must be followed by another element, so [1,] fails here instead of being
          // read as a missing value.
          if (after == (obj ? '}' : ']')) fail_peek("trailing comma");
          continue;
        }
        if (next == (obj ? '}' : ']')) {
          bump();
          return;
        }
        if (next == -1) fail(obj ? "EOF while parsing an object" : "EOF while parsing a list");
        fail_peek(obj ? "expected `,` or `}`" : "expected `,` or `]`");
      }
    }
    describe_any(depth);
  }

  void colon() {
    const int c = peek_token();
    if (c == -1) fail("EOF while parsing an object");
    if (c != ':') fail_peek("expected `:`");
    bump();
  }

  // Because describe_any parses the offending value first, the reported position is that value's
  // last byte.
  [[noreturn]] void invalid_type(int depth, const std::string& expected) {
    const std::string what = describe_any(depth);
    fail("invalid type: " + what + ", expected " + expected);
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t col_ = 0;
};

// Typed values.

std::string read_string(Reader& r, int depth) {
  if (r.peek_token() != '"') r.invalid_type(depth, "a string");
  return r.string();
}

// Reads a whole number from 0 to max. name goes into the error text as the expected type.
uint64_t read_uint(Reader& r, int depth, uint64_t max, const char* name) {
  const int c = r.peek_token();
  if (!(c == '-' || (c >= '0' && c <= '9'))) r.invalid_type(depth, name);
  Reader::Number n = r.number();
  // Refused by spelling, not by value: 5.0 and 5e0 fail although both equal 5.
  if (!n.integral) r.fail("invalid type: floating point `" + n.text + "`, expected " + name);
  if (n.negative) {
    // Minus zero is accepted as 0; other negative integers are refused.
    if (n.text == "-0") return 0;
    r.fail("invalid value: integer `" + n.text + "`, expected " + name);
  }
  uint64_t v = 0;
  for (char d : n.text) {
    const auto digit = static_cast<uint64_t>(d - '0');
    // Tests before multiplying, so v cannot wrap. With v at 1844674407370955161, a final digit 5
    // reaches the largest uint64_t and passes, while a 6 is out of range.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) r.fail("number out of range");
    v = v * 10 + digit;
  }
  // A number that fits 64 bits but not the target ends up here: 4294967296 read as u32 is an
  // invalid value, not out of range.
  if (v > max) r.fail("invalid value: integer `" + n.text + "`, expected " + name);
  return v;
}

uint64_t read_u64(Reader& r, int depth) { return read_uint(r, depth, std::numeric_limits<uint64_t>::max(), "u64"); }
uint32_t read_u32(Reader& r, int depth) {
  return static_cast<uint32_t>(read_uint(r, depth, std::numeric_limits<uint32_t>::max(), "u32"));
}

bool read_bool(Reader& r, int depth) {
  const int c = r.peek_token();
  if (c == 't') {
    r.expect_literal("true");
    return true;
  }
  if (c == 'f') {
    r.expect_literal("false");
    return false;
  }
  // invalid_type does not return, so no value is needed after it.
  r.invalid_type(depth, "a boolean");
}

std::optional<std::string> read_opt_string(Reader& r, int depth) {
  // An n can only begin null, so it is enough to choose the branch; expect_literal checks the
  // rest.
  if (r.peek_token() == 'n') {
    r.expect_literal("null");
    return std::nullopt;
  }
  return read_string(r, depth);
}

// Walks the elements of an array whose '[' is next: calls element(index) for each; returns the
// count. The caller's element function parses one value.
template <class F>
size_t read_array(Reader& r, int depth, const std::string& expected, F&& element) {
  if (r.peek_token() != '[') r.invalid_type(depth, expected);
  if (depth >= kMaxDepth) r.fail_peek("recursion limit exceeded");
  r.bump();
  size_t count = 0;
  if (r.peek_token() == ']') {
    r.bump();
    return 0;
  }
  for (;;) {
    element(count);
    ++count;
    const int next = r.peek_token();
    if (next == ',') {
      r.bump();
      if (r.peek_token() == ']') r.fail_peek("trailing comma");
      continue;
    }
    if (next == ']') {
      r.bump();
      return count;
    }
    if (next == -1) r.fail("EOF while parsing a list");
    r.fail_peek("expected `,` or `]`");
  }
}

// A record read either as an object with named fields in any order or as an array of its
// values in field order. Each field is parsed by its function.
struct FieldSpec {
  const char* name;
  bool optional;  // may be missing from the object form
  std::function<void(Reader&, int)> parse;
};

void read_record(Reader& r, int depth, const char* record, std::vector<FieldSpec>& fields) {
  const int c = r.peek_token();
  const std::string expected = std::string("struct ") + record;
  if (c == '[') {
    const std::string len_expected = expected + " with " + std::to_string(fields.size()) + " elements";
    const size_t n = read_array(r, depth, len_expected, [&](size_t i) {
      if (i < fields.size()) {
        fields[i].parse(r, depth + 1);
      } else {
        // Surplus values are still parsed, so that the error below can give the true count.
        r.skip_any(depth + 1);
      }
    });
    // optional has no effect in the array form: all fields must be there, so ColorSettingsMetadata
    // needs exactly four values, with null for an absent profile.
    if (n != fields.size()) {
      r.fail("invalid length " + std::to_string(n) + ", expected " + len_expected);
    }
    return;
  }
  if (c != '{') r.invalid_type(depth, expected);
  if (depth >= kMaxDepth) r.fail_peek("recursion limit exceeded");
  r.bump();
  std::vector<bool> seen(fields.size(), false);
  if (r.peek_token() == '}') {
    r.bump();
  } else {
    for (;;) {
      const int k = r.peek_token();
      if (k == -1) r.fail("EOF while parsing an object");
      if (k != '"') r.fail_peek("key must be a string");
      const std::string key = r.string();
      // fields.size() stands for an unknown key. Its value is skipped, so extra fields are
      // tolerated and may even repeat, while a known field given twice is an error.
      size_t index = fields.size();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (key == fields[i].name) index = i;
      }
      if (index < fields.size() && seen[index]) r.fail("duplicate field `" + key + "`");
      r.colon();
      if (index < fields.size()) {
        seen[index] = true;
        fields[index].parse(r, depth + 1);
      } else {
        r.skip_any(depth + 1);
      }
      const int next = r.peek_token();
      if (next == ',') {
        r.bump();
        if (r.peek_token() == '}') r.fail_peek("trailing comma");
        continue;
      }
      if (next == '}') {
        r.bump();
        break;
      }
      if (next == -1) r.fail("EOF while parsing an object");
      r.fail_peek("expected `,` or `}`");
    }
  }
  // Checked once the object is closed, because fields may come in any order. A missing optional
  // field keeps the value the record had before parsing.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) r.fail(std::string("missing field `") + fields[i].name + "`");
  }
}

void read_engine(Reader& r, int depth, EngineMetadata& m) {
  std::vector<FieldSpec> f{
      {"build_id", false, [&](Reader& rr, int d) { m.build_id = read_string(rr, d); }},
      {"version", false, [&](Reader& rr, int d) { m.version = read_string(rr, d); }},
  };
  read_record(r, depth, "EngineMetadata", f);
}

void read_color(Reader& r, int depth, ColorSettingsMetadata& m) {
  std::vector<FieldSpec> f{
      {"icc_profile_used", false, [&](Reader& rr, int d) { m.icc_profile_used = read_bool(rr, d); }},
      {"icc_input_profile", true, [&](Reader& rr, int d) { m.icc_input_profile = read_opt_string(rr, d); }},
      {"icc_output_profile", true, [&](Reader& rr, int d) { m.icc_output_profile = read_opt_string(rr, d); }},
      {"color_multiples", false,
       [&](Reader& rr, int d) {
         // Starts from an empty list, so the result holds just the elements of this array.
         m.color_multiples.clear();
         read_array(rr, d, "a sequence", [&](size_t) { m.color_multiples.push_back(read_u32(rr, d + 1)); });
       }},
  };
  read_record(r, depth, "ColorSettingsMetadata", f);
}

void read_droplets(Reader& r, int depth, std::array<uint64_t, 5>& out) {
  // The array needs exactly five values. Further ones are skipped rather than stored, which keeps
  // writes inside out and lets the error report the full length.
  const size_t n = read_array(r, depth, "an array of length 5", [&](size_t i) {
    if (i < out.size()) {
      out[i] = read_u64(r, depth + 1);
    } else {
      r.skip_any(depth + 1);
    }
  });
  if (n != out.size()) r.fail("invalid length " + std::to_string(n) + ", expected an array of length 5");
}

}  // namespace

// Fills a local Metadata that is returned only on success, so a failure halfway does not expose a
// partly filled record.
ContainerResult<Metadata> Metadata::from_json(std::string_view text) {
  Metadata m;
  Reader r(text);
  try {
    std::vector<FieldSpec> f{
        {"uuid", false, [&](Reader& rr, int d) { m.uuid = read_string(rr, d); }},
        {"timestamp", false, [&](Reader& rr, int d) { m.timestamp = read_u64(rr, d); }},
        {"version", false, [&](Reader& rr, int d) { m.version = read_string(rr, d); }},
        {"filename", false, [&](Reader& rr, int d) { m.filename = read_string(rr, d); }},
        {"width", false, [&](Reader& rr, int d) { m.width = read_u64(rr, d); }},
        {"height", false, [&](Reader& rr, int d) { m.height = read_u64(rr, d); }},
        {"x_dpi", false, [&](Reader& rr, int d) { m.x_dpi = read_u64(rr, d); }},
        {"y_dpi", false, [&](Reader& rr, int d) { m.y_dpi = read_u64(rr, d); }},
        {"engine_metadata", false, [&](Reader& rr, int d) { read_engine(rr, d, m.engine_metadata); }},
        {"color_settings_metadata", false, [&](Reader& rr, int d) { read_color(rr, d, m.color_settings_metadata); }},
        {"ink_droplets_total", false, [&](Reader& rr, int d) { read_droplets(rr, d, m.ink_droplets_total); }},
    };
    // Gives empty or blank text its own message, before read_record would look for a record.
    if (r.peek_token() == -1) r.fail("EOF while parsing a value");
    read_record(r, 0, "Metadata", f);
    // One record must make up the whole text; only whitespace may follow it.
    if (r.peek_token() != -1) r.fail_peek("trailing characters");
  } catch (const ParseError& e) {
    return err(ContainerError::metadata_error(e.message));
  } catch (const std::bad_alloc&) {
    return err(ContainerError::metadata_error("out of memory"));
  }
  return m;
}

ContainerResult<Metadata> Metadata::from_reader(ByteSource& source) {
  // No size limit applies here, so the whole source is held in memory before parsing starts. A
  // caller that needs a bound must put it on the source.
  auto bytes = read_all(source, std::numeric_limits<size_t>::max());
  if (!bytes) return err(ContainerError::metadata_error(bytes.error().message()));
  return from_json({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

}  // namespace kv
