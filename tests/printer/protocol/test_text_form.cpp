// The log form of messages: readable, one line, never carrying a Wi-Fi passphrase.
#include <string>

#include <gtest/gtest.h>

#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// Checks messageText, which turns a message into a single line of field names and values.
// Submessages appear in braces, enum values by name, and an empty message gives an empty string.
// Passphrases are masked wherever the network message sits, in a command, in an event or on its
// own.
TEST(TextForm, NamesFieldsAndEnumValues) {
  EXPECT_EQ(messageText(makeDeviceMessage({.subscribe = k5::DEVICE_INFO})), "subscribe: DEVICE_INFO");
  EXPECT_EQ(messageText(makeDeviceMessage({.beep = beepMessage()})), "beep { times: 1 length: 100 gap: 1 }");
  EXPECT_EQ(messageText(makeDeviceMessage({.controlVmax = makeSetVerticalMax(makeNullableInt(-5))})),
            "controlVmax { value { data: -5 } }");
  EXPECT_EQ(messageText(k5::DeviceMessage()), "");
}

TEST(TextForm, MasksEveryPassphrase) {
  // The second passphrase is empty but set, so it gets the same eight asterisks and the text does
  // not show that it was empty.
  const auto command = makeDeviceMessage({.settingsWifiNetworks = makeSetWifiNetworks(
                                              {makeWiFiNetwork("home", "secret-1"), makeWiFiNetwork("cafe", "")})});
  const std::string text = messageText(command);
  EXPECT_EQ(text, R"(settingsWifiNetworks { value { ssid: "home" passphrase: "********" } )"
                  R"(value { ssid: "cafe" passphrase: "********" } })");

  k5::DeviceEvent event;
  *event.mutable_settings()->add_wifinetworks() = makeWiFiNetwork("office", "hunter2");
  const std::string eventText = messageText(event);
  EXPECT_EQ(eventText.find("hunter2"), std::string::npos);
  EXPECT_NE(eventText.find("office"), std::string::npos);

  // A network without a passphrase shows none.
  k5::globals::WiFiNetwork open;
  open.set_ssid("open");
  EXPECT_EQ(messageText(open), R"(ssid: "open")");
}

TEST(TextForm, LeavesUnknownFieldsOut) {
  // BA 3E is the tag of field 999, length-delimited, and 03 is the length of xyz. The parser
  // accepts it, but only the device state before it is printed.
  const auto event = parseDeviceEvent(std::string("\x22\x02\x08\x04\xBA\x3E\x03xyz", 10));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(messageText(event.value()), "deviceState { opState: IDLE }");
}

}  // namespace
}  // namespace kv::test
