// Binary encodings against byte strings written out by hand from the protocol's tags and wire types.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hex.h"
#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// Pins the exact bytes that encode produces for commands and value messages, then checks that they
// parse back. Each Golden row pairs a function that builds and encodes a message with the expected
// hex, and the single parameterized test runs over both tables. The enc helper turns a message
// builder into such a function. The Wire tests at the end cover the subscription frames and a
// round trip, including which fields count as present.
struct Golden {
  const char* name;
  std::function<std::string()> encodeIt;
  const char* hex;
};

class WireGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(WireGolden, EncodesExactly) {
  const Golden& g = GetParam();
  // The expected hex goes through bytes and back, so both sides have the same formatting and a
  // mismatch is reported as readable hex.
  EXPECT_EQ(hexFromBytes(g.encodeIt()), hexFromBytes(bytesFromHex(g.hex))) << g.name;
}

// M cannot be deduced from a lambda passed as std::function, so callers name it. Nothing is built
// until the test calls the returned function.
template <typename M>
std::function<std::string()> enc(std::function<M()> build) {
  // The builder is captured by value because the returned function outlives this call.
  return [build] { return encode(build()); };
}

// A tag is the field number times 8 plus the wire type, stored as a varint with the low seven bits
// first. For keepalive, 9A 06 is 26 + 6 * 128 = 794 = 99 * 8 + 2: field 99, length-delimited,
// followed by length 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, WireGolden,
    ::testing::Values(
        // A set field is written even at its default: tag 127, varint, value 0.
        Golden{"subscribe DEVICE_INFO",
               enc<k5::DeviceMessage>([] { return makeDeviceMessage({.subscribe = k5::DEVICE_INFO}); }), "F8 07 00"},
        Golden{"subscribe LOGS", enc<k5::DeviceMessage>([] { return makeDeviceMessage({.subscribe = k5::LOGS}); }),
               "F8 07 0D"},
        Golden{"unsubscribe LOGS", enc<k5::DeviceMessage>([] { return makeDeviceMessage({.unsubscribe = k5::LOGS}); }),
               "F0 07 0D"},
        Golden{"keepalive", enc<k5::DeviceMessage>([] { return makeDeviceMessage({.keepalive = k5::Keepalive()}); }),
               "9A 06 00"},
        Golden{"shutdown", enc<k5::DeviceMessage>([] { return makeDeviceMessage({.shutdown = k5::Keepalive()}); }),
               "92 06 00"},
        Golden{"beep", enc<k5::DeviceMessage>([] { return makeDeviceMessage({.beep = beepMessage()}); }),
               "AA 03 06 08 01 10 64 18 01"},
        Golden{"vertical max without value",
               enc<k5::DeviceMessage>([] { return makeDeviceMessage({.controlVmax = makeSetVerticalMax()}); }),
               "5A 00"},
        Golden{"vertical min without value",
               enc<k5::DeviceMessage>([] { return makeDeviceMessage({.controlVmin = makeSetVerticalMin()}); }),
               "62 00"},
        Golden{"vertical max at 0", enc<k5::DeviceMessage>([] {
                 // A limit of 0 differs from no limit: the inner 10 00 is written, giving 5A 04 0A
                 // 02 10 00 where the form without a value is just 5A 00.
                 return makeDeviceMessage({.controlVmax = makeSetVerticalMax(makeNullableInt(0))});
               }),
               "5A 04 0A 02 10 00"},
        Golden{"vertical min at -1", enc<k5::DeviceMessage>([] {
                 // A negative varint is sign-extended to 64 bits and takes ten bytes. With its tag
                 // that makes 0B (11), and with the wrapper's tag and length 0D (13).
                 return makeDeviceMessage({.controlVmin = makeSetVerticalMin(makeNullableInt(-1))});
               }),
               "62 0D 0A 0B 10 FF FF FF FF FF FF FF FF FF 01"},
        Golden{"drive home, no axis",
               enc<k5::DeviceMessage>([] { return makeDeviceMessage({.driveHome = makeDriveHome()}); }), "92 01 00"},
        Golden{"drive home Y",
               enc<k5::DeviceMessage>([] { return makeDeviceMessage({.driveHome = makeDriveHome(k5::control::Y)}); }),
               "92 01 02 08 01"},
        Golden{"initialize device", enc<k5::DeviceMessage>([] {
                 // The false flag is still sent as 08 00, and the number takes five varint bytes,
                 // so the length is 2 + 1 + 5 = 8.
                 return makeDeviceMessage({.initializeDevice = makeInitializeDevice(false, 1700000000)});
               }),
               "92 03 08 08 00 10 80 E2 CF AA 06"},
        Golden{"steering x 0.5", enc<k5::DeviceMessage>([] {
                 // A double is eight bytes, little-endian, so 0.5 (3FE0000000000000) ends in E0
                 // 3F. The second coordinate is not set and takes no bytes.
                 return makeDeviceMessage({.controlSteering = makeSetSteeringControl(0.5)});
               }),
               "32 09 09 00 00 00 00 00 00 E0 3F"},
        Golden{"print start position with value only", enc<k5::DeviceMessage>([] {
                 return makeDeviceMessage(
                     {.settingsPrintStartPosition = makeSetPrintStartPosition(k5::settings::PRINT_START_TOP_LEFT)});
               }),
               "C2 09 02 08 01"},
        Golden{"vertical offset of the fifth channel, down, -3", enc<k5::DeviceMessage>([] {
                 k5::DeviceMessage m;
                 auto* offset = m.mutable_settingsverticaloffset();
                 offset->set_channel(k5::globals::FIFTH);
                 offset->set_direction(k5::settings::DOWN);
                 // Even a 32-bit field sends a negative number as ten bytes, so the length is 2 +
                 // 2 + 11 = 15 (0F).
                 setInt32(*offset, k5::settings::SetVOffset::kValueFieldNumber, -3);
                 return m;
               }),
               "A2 02 0F 08 04 10 01 18 FD FF FF FF FF FF FF FF FF 01"},
        Golden{"uv intensity at the uint32 maximum", enc<k5::DeviceMessage>([] {
                 // 32 bits need five groups of seven: four full FF bytes and 0F for the last four
                 // bits.
                 return makeDeviceMessage({.settingsUvIntensity = makeSetUVIntensity(4294967295)});
               }),
               "8A 02 06 08 FF FF FF FF 0F"},
        Golden{"create print job", enc<k5::DeviceMessage>([] {
                 using namespace k5::printjob;
                 // Tags 5 and 6 appear as 28 00 and 30 00 although no member here names them, so
                 // the factory writes these defaults itself. The channel map takes 12 of the 27
                 // (1B) bytes.
                 return makeDeviceMessage(
                     {.printjobCreate = makeCreatePrintjob({
                          .fileId = "fox",
                          .passCount = 1,
                          .biDir = true,
                          .printMode = makeCreatePrintjobChannelMap(NORMAL, NORMAL, NORMAL, NORMAL, NO),
                          .startImmediately = true,
                      })});
               }),
               "0A 1B 0A 03 66 6F 78 10 01 18 01 22 0A 08 01 10 01 18 01 20 01 28 00 28 00 30 00 38 01"},
        // Two command fields: the oneof keeps the one set last, the higher tag.
        Golden{"beep and keepalive keeps keepalive", enc<k5::DeviceMessage>([] {
                 return makeDeviceMessage({.beep = beepMessage(), .keepalive = k5::Keepalive()});
               }),
               "9A 06 00"},
        Golden{"wifi networks, empty list", enc<k5::DeviceMessage>([] {
                 // An empty list still sends the command, with length 0.
                 return makeDeviceMessage({.settingsWifiNetworks = makeSetWifiNetworks({})});
               }),
               "82 03 00"},
        Golden{"wifi networks", enc<k5::DeviceMessage>([] {
                 // The lengths nest: 4 bytes of ssid and 3 of passphrase make 07, and the entry's
                 // own tag and length bring the outer one to 09.
                 return makeDeviceMessage({.settingsWifiNetworks = makeSetWifiNetworks({makeWiFiNetwork("ab", "x")})});
               }),
               "82 03 09 0A 07 0A 02 61 62 12 01 78"}));

INSTANTIATE_TEST_SUITE_P(
    Values, WireGolden,
    ::testing::Values(
        // Five zeros still write all five channels.
        Golden{"channel map of zeros", enc<k5::globals::ChannelMap>([] { return makeChannelMap(0, 0, 0, 0, 0); }),
               "08 00 10 00 18 00 20 00 28 00"},
        Golden{"channel map", enc<k5::globals::ChannelMap>([] { return makeChannelMap(40, -1, 0, 35, 300); }),
               "08 28 10 FF FF FF FF FF FF FF FF FF 01 18 00 20 23 28 AC 02"},
        Golden{"nullable int empty", enc<NullableInt>([] { return makeNullableInt(); }), ""},
        Golden{"nullable int null case", enc<NullableInt>([] {
                 // An explicit null is sent as 08 00, whereas the empty message above has no bytes
                 // and the value 0 below uses tag 2.
                 NullableInt n;
                 n.set_null(k5::globals::NULL_VALUE);
                 return n;
               }),
               "08 00"},
        Golden{"nullable int 0", enc<NullableInt>([] { return makeNullableInt(0); }), "10 00"},
        Golden{"nullable int -2^63", enc<NullableInt>([] { return makeNullableInt(INT64_MIN); }),
               "10 80 80 80 80 80 80 80 80 80 01"},
        Golden{"settings", enc<k5::settings::Settings>([] {
                 return makeSettings({.inkTemperature =
                                          [] {
                                            // The lambda is called on the spot to build the map
                                            // inside the initializer. Setting two channels leaves
                                            // the others off the wire, whereas makeChannelMap
                                            // writes all five.
                                            k5::globals::ChannelMap m;
                                            m.set_cyan(40);
                                            m.set_key(35);
                                            return m;
                                          }(),
                                      .uvIntensity = 80});
               }),
               "0A 04 08 28 20 23 10 50"},
        Golden{"empty settings", enc<k5::settings::Settings>([] { return makeSettings(); }), ""}));

TEST(Wire, SubscribingToEveryTopicButLogsSendsTwelveFrames) {
  std::vector<std::string> frames;
  for (auto topic : enumValues<k5::SubscriptionTopic>()) {
    if (topic != k5::LOGS) frames.push_back(encode(makeDeviceMessage({.subscribe = topic})));
  }
  ASSERT_EQ(frames.size(), 12u);
  // The topics other than LOGS must be numbered 0 to 11 in this order, as each frame is the tag
  // followed by its index. One char is enough because a varint below 128 is a single byte.
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], bytesFromHex("F8 07") + static_cast<char>(i));
}

TEST(Wire, EncodedCommandsParseBackEqual) {
  const k5::DeviceMessage original = makeDeviceMessage({.printjobCreate = makeCreatePrintjob({
                                                            .fileId = "chameleon",
                                                            .passCount = 2,
                                                            .startAtSwath = 7,
                                                            .simulation = false,
                                                            .startUpwards = true,
                                                        })});
  k5::DeviceMessage copy;
  ASSERT_TRUE(copy.ParseFromString(encode(original)));
  // Protobuf messages have no equality operator in C++, so their encodings are compared.
  EXPECT_EQ(encode(copy), encode(original));
  // Simulation was set to false and must stay present after parsing, while the two fields below
  // were left out and must stay absent.
  EXPECT_TRUE(copy.printjobcreate().has_simulation());
  EXPECT_FALSE(copy.printjobcreate().has_startimmediately());
  EXPECT_FALSE(copy.printjobcreate().has_printmode());
}

}  // namespace
}  // namespace kv::test
