// The tag-keyed JSON form of the simulated printer's settings file.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// Checks the conversion between protobuf messages and JSON whose keys are field tags, in both
// directions. The settings tests go through writeSettingsJson and readSettingsJson, whose result
// holds either a value or an error text. The TagJson tests call writeTagJson and readTagJson,
// which fills a message passed in and returns an error text that is empty on success. fullSettings
// builds one message with extreme values, partly filled submessages and an empty one;
// kFullSettingsJson is its expected text, so a change to either needs the matching change in the
// other.
k5::settings::Settings fullSettings() {
  k5::settings::Settings s = makeSettings({
      .inkTemperature = makeChannelMap(40, 41, 42, 43, 44),
      .uvIntensity = 80,
      .vOffsetsUp = makeChannelMap(-1, 0, 1, INT64_MIN, INT64_MAX),
      .wheelDiameter = 4294967295,
      .dwellTimeMax = 0,
      .dwellTimeStart = 25,
      .ySpeed = 100,
      .beeperInterval = 1,
      .yResetSpeed = 200,
      .printStartPosition =
          makeSetPrintStartPosition(k5::settings::PRINT_START_TOP_LEFT, k5::settings::PRINT_START_BOTTOM_LEFT),
  });
  s.set_disconnectbehaviour(k5::settings::CONTINUE);
  setUInt32(s, "disconnectDetectionTimeout", 3000);
  // Calling the mutable accessor alone marks the submessage present with no channel set, which
  // yields "6":{} in the expected text.
  s.mutable_voffsetsdown();
  s.mutable_printshotnum()->set_cyan(3);
  setReal(s, "xAdjustment", 0.1f);
  setUInt32(s, "wifiChannel", 6);
  s.set_wificountrycode("CH");
  setUInt32(s, "xCalibrationDistance", 500);
  setInt32(s, "xFwdFeedOffset", INT32_MIN);
  *s.add_wifinetworks() = makeWiFiNetwork("Caf\xC3\xA9 \"Nord\"", "pa\\ss\n");
  s.add_wifinetworks()->set_ssid("guest");
  s.mutable_hoffsets()->set_fifth(12);
  auto* laser = s.mutable_laseroffset();
  *laser = makeLaserOffset();
  // Must follow the assignment above, which replaces the whole submessage and would wipe these
  // values; tags 1 and 2 keep the factory's zeros.
  setInt32(*laser, "xBottom", -5);
  setInt32(*laser, "yBottom", 7);
  auto* mode = s.mutable_automaticdistancecontrolmode();
  setInt32(*mode, "mode", -1);
  setUInt32(*mode, "lookahead", 3);
  return s;
}

// 64-bit integers are quoted and 32-bit ones are bare, so the channel value 40 is "40" but the
// intensity 80 is 80. The piece for tag 18 is an ordinary literal because a raw one would keep
// \xC3\xA9 as eight characters instead of two bytes.
const char* const kFullSettingsJson =
    R"({"1":{"1":"40","2":"41","3":"42","4":"43","5":"44"},"2":80,"3":1,"4":3000,)"
    R"("5":{"1":"-1","2":"0","3":"1","4":"-9223372036854775808","5":"9223372036854775807"},"6":{},"7":4294967295,)"
    R"("8":{"1":"3"},"9":0,"10":25,"11":0.1,"12":6,"13":"CH","14":100,"15":1,"16":500,"17":-2147483648,)"
    "\"18\":[{\"1\":\"Caf\xC3\xA9 \\\"Nord\\\"\",\"2\":\"pa\\\\ss\\n\"},{\"1\":\"guest\"}],"
    R"("19":{"5":"12"},"21":{"1":0,"2":0,"3":-5,"4":7},"22":200,"23":{"1":-1,"2":3},"24":{"1":1,"2":0}})";

// Only channels that were set appear: cyan is tag 1 and key is tag 4, so 2, 3 and 5 are missing
// rather than zero.
TEST(SettingsJson, WritesTheDocumentedExample) {
  k5::globals::ChannelMap ink;
  ink.set_cyan(40);
  ink.set_key(35);
  EXPECT_EQ(writeSettingsJson(makeSettings({.inkTemperature = ink, .uvIntensity = 80})),
            R"({"1":{"1":"40","4":"35"},"2":80})");
  EXPECT_EQ(writeSettingsJson(k5::settings::Settings()), "{}");
}

TEST(SettingsJson, WritesEveryFieldInTagOrder) { EXPECT_EQ(writeSettingsJson(fullSettings()), kFullSettingsJson); }

TEST(SettingsJson, RoundTripIsIdentical) {
  const std::string first = writeSettingsJson(fullSettings());
  const auto read = readSettingsJson(first);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(writeSettingsJson(read.value()), first);
  // The binary encodings are compared too, because a loss that the JSON writer hides would still
  // give equal texts on both passes.
  EXPECT_EQ(encode(read.value()), encode(fullSettings()));
  EXPECT_TRUE(read.value().has_voffsetsdown());
  // The empty object comes back as present but gains no channels.
  EXPECT_FALSE(read.value().voffsetsdown().has_fifth());
  EXPECT_EQ(read.value().voffsetsup().key(), INT64_MIN);
}

TEST(SettingsJson, FloatsAreShortestAndExact) {
  struct Case {
    float value;
    const char* json;
  };
  // The digits are the fewest that give the same float back: 0.1f widened to double would print as
  // 0.10000000149011612, and the smallest denormal, about 1.4e-45, needs only 1e-45. Non-finite
  // values are quoted because JSON has no number for them. The text 3.4028235e+38 lies slightly
  // above the largest float, yet the reader must accept it because it rounds to that float.
  const Case cases[] = {
      {0.1f, R"({"11":0.1})"},
      {2.0f, R"({"11":2})"},
      {-0.0f, R"({"11":-0.0})"},
      {1e20f, R"({"11":1e+20})"},
      {std::numeric_limits<float>::max(), R"({"11":3.4028235e+38})"},
      {std::numeric_limits<float>::denorm_min(), R"({"11":1e-45})"},
      {std::numeric_limits<float>::quiet_NaN(), R"({"11":"NaN"})"},
      {std::numeric_limits<float>::infinity(), R"({"11":"Infinity"})"},
      {-std::numeric_limits<float>::infinity(), R"({"11":"-Infinity"})"},
  };
  for (const Case& c : cases) {
    k5::settings::Settings s;
    s.set_xadjustment(c.value);
    EXPECT_EQ(writeSettingsJson(s), c.json);
    const auto back = readSettingsJson(c.json);
    ASSERT_TRUE(back.ok()) << c.json << ": " << back.error();
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(back.value().xadjustment()));
    else
      EXPECT_EQ(back.value().xadjustment(), c.value) << c.json;
    // Equality treats -0.0 and 0.0 as the same, so only the sign bit shows that the minus
    // survived.
    EXPECT_EQ(std::signbit(back.value().xadjustment()), std::signbit(c.value)) << c.json;
  }
}

TEST(SettingsJson, ReaderAcceptsTheLenientForms) {
  struct Case {
    const char* json;
    const char* writtenBack;
  };
  // Negative numbers for a uint32 field wrap modulo 2^32: -1 becomes 4294967295, and so does
  // -4294967297, which is -(2^32 + 1). Numbers may also come quoted, and what is written back is
  // the normal form: bare for 32-bit fields, quoted for 64-bit ones.
  const Case cases[] = {
      {R"({"2":"80"})", R"({"2":80})"},
      {R"({"2":-1})", R"({"2":4294967295})"},
      {R"({"2":"-2"})", R"({"2":4294967294})"},
      {R"({"2":-4294967297})", R"({"2":4294967295})"},
      {R"({"1":{"1":40}})", R"({"1":{"1":"40"}})"},
      {R"({"1":{"1":"-9223372036854775808"}})", R"({"1":{"1":"-9223372036854775808"}})"},
      {R"({"17":"-7"})", R"({"17":-7})"},
      {R"({"11":"2.5"})", R"({"11":2.5})"},
      {R"({"11":3})", R"({"11":3})"},
      {R"({"3":"1"})", R"({"3":1})"},
      // Enum numbers the enum does not list are kept, as on the wire.
      {R"({"3":7})", R"({"3":7})"},
      {R"({"24":{}})", R"({"24":{}})"},
      {R"({"18":[]})", R"({})"},
      // Keys that name no field are skipped.
      {R"({"20":5,"99":"x","abc":1,"-2":1,"2":80})", R"({"2":80})"},
      {R"( { "2" : 80 , "13" : "D\u00e9" } )", "{\"2\":80,\"13\":\"D\xC3\xA9\"}"},
  };
  for (const Case& c : cases) {
    const auto read = readSettingsJson(c.json);
    ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
    EXPECT_EQ(writeSettingsJson(read.value()), c.writtenBack) << c.json;
  }
  const auto read = readSettingsJson(R"({"2":"80"})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().uvintensity(), 80u);
  EXPECT_FALSE(read.value().has_printstartposition());
  // Reading through an absent submessage gives the field's default and does not make it present.
  EXPECT_EQ(read.value().printstartposition().value(), k5::settings::PRINT_START_BOTTOM_LEFT);
}

TEST(SettingsJson, ReaderFailuresGiveTheirTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // There are two kinds of failure. A value of the wrong shape gives "Expected type", quoting the
  // innermost offending value, so [5] for tag 18 reports 5 and not the array. A number of the
  // right kind but too large or too small gives "Illegal to set field" with the field, its tag and
  // its message type. For uint32 this applies above the maximum, since negatives wrap, while int32
  // is checked at both ends.
  const Case cases[] = {
      {R"({"2":"abc"})", R"(Expected type uint32, got "abc")"},
      {R"({"2":true})", "Expected type uint32, got true"},
      {R"({"2":1.5})", "Expected type uint32, got 1.5"},
      {R"({"2":null})", "Expected type uint32, got null"},
      {R"({"2":[80]})", "Expected type uint32, got [80]"},
      {R"({"2":" 80"})", R"(Expected type uint32, got " 80")"},
      {R"({"2":""})", R"(Expected type uint32, got "")"},
      {R"({"1":5})", "Expected type object, got 5"},
      {R"({"1":{"1":"4.5"}})", R"(Expected type int64, got "4.5")"},
      {R"({"1":{"1":4.5}})", "Expected type int64, got 4.5"},
      {R"({"13":5})", "Expected type string, got 5"},
      {R"({"11":"abc"})", R"(Expected type float, got "abc")"},
      {R"({"11":true})", "Expected type float, got true"},
      {R"({"3":"x"})", R"(Expected type enum, got "x")"},
      {R"({"18":{}})", "Expected type array, got {}"},
      {R"({"18":[5]})", "Expected type object, got 5"},
      {"[]", "Expected type object, got []"},
      {"80", "Expected type object, got 80"},
      {R"({"2":4294967296})",
       "Illegal to set field uvIntensity (2) of k5.settings.Settings to value (4294967296): not in range "
       "0..4294967295"},
      {R"({"17":2147483648})",
       "Illegal to set field xFwdFeedOffset (17) of k5.settings.Settings to value "
       "(2147483648): not in range -2147483648..2147483647"},
      {R"({"21":{"3":"-2147483649"}})",
       "Illegal to set field xBottom (3) of k5.settings.LaserOffset to value "
       "(-2147483649): not in range -2147483648..2147483647"},
      {R"({"11":1e39})",
       "Illegal to set field xAdjustment (11) of k5.settings.Settings to value (1e+39): "
       "not in range of a float (±3.4028234663852886e38)"},
      {R"({"1":{"5":"9223372036854775808"}})",
       "Illegal to set field fifth (5) of k5.globals.ChannelMap to value (9223372036854775808): "
       "not in range -9223372036854775808..9223372036854775807"},
  };
  for (const Case& c : cases) {
    const auto read = readSettingsJson(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

TEST(SettingsJson, MalformedJsonFailsCleanly) {
  // The brackets balance, so this text has to be refused for its nesting depth, and without
  // exhausting the stack.
  const std::string deep = std::string("{\"1\":") + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& text :
       {std::string(""), std::string("{"), std::string(R"({"2":80,})"), std::string(R"({"2":08})"),
        std::string("{\"13\":\"\xFF\"}"), std::string("{} x"), std::string(R"({"2":NaN})"), deep}) {
    const auto read = readSettingsJson(text);
    // The nested text is over 200000 characters long, so the failure output shows just its start.
    ASSERT_FALSE(read.ok()) << text.substr(0, 40);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(read.error().rfind("Malformed JSON: ", 0), 0u) << read.error();
  }
}

// Each maximal ill-formed subpart becomes one \ufffd: the truncated "\xE2\x82" is one.
TEST(SettingsJson, TextThatIsNotUtf8IsWrittenReadably) {
  k5::settings::Settings s;
  // The zero byte is appended as a char because a string literal converted to std::string would
  // end there.
  s.set_wificountrycode(std::string("C\xFFH\xE2\x82") + '\0' + "\x01");
  const std::string json = writeSettingsJson(s);
  EXPECT_EQ(json, R"({"13":"C\ufffdH\ufffd\u0000\u0001"})");
  const auto read = readSettingsJson(json);
  ASSERT_TRUE(read.ok()) << read.error();
  // The repair is not undone on reading: the invalid bytes come back as U+FFFD, which is EF BF BD
  // in UTF-8.
  EXPECT_EQ(read.value().wificountrycode(), std::string("C\xEF\xBF\xBDH\xEF\xBF\xBD") + '\0' + "\x01");
  // Escapes next to a repair, and a repair cut off by an escaped byte.
  s.set_wificountrycode("\"\xF0\x9F\\\xC3\n");
  // F0 9F is cut off by the backslash and C3 by the newline, so each leaves one replacement, while
  // the quote, backslash and newline keep their own escapes.
  EXPECT_EQ(writeSettingsJson(s), R"({"13":"\"\ufffd\\\ufffd\n"})");
}

// Well-formed text, every ASCII byte and characters of each length (U+FFFD itself among them),
// is written exactly as the settings file has always held it.
TEST(SettingsJson, WellFormedTextKeepsItsBytes) {
  std::string text;
  for (int c = 0; c < 0x80; ++c) text += static_cast<char>(c);
  text += "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD";
  k5::settings::Settings s;
  s.set_wificountrycode(text);
  *s.add_wifinetworks() = makeWiFiNetwork(text, "");
  const std::string written =
      R"x(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012)x"
      R"x(\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f !\"#$%&'()*+,-./0123456789:;<=>?)x"
      R"x(@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~)x"
      "\x7F\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD";
  EXPECT_EQ(writeSettingsJson(s), R"({"13":")" + written + R"(","18":[{"1":")" + written + R"(","2":""}]})");
  const auto read = readSettingsJson(writeSettingsJson(s));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().wificountrycode(), text);
}

TEST(TagJson, FlagsAcceptTheirForms) {
  struct Case {
    const char* value;
    bool ok;
    bool flag;
  };
  // The words may be bare or quoted, but 1 and 0 count only as bare integers: "1" in quotes and
  // 1.0 both fail.
  const Case cases[] = {{"true", true, true},        {"false", true, false},   {R"("true")", true, true},
                        {R"("false")", true, false}, {"1", true, true},        {"0", true, false},
                        {"2", false, false},         {R"("1")", false, false}, {R"("yes")", false, false},
                        {"-1", false, false},        {"1.0", false, false}};
  for (const Case& c : cases) {
    k5::printjob::CreatePrintjob job;
    const std::string error = readTagJson(std::string(R"({"3":)") + c.value + "}", job);
    EXPECT_EQ(error.empty(), c.ok) << c.value << ": " << error;
    if (c.ok) {
      // Presence is checked separately because an unset flag also reads as false.
      EXPECT_TRUE(job.has_bidir());
      EXPECT_EQ(job.bidir(), c.flag) << c.value;
    } else {
      // The error echoes the value as it stood in the JSON, quotes included, so the input text
      // doubles as the expected ending.
      EXPECT_EQ(error, std::string("Expected type bool, got ") + c.value);
    }
  }
}

TEST(TagJson, MapsAndUnsigned64BitValues) {
  auto fs = makeFilesystem(
      {{"b", makeDemoFileInfo({.fileId = "b", .fileSize = UINT64_MAX})}, {"a", makeDemoFileInfo({.fileId = "a"})}});
  fs.clear_mounted();
  k5::filesystem::Filesystem onlyIds;
  for (const auto& [key, info] : fs.files()) {
    k5::filesystem::FileInfo small;
    small.set_fileid(info.fileid());
    // Setting the size even to 0 would make it present and add a "3" to the entry for a.
    if (info.filesize()) small.set_filesize(info.filesize());
    (*onlyIds.mutable_files())[key] = small;
  }
  const std::string json = writeTagJson(onlyIds);
  // A map becomes an array of entries with the key as 1 and the value as 2. Entries are ordered by
  // key, which a protobuf map's own iteration does not promise.
  EXPECT_EQ(json, R"({"2":[{"1":"a","2":{"1":"a"}},{"1":"b","2":{"1":"b","3":"18446744073709551615"}}]})");

  k5::filesystem::Filesystem back;
  ASSERT_EQ(readTagJson(json, back), "");
  EXPECT_EQ(writeTagJson(back), json);
  EXPECT_EQ(back.files().at("b").filesize(), UINT64_MAX);

  // Two entries with the same key: the later one is kept.
  k5::filesystem::Filesystem dup;
  ASSERT_EQ(readTagJson(R"({"2":[{"1":"a","2":{"2":"first"}},{"1":"a","2":{"2":"second"}}],"4":true})", dup), "");
  ASSERT_EQ(dup.files().size(), 1u);
  EXPECT_EQ(dup.files().at("a").filename(), "second");
  EXPECT_TRUE(dup.mounted());

  k5::filesystem::FileInfo info;
  // Unlike a uint32 field, where -1 wraps, an unsigned 64-bit field rejects negatives.
  EXPECT_EQ(readTagJson(R"({"3":-1})", info),
            "Illegal to set field fileSize (3) of k5.filesystem.FileInfo to value (-1): "
            "not in range 0..18446744073709551615");
}

TEST(TagJson, DoublesAreShortest) {
  EXPECT_EQ(writeTagJson(makeSetSteeringControl(0.1)), R"({"1":0.1})");
  EXPECT_EQ(writeTagJson(makeSetSteeringControl(1e300)), R"({"1":1e+300})");
  EXPECT_EQ(writeTagJson(makeSetSteeringControl(-1)), R"({"1":-1})");
  k5::control::SetSteeringControl back;
  ASSERT_EQ(readTagJson(R"({"1":0.30000000000000004,"2":"-Infinity"})", back), "");
  // In binary floating point 0.1 + 0.2 is the double whose shortest text is 0.30000000000000004,
  // so this needs an exact parse.
  EXPECT_EQ(back.x(), 0.1 + 0.2);
  EXPECT_EQ(back.y(), -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace kv::test
