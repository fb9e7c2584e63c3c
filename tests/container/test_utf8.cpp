// The one repair of ill-formed UTF-8: each maximal subpart becomes one U+FFFD, checked against
// the examples of the Unicode standard (chapter 3, "U+FFFD Substitution of Maximal Subparts").
#include <gtest/gtest.h>

#include <string>

#include <korvane_container/error.h>
#include <korvane_container/file.h>

namespace kv::test {
namespace {

const std::string R = "\xEF\xBF\xBD";

struct Utf8Case {
  const char* name;
  std::string in;
  std::string out;
};

const Utf8Case kCases[] = {
    // Well-formed text stays as it is, U+FFFD itself included.
    {"empty", "", ""},
    {"ascii", "plain text", "plain text"},
    {"two bytes", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"edges of the ranges", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    {"replacement character", R, R},
    // The standard's examples.
    {"conversion example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    {"non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", R + R + R + R + R + R + R + R + "A"},
    {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", R + R + R + R + R + R + R + R + "A"},
    {"other ill-formed sequences", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", R + R + R + R + R + "A" + R + R + "B"},
    {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", R + R + R + R + "A"},
    // Single bytes that never start a sequence, and sequences cut off by the end.
    {"lone continuation", "\x80", R},
    {"lone lead bytes", "\xC0\xC1\xF5\xFF", R + R + R + R},
    {"truncated at the end", "a\xF0\x9F\x98", "a" + R},
    {"two-byte lead cut off", "\xC3", R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
    {"NUL is well-formed", std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(Utf8Repair, EachMaximalSubpartBecomesOneReplacement) {
  for (const Utf8Case& c : kCases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.name;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.in))) << c.name;
  }
}

// The quoted form of an error's text repairs by the same rule.
TEST(Utf8Repair, QuotedTextsRepairByTheSameRule) {
  for (const Utf8Case& c : kCases) EXPECT_EQ(debug_quote(c.in), debug_quote(c.out)) << c.name;
  EXPECT_EQ(debug_quote("bad\xE2\x82"), "\"bad" + R + "\"");
}

}  // namespace
}  // namespace kv::test
