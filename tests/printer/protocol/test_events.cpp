// Parsing events and settings from bytes written out by hand, good and bad.
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "hex.h"
#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// Encodes seven bits at a time, lowest first, and sets the high bit while more follow. 300 gives
// AC 02: the low bits 2C with the high bit set, then the remaining 2. The loop tests at its end so
// that 0 still yields one zero byte.
std::string varint(std::uint64_t n) {
  std::string out;
  do {
    unsigned char b = n & 0x7F;
    n >>= 7;
    if (n) b |= 0x80;
    out += static_cast<char>(b);
  } while (n);
  return out;
}

// A config event whose ConfigEntry holds `depth` levels of nested subs (tag 5, length-delimited).
std::string nestedConfigEvent(int depth) {
  // Built from the inside out, because a length prefix needs the finished size of what it
  // encloses. Two passes give 2A 00 and then 2A 02 2A 00.
  std::string entry;
  for (int i = 0; i < depth; ++i) entry = "\x2A" + varint(entry.size()) + entry;
  // D2 02 is the tag 338 = 42 * 8 + 2, which is field 42, length-delimited.
  return bytesFromHex("D2 02") + varint(entry.size()) + entry;
}

// Zero bytes are a valid message with no field set, so parsing succeeds. A caller therefore has to
// handle notSet even after ok() is true.
TEST(Events, EmptyFrameHasNoKind) {
  const auto event = parseDeviceEvent("");
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(eventKind(event.value()), DeviceEvent_EventKind::notSet);
  EXPECT_EQ(toString(DeviceEvent_EventKind::notSet), "DeviceEvent_EventKind.notSet");
}

TEST(Events, UnlistedTagsAreIgnored) {
  // 28 is 5 * 8 + 0, field 5 as a varint. The event has no such field, and that alone is no parse
  // error.
  auto event = parseDeviceEvent(bytesFromHex("28 01"));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(eventKind(event.value()), DeviceEvent_EventKind::notSet);

  // The known state (22 02 08 04, opstate 4) stands between two unknown fields: field 5 before it
  // and an empty field 999 (BA 3E 00) after it. Neither may disturb the kind that is found.
  event = parseDeviceEvent(bytesFromHex("28 01 22 02 08 04 BA 3E 00"));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(eventKind(event.value()), DeviceEvent_EventKind::deviceState);
  EXPECT_EQ(event.value().devicestate().opstate(), k5::IDLE);

  // A listed tag with another wire type is kept aside as unknown, not read as the field.
  event = parseDeviceEvent(bytesFromHex("20 05"));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(eventKind(event.value()), DeviceEvent_EventKind::notSet);
}

TEST(Events, DecodesHandWrittenFrames) {
  // 22 is field 4 with four bytes inside: 08 05 sets opstate to 5, and 38 01 sets field 7,
  // fifthAvailable, to true. The fields left out must read as defaults without being present.
  auto state = parseDeviceEvent(bytesFromHex("22 04 08 05 38 01"));
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(eventKind(state.value()), DeviceEvent_EventKind::deviceState);
  EXPECT_EQ(state.value().devicestate().opstate(), k5::PRINTING);
  EXPECT_TRUE(state.value().devicestate().fifthavailable());
  EXPECT_EQ(state.value().devicestate().printheadmount(), k5::NONE);
  EXPECT_FALSE(state.value().devicestate().has_inktemperature());

  // C2 3E is the tag 8002 = 1000 * 8 + 2, so field 1000, with five bytes inside. Those hold field
  // 2 with the three characters "a.b".
  auto error = parseDeviceEvent(bytesFromHex("C2 3E 05 12 03 61 2E 62"));
  ASSERT_TRUE(error.ok());
  EXPECT_EQ(eventKind(error.value()), DeviceEvent_EventKind::errorEvent);
  EXPECT_EQ(error.value().errorevent().errortoken(), "a.b");
  EXPECT_EQ(error.value().errorevent().errorcontext(), "");

  // 10 00 writes a zero for field 2 explicitly, and 20 05 writes 5 for field 4. The checks below
  // tell a distance sent as 0 from one not sent, though both read as 0.
  auto position = parseDeviceEvent(bytesFromHex("42 04 10 00 20 05"));
  ASSERT_TRUE(position.ok());
  const auto& p = position.value().driveposition();
  EXPECT_TRUE(p.has_cardistance());
  EXPECT_EQ(p.cardistance(), 0);
  EXPECT_TRUE(p.has_verticalposition());
  EXPECT_EQ(p.verticalposition(), 5);
  EXPECT_FALSE(p.has_headdistance());
  EXPECT_EQ(p.headdistance(), 0);

  // The soft upper limit is present but empty: no limit, the same as absent.
  auto params = parseDeviceEvent(bytesFromHex("4A 0A 1A 00 22 06 10 FF FF FF FF 0F"));
  ASSERT_TRUE(params.ok());
  const auto& d = params.value().driveparams();
  EXPECT_TRUE(d.has_verticalsoftupperlimit());
  EXPECT_EQ(nullableValue(d.verticalsoftupperlimit()), std::nullopt);
  // The lower limit came as 10 FF FF FF FF 0F: four groups of seven one-bits plus four more make
  // 32 bits, 4294967295. It must come out positive, so the value needs more than a signed 32-bit
  // type.
  EXPECT_EQ(nullableValue(d.verticalsoftlowerlimit()), 4294967295);
  EXPECT_EQ(nullableValue(d.verticalhardupperlimit()), std::nullopt);

  // 82 01 is the tag 130 = 16 * 8 + 2, the first field number here that needs a two-byte tag. The
  // progress byte 32 is 50, and 50 / 100.0 is 0.5.
  auto indexing = parseDeviceEvent(bytesFromHex("82 01 02 08 32"));
  ASSERT_TRUE(indexing.ok());
  EXPECT_EQ(eventKind(indexing.value()), DeviceEvent_EventKind::fsIndexing);
  EXPECT_DOUBLE_EQ(indexing.value().fsindexing().progress() / 100.0, 0.5);
}

// The frame carries two ten-byte map entries, both with key "a", whose file names are "x" and then
// "y". The parser accepts the repeat and lets the later entry replace the earlier one.
TEST(Events, DuplicateMapKeysKeepTheLaterEntry) {
  const auto event =
      parseDeviceEvent(bytesFromHex("7A 14 12 08 0A 01 61 12 03 12 01 78 12 08 0A 01 61 12 03 12 01 79"));
  ASSERT_TRUE(event.ok());
  const auto& files = event.value().fsdata().files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("a").filename(), "y");
}

// The state byte 2A is 42, which no OperationState has. The message keeps the raw number, so code
// that switches on opstate() can meet values outside the enum; enumFromNumber is the way to tell
// them apart.
TEST(Events, UnknownEnumNumbersAreKept) {
  const auto event = parseDeviceEvent(bytesFromHex("22 02 08 2A"));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(static_cast<int>(event.value().devicestate().opstate()), 42);
  EXPECT_EQ(enumFromNumber<k5::OperationState>(event.value().devicestate().opstate()), std::nullopt);
}

TEST(Events, EveryKindRoundTripsWithItsName) {
  struct Case {
    // The lambdas below capture nothing, so they convert to this plain function pointer. Calling a
    // mutable_ accessor is enough to choose the kind: the empty submessage is still encoded as a
    // tag and a zero length, and the parsed event reports it as present.
    void (*set)(k5::DeviceEvent&);
    DeviceEvent_EventKind kind;
    const char* name;
  };
  using K = DeviceEvent_EventKind;
  const Case cases[] = {
      {[](k5::DeviceEvent& e) { e.mutable_maintenance(); }, K::maintenance, "maintenance"},
      {[](k5::DeviceEvent& e) { e.mutable_deviceinfo(); }, K::deviceInfo, "deviceInfo"},
      {[](k5::DeviceEvent& e) { e.mutable_devicestats(); }, K::deviceStats, "deviceStats"},
      {[](k5::DeviceEvent& e) { e.mutable_devicestate(); }, K::deviceState, "deviceState"},
      {[](k5::DeviceEvent& e) { e.mutable_driveposition(); }, K::drivePosition, "drivePosition"},
      {[](k5::DeviceEvent& e) { e.mutable_driveparams(); }, K::driveParams, "driveParams"},
      {[](k5::DeviceEvent& e) { e.mutable_printupdate(); }, K::printUpdate, "printUpdate"},
      {[](k5::DeviceEvent& e) { e.mutable_fsdata(); }, K::fsData, "fsData"},
      {[](k5::DeviceEvent& e) { e.mutable_fsindexing(); }, K::fsIndexing, "fsIndexing"},
      {[](k5::DeviceEvent& e) { e.mutable_fsunmounted(); }, K::fsUnmounted, "fsUnmounted"},
      {[](k5::DeviceEvent& e) { e.mutable_settings(); }, K::settings, "settings"},
      {[](k5::DeviceEvent& e) { e.mutable_config(); }, K::config, "config"},
      {[](k5::DeviceEvent& e) { e.mutable_updatedetected(); }, K::updateDetected, "updateDetected"},
      {[](k5::DeviceEvent& e) { e.mutable_updatefinished(); }, K::updateFinished, "updateFinished"},
      {[](k5::DeviceEvent& e) { e.mutable_logentry(); }, K::logEntry, "logEntry"},
      {[](k5::DeviceEvent& e) { e.mutable_updateprogress(); }, K::updateProgress, "updateProgress"},
      {[](k5::DeviceEvent& e) { e.mutable_keepalive(); }, K::keepalive, "keepalive"},
      {[](k5::DeviceEvent& e) { e.mutable_errorevent(); }, K::errorEvent, "errorEvent"},
  };
  int order = 0;
  for (const Case& c : cases) {
    // The table's order is part of the test: maintenance must be 0 and errorEvent 17. A new kind
    // has to be added here at the position it has in the enum, or the rows after it fail.
    EXPECT_EQ(static_cast<int>(c.kind), order++);
    k5::DeviceEvent event;
    c.set(event);
    const auto parsed = parseDeviceEvent(encode(event));
    ASSERT_TRUE(parsed.ok()) << c.name;
    EXPECT_EQ(eventKind(parsed.value()), c.kind) << c.name;
    EXPECT_EQ(eventKindName(c.kind), c.name);
    EXPECT_EQ(toString(c.kind), std::string("DeviceEvent_EventKind.") + c.name);
  }
  // After the loop order equals the number of rows, 18, so this fails when a kind is added to the
  // enum before notSet but not to the table.
  EXPECT_EQ(static_cast<int>(K::notSet), order);
}

// Covers frames that break the wire format itself. Each must give an error text that names the
// message type, and asking for the value anyway must throw.
TEST(Events, MalformedFramesFailWithoutAMessage) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A few traced: "22 04 08 05" announces four bytes and brings two; "28" is followed by eleven
  // varint bytes where ten are the limit; "22 FF FF FF FF 0F 08" claims a length of 4294967295
  // with one byte left.
  const Case cases[] = {
      {"truncated length", bytesFromHex("22 04 08 05")},
      {"truncated varint", bytesFromHex("22 02 08 FF")},
      {"truncated tag", bytesFromHex("C2")},
      {"eleven-byte varint", bytesFromHex("28 FF FF FF FF FF FF FF FF FF FF 01")},
      {"length past the end", bytesFromHex("22 FF FF FF FF 0F 08")},
      {"wire type 6", bytesFromHex("0E 00")},
      {"wire type 7", bytesFromHex("0F 00")},
      {"field number 0", bytesFromHex("00 00")},
      {"end group without start", bytesFromHex("0C")},
      {"text that is not UTF-8 in a frame with a bad tag", bytesFromHex("12 03 0A 01 FF 0F 00")},
      {"text that is not UTF-8 in a truncated frame", bytesFromHex("12 04 0A 01 FF")},
      {"nested too deep", nestedConfigEvent(200)},
  };
  // The runtime reports bad UTF-8 on its own logger as well.
  google::protobuf::LogSilencer quiet;
  for (const Case& c : cases) {
    const auto event = parseDeviceEvent(c.bytes);
    EXPECT_FALSE(event.ok()) << c.name;
    // rfind with start position 0 can match at the front alone, so this is a starts-with check.
    // The rest of the error text stays free to change.
    EXPECT_EQ(event.error().rfind("Failed to parse k5.DeviceEvent", 0), 0u) << event.error();
    EXPECT_THROW((void)event.value(), std::logic_error) << c.name;
  }
  // The same builder at depth 50 must pass, which shows that the 200 levels above fail for their
  // depth and not for how the bytes are put together.
  EXPECT_TRUE(parseDeviceEvent(nestedConfigEvent(50)).ok());
}

TEST(Settings, CalibrationProfileParses) {
  k5::settings::Settings profile;
  *profile.mutable_hoffsets() = makeChannelMap(1, 2, 3, 4, 5);
  *profile.mutable_voffsetsup() = makeChannelMap(-1, -2, -3, -4, -5);
  // One channel is set by itself, so the map is present while its other channels are not. The
  // check on cyan below needs this; makeChannelMap would have set it.
  profile.mutable_voffsetsdown()->set_fifth(9);
  const auto parsed = parseSettings(encode(profile));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().voffsetsup().key(), -4);
  EXPECT_EQ(parsed.value().voffsetsdown().fifth(), 9);
  EXPECT_FALSE(parsed.value().voffsetsdown().has_cyan());
  EXPECT_FALSE(parsed.value().has_uvintensity());

  // 0A opens field 1 and announces five bytes, but one follows. The error must name the settings
  // type and not the event.
  const auto bad = parseSettings(bytesFromHex("0A 05 08"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().rfind("Failed to parse k5.settings.Settings", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST(Events, InvalidUtf8InATextFieldIsRepairedAndTheRestKept) {
  k5::DeviceEvent event;
  auto& files = *event.mutable_fsdata()->mutable_files();
  // "@@" marks two bytes to be swapped after encoding. It must occur in no other place in the
  // frame, since the first match is the one replaced.
  files["1"].set_filename("Gr@@e.korVane");
  files["2"].set_filename("Fassade.korVane");
  files["3"].set_filename("\xE6\x97\xA5\xE6\x9C\xAC.korVane");
  std::string bytes = encode(event);
  // A USB stick's Latin-1 "\xFC\xDF" where UTF-8 was due.
  const auto at = bytes.find("@@");
  ASSERT_NE(at, std::string::npos);
  // Two bytes replace two bytes, so the length prefixes around the name still fit and the text is
  // the frame's one fault.
  bytes.replace(at, 2, "\xFC\xDF");
  google::protobuf::LogSilencer quiet;
  std::vector<std::string> repaired;
  const auto parsed = parseDeviceEvent(bytes, &repaired);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const auto& got = parsed.value().fsdata().files();
  ASSERT_EQ(got.size(), 3u);
  // FC cannot start a UTF-8 sequence, and DF needs a continuation byte but is followed by "e".
  // Each becomes its own U+FFFD (EF BF BD). The literal is split because "\xBD" directly before an
  // "e" would be read as one longer hex escape.
  EXPECT_EQ(got.at("1").filename(),
            "Gr\xEF\xBF\xBD\xEF\xBF\xBD"
            "e.korVane");
  EXPECT_EQ(got.at("2").filename(), "Fassade.korVane");
  EXPECT_EQ(got.at("3").filename(), "\xE6\x97\xA5\xE6\x9C\xAC.korVane");
  // Two characters were replaced but the field is listed once, by its full message and field name.
  EXPECT_EQ(repaired, std::vector<std::string>{"k5.filesystem.FileInfo.fileName"});
  // A frame that parses as it is names nothing.
  repaired.clear();
  // The event itself still holds "@@", since just the encoded copy was changed, so encoding it
  // again gives a valid frame.
  ASSERT_TRUE(parseDeviceEvent(encode(event), &repaired).ok());
  EXPECT_TRUE(repaired.empty());
}

// The repair reads a frame field by field: only a frame whose one fault is the UTF-8 of its texts
// comes out, with every other field as it came, unknown ones included.
TEST(Events, RepairTakesOnlyFramesWhoseOnlyFaultIsTheirText) {
  const std::string badText = bytesFromHex("C2 3E 03 12 01 FF");  // an error event, token "\xFF"
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Most rows put a second fault after or beside a bad token, so replacing the text cannot rescue
  // the frame. In the last row the FF stands where the error message's own fields should be: it is
  // a cut-off tag and not text.
  const Case refused[] = {
      {"field number 0 after it", badText + bytesFromHex("00 00")},
      {"a group after it", badText + bytesFromHex("0B 0C")},
      {"end group without start", badText + bytesFromHex("0C")},
      {"wire type 6", badText + bytesFromHex("0E 00")},
      {"truncated text after it", badText + bytesFromHex("12 05 61")},
      {"eleven-byte varint", badText + bytesFromHex("28 FF FF FF FF FF FF FF FF FF FF 01")},
      {"field number 0 inside", bytesFromHex("C2 3E 05 12 01 FF 00 00")},
      {"a group inside", bytesFromHex("C2 3E 05 12 01 FF 0B 0C")},
      {"a message field holding no message", bytesFromHex("C2 3E 01 FF")},
  };
  google::protobuf::LogSilencer quiet;
  for (const Case& c : refused) {
    std::vector<std::string> repaired;
    EXPECT_FALSE(parseDeviceEvent(c.bytes, &repaired).ok()) << c.name;
    // The bad token comes before the second fault in most rows, so a name noted on the way must
    // not remain in the list once the frame is refused.
    EXPECT_TRUE(repaired.empty()) << c.name;
  }

  // Inside the error: kind 7 (varint), a fixed32, a fixed64 and a length-delimited field that the
  // message does not know (its bytes are no text of the message and stay), the token "\xFF",
  // and the context "ok\xE2\x82".
  const std::string inner = bytesFromHex("08 07 75 01 02 03 04 69 01 02 03 04 05 06 07 08 7A 02 FF FE 12 01 FF") +
                            bytesFromHex("1A 04 6F 6B E2 82");
  std::vector<std::string> repaired;
  // The error holds 29 bytes here. Repair lengthens the token from one byte to three and the
  // context from four to five, 32 in total, so the old length prefix would no longer fit the
  // repaired error.
  const auto parsed = parseDeviceEvent(bytesFromHex("C2 3E") + varint(inner.size()) + inner, &repaired);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const k5::Error& error = parsed.value().errorevent();
  EXPECT_EQ(error.errorkind(), 7u);
  EXPECT_EQ(error.errortoken(), "\xEF\xBF\xBD");
  EXPECT_EQ(error.errorcontext(), "ok\xEF\xBF\xBD");
  // The names appear in the order the fields have in the frame.
  EXPECT_EQ(repaired, (std::vector<std::string>{"k5.Error.errorToken", "k5.Error.errorContext"}));
  const auto& unknown = error.GetReflection()->GetUnknownFields(error);
  ASSERT_EQ(unknown.field_count(), 3);
  // Fixed-width values are little-endian on the wire, so the bytes 01 02 03 04 read as 0x04030201.
  EXPECT_EQ(unknown.field(0).fixed32(), 0x04030201u);
  EXPECT_EQ(unknown.field(1).fixed64(), 0x0807060504030201u);
  // FF FE is invalid UTF-8 too, yet it must survive unchanged: nothing declares field 15 as text.
  EXPECT_EQ(unknown.field(2).length_delimited(), "\xFF\xFE");
}

// A cut-off but so far valid sequence counts as one unit, and bytes that cannot belong together
// count singly. E2 82 gives one replacement, while C0 AF gives two because C0 cannot start a
// sequence.
TEST(Events, Utf8RepairReplacesEachMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  // The "b" stands in a literal of its own because it is a hex digit and would otherwise be read
  // as part of the \xFF escape.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},  // a truncated sequence is one subpart
      {"\xE2\x82"
       "x",
       r + "x"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80", r},
  };
  for (const auto& [in, out] : cases) {
    bool changed = false;
    EXPECT_EQ(repairUtf8(in, &changed), out);
    // The flag has to be true exactly when the text differs, so valid multi-byte text must leave
    // it false.
    EXPECT_EQ(changed, in != out);
  }
}

}  // namespace
}  // namespace kv::test
