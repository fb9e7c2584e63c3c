#include <gtest/gtest.h>

#include "fixtures.h"
#include <korvane_container/metadata.h>

namespace kv::test {
namespace {

const std::string kExample =
    R"({"uuid":"00000000-0000-4000-8000-000000000000","timestamp":1718000000,"version":"0.2.4","filename":"photo.korvane","width":900,"height":600,"x_dpi":600,"y_dpi":720,"engine_metadata":{"build_id":"0000000000000000000000000000000000000000","version":"0.2.4"},"color_settings_metadata":{"icc_profile_used":true,"icc_input_profile":null,"icc_output_profile":"K5_600x720_Bi_V1.icc","color_multiples":[100,100,100,100,100]},"ink_droplets_total":[20,15,30,40,0]})";

std::string replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string parse_error(const std::string& text) {
  auto r = Metadata::from_json(text);
  if (r.ok()) return "accepted";
  EXPECT_EQ(r.error().kind(), kv::ContainerError::Kind::MetadataError);
  return r.error().text();
}

// 1-based column of the first occurrence of needle's last character on a one-line text.
std::string at_end_of(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return " at line 1 column " + std::to_string(at + needle.size());
}

}  // namespace

TEST(MetadataWrite, ExampleTextExactly) {
  auto json = sample_metadata().to_json();
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(*json, kExample);
}

TEST(MetadataWrite, NegativeIntensityAndAbsentProfiles) {
  Metadata m = sample_metadata();
  m.color_settings_metadata.icc_output_profile.reset();
  m.color_settings_metadata.color_multiples = {static_cast<uint32_t>(-1), 0, 1, 2, 3};
  m.width = 5'000'000'000ull;
  const std::string json = *m.to_json();
  EXPECT_NE(json.find(R"("icc_input_profile":null,"icc_output_profile":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("color_multiples":[4294967295,0,1,2,3])"), std::string::npos);
  auto back = Metadata::from_json(json);
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(*back, m);
  EXPECT_FALSE(back->color_settings_metadata.icc_input_profile.has_value());
  EXPECT_EQ(back->width, 5'000'000'000ull);
}

TEST(MetadataWrite, NonAsciiTextStaysUtf8AndIsEscapedStandardly) {
  Metadata m = sample_metadata();
  m.filename = "caf\xc3\xa9 \"q\"\n.korvane";
  const std::string json = *m.to_json();
  EXPECT_NE(json.find(R"("filename":"café \"q\"\n.korvane")"), std::string::npos) << json;
  EXPECT_EQ(Metadata::from_json(json)->filename, m.filename);
}

TEST(MetadataWrite, InvalidUtf8IsTheWritersError) {
  Metadata m = sample_metadata();
  m.uuid = "\xff";
  auto r = m.to_json();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), kv::ContainerError::Kind::MetadataError);
  EXPECT_FALSE(r.error().text().empty());
}

TEST(MetadataRead, AcceptanceTable) {
  const Metadata expected = sample_metadata();
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"written form", kExample},
      {"whitespace everywhere", " \n\t{ \"uuid\" : \"00000000-0000-4000-8000-000000000000\" ,\r\n" +
                                    kExample.substr(kExample.find("\"timestamp\"")) + " \n"},
      {"keys in another order",
       R"({"ink_droplets_total":[20,15,30,40,0],"y_dpi":720,"x_dpi":600,"height":600,"width":900,"filename":"photo.korvane","version":"0.2.4","timestamp":1718000000,"uuid":"00000000-0000-4000-8000-000000000000","color_settings_metadata":{"color_multiples":[100,100,100,100,100],"icc_output_profile":"K5_600x720_Bi_V1.icc","icc_profile_used":true},"engine_metadata":{"version":"0.2.4","build_id":"0000000000000000000000000000000000000000"}})"},
      {"unknown keys at every level",
       replace(replace(replace(kExample, "{\"uuid\"", "{\"comment\":{\"a\":[1,2.5,null,true]},\"uuid\""),
                       "{\"build_id\"", "{\"extra\":\"x\",\"build_id\""),
               "\"color_multiples\"", "\"more\":[],\"color_multiples\"")},
      {"missing input profile", replace(kExample, "\"icc_input_profile\":null,", "")},
      {"engine metadata as array",
       replace(kExample, R"({"build_id":"0000000000000000000000000000000000000000","version":"0.2.4"})",
               R"(["0000000000000000000000000000000000000000","0.2.4"])")},
      {"colour settings as array",
       replace(
           kExample,
           R"({"icc_profile_used":true,"icc_input_profile":null,"icc_output_profile":"K5_600x720_Bi_V1.icc","color_multiples":[100,100,100,100,100]})",
           R"([true,null,"K5_600x720_Bi_V1.icc",[100,100,100,100,100]])")},
      {"whole record as array",
       R"(["00000000-0000-4000-8000-000000000000",1718000000,"0.2.4","photo.korvane",900,600,600,720,["0000000000000000000000000000000000000000","0.2.4"],[true,null,"K5_600x720_Bi_V1.icc",[100,100,100,100,100]],[20,15,30,40,0]])"},
      {"escapes in strings", replace(kExample, "\"photo.korvane\"", "\"\\u0070hoto\\/.korvane\"")},
  };
  for (const auto& c : cases) {
    auto r = Metadata::from_json(c.text);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
    Metadata want = expected;
    if (std::string(c.name) == "escapes in strings") want.filename = "photo/.korvane";
    EXPECT_EQ(*r, want) << c.name;
  }
  auto zeros = Metadata::from_json(replace(kExample, "[20,15,30,40,0]", "[0,0,0,0,0]"));
  ASSERT_TRUE(zeros.ok());
  EXPECT_EQ(zeros->ink_droplets_total, (std::array<uint64_t, 5>{0, 0, 0, 0, 0}));
}

TEST(MetadataRead, RejectionMessagesAndPositions) {
  const std::string no_uuid = replace(kExample, R"("uuid":"00000000-0000-4000-8000-000000000000",)", "");
  const std::string dup = replace(kExample, "\"timestamp\"", "\"uuid\":\"again\",\"timestamp\"");
  const std::string short_record =
      R"(["00000000-0000-4000-8000-000000000000",1718000000,"0.2.4","photo.korvane",900,600,600,720,["0000000000000000000000000000000000000000","0.2.4"],[true,null,"K5_600x720_Bi_V1.icc",[100]]])";
  const std::string long_engine = replace(
      kExample, R"({"build_id":"0000000000000000000000000000000000000000","version":"0.2.4"})", R"(["b","v","w"])");
  const std::string short_colour = replace(
      kExample,
      R"({"icc_profile_used":true,"icc_input_profile":null,"icc_output_profile":"K5_600x720_Bi_V1.icc","color_multiples":[100,100,100,100,100]})",
      R"([true,null,"p"])");
  const std::string four = replace(kExample, "[20,15,30,40,0]", "[20,15,30,40]");
  const std::string six = replace(kExample, "[20,15,30,40,0]", "[20,15,30,40,0,1]");
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"missing uuid", no_uuid, "missing field `uuid` at line 1 column " + std::to_string(no_uuid.size())},
      {"duplicate uuid", dup, "duplicate field `uuid`" + at_end_of(dup, "0000\",\"uuid\"")},
      {"record array of 10", short_record,
       "invalid length 10, expected struct Metadata with 11 elements at line 1 column " +
           std::to_string(short_record.size())},
      {"engine array of 3", long_engine,
       "invalid length 3, expected struct EngineMetadata with 2 elements" + at_end_of(long_engine, R"(["b","v","w"])")},
      {"colour array of 3", short_colour,
       "invalid length 3, expected struct ColorSettingsMetadata with 4 elements" +
           at_end_of(short_colour, R"([true,null,"p"])")},
      {"four droplets", four, "invalid length 4, expected an array of length 5" + at_end_of(four, "[20,15,30,40]")},
      {"six droplets", six, "invalid length 6, expected an array of length 5" + at_end_of(six, "[20,15,30,40,0,1]")},
      {"negative width", replace(kExample, "900", "-900"),
       "invalid value: integer `-900`, expected u64" + at_end_of(replace(kExample, "900", "-900"), "-900")},
      {"fraction", replace(kExample, "900", "900.5"),
       "invalid type: floating point `900.5`, expected u64" + at_end_of(replace(kExample, "900", "900.5"), "900.5")},
      {"exponent", replace(kExample, "900", "9e2"),
       "invalid type: floating point `9e2`, expected u64" + at_end_of(replace(kExample, "900", "9e2"), "9e2")},
      {"beyond 64 bits", replace(kExample, "900", "18446744073709551616"),
       "number out of range" + at_end_of(replace(kExample, "900", "18446744073709551616"), "18446744073709551616")},
      {"intensity beyond 32 bits", replace(kExample, "[100,100,100,100,100]", "[4294967296]"),
       "invalid value: integer `4294967296`, expected u32" +
           at_end_of(replace(kExample, "[100,100,100,100,100]", "[4294967296]"), "[4294967296")},
      {"wrong type", replace(kExample, "900", "\"900\""),
       "invalid type: string \"900\", expected u64" + at_end_of(replace(kExample, "900", "\"900\""), "\"900\"")},
      {"bool as number", replace(kExample, "true", "1"),
       "invalid type: integer `1`, expected a boolean" +
           at_end_of(replace(kExample, "true", "1"), "\"icc_profile_used\":1")},
      {"not an object", "42", "invalid type: integer `42`, expected struct Metadata at line 1 column 2"},
      {"trailing characters", kExample + " x",
       "trailing characters at line 1 column " + std::to_string(kExample.size() + 2)},
      {"second object", kExample + kExample,
       "trailing characters at line 1 column " + std::to_string(kExample.size() + 1)},
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"cut short", kExample.substr(0, 30), "EOF while parsing a string at line 1 column 30"},
      {"trailing comma", replace(kExample, "[20,15,30,40,0]", "[20,15,30,40,0,]"),
       "trailing comma" + at_end_of(replace(kExample, "[20,15,30,40,0]", "[20,15,30,40,0,]"), "0,]")},
      {"missing colon", "{\"uuid\" \"x\"}", "expected `:` at line 1 column 9"},
      {"bare key", "{uuid:1}", "key must be a string at line 1 column 2"},
      {"leading zero", replace(kExample, "900", "0900"),
       "invalid number" + at_end_of(replace(kExample, "900", "0900"), "09")},
      {"control character in string", replace(kExample, "photo", "ph\x01oto"),
       "control character (\\u0000-\\u001F) found while parsing a string" +
           at_end_of(replace(kExample, "photo", "ph\x01oto"), "ph\x01")},
      {"lone surrogate", replace(kExample, "photo", "\\udc00"),
       "lone leading surrogate in hex escape" + at_end_of(replace(kExample, "photo", "\\udc00"), "\\udc00")},
      {"invalid UTF-8", replace(kExample, "photo", "\xff"),
       "invalid unicode code point" + at_end_of(replace(kExample, "photo", "\xff"), "\xff")},
      {"deep nesting", "{\"comment\":" + std::string(200, '[') + std::string(200, ']') + "}",
       "recursion limit exceeded at line 1 column 139"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.name;
}

TEST(MetadataRead, PositionsCountLines) {
  const std::string text = "{\n  \"timestamp\": 1,\n  \"x\": 2\n}";
  EXPECT_EQ(parse_error(text), "missing field `uuid` at line 4 column 1");
}

TEST(MetadataRead, SourceFailureHasNoPosition) {
  class Broken final : public kv::ByteSource {
   public:
    kv::IoResult<size_t> read(uint8_t*, size_t) override {
      return kv::err(kv::IoError::custom(kv::IoErrorKind::UnexpectedEof, "premature eof"));
    }
  } broken;
  auto r = Metadata::from_reader(broken);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kv::ContainerError::metadata_error("premature eof"));
  kv::MemorySource ok(kExample);
  EXPECT_EQ(*Metadata::from_reader(ok), sample_metadata());
}

}  // namespace kv::test
