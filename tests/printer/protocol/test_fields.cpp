// Checked setters, the nullable number and the factories' presence rules.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// Chooses both the setter under test and the field it writes: xFwdFeedOffset, uvIntensity or
// xAdjustment.
enum class Kind { int32, uint32, real };

struct RangeCase {
  Kind kind;
  double value;  // integers here are exact in a double
  bool accepted;
  const char* error;
};

// Each setter is tried on a field that already holds a value; a failure must leave it as it was.
class SetterRange : public ::testing::TestWithParam<RangeCase> {};

// Runs one row of the table. A rejected value ends in the catch block, which checks the text and
// that nothing changed; an accepted one goes on to the second switch, which reads the field back.
TEST_P(SetterRange, AcceptsOrRejectsWithTheText) {
  const RangeCase& c = GetParam();
  k5::settings::Settings settings;
  // No row of the table uses 7, so an accepted 0 that was silently not written would show up as a
  // leftover 7.
  settings.set_xfwdfeedoffset(7);
  settings.set_uvintensity(7);
  settings.set_xadjustment(7.0f);
  // Comparing the whole encoding later also catches a changed neighbour or a cleared field, which
  // reading the one field would miss.
  const std::string before = encode(settings);
  try {
    switch (c.kind) {
      case Kind::int32:
        // The argument is 64 bits wide so that 2147483648 reaches the range check intact and is
        // not wrapped on the way in. This call finds the field by name, the next one by number;
        // both ways must work.
        setInt32(settings, "xFwdFeedOffset", static_cast<std::int64_t>(c.value));
        break;
      case Kind::uint32:
        setUInt32(settings, k5::settings::Settings::kUvIntensityFieldNumber, static_cast<std::int64_t>(c.value));
        break;
      case Kind::real:
        setReal(settings, "xAdjustment", c.value);
        break;
    }
    // Reached when the setter returned normally, so a row that expected a rejection fails here.
    EXPECT_TRUE(c.accepted) << "accepted " << c.value;
  } catch (const ArgumentError& e) {
    EXPECT_FALSE(c.accepted) << e.what();
    EXPECT_EQ(std::string(e.what()), c.error);
    EXPECT_EQ(encode(settings), before);
    // The value check below is for accepted rows; after a rejection the field still holds 7.
    return;
  }
  switch (c.kind) {
    case Kind::int32:
      EXPECT_EQ(settings.xfwdfeedoffset(), static_cast<std::int32_t>(c.value));
      break;
    case Kind::uint32:
      EXPECT_EQ(settings.uvintensity(), static_cast<std::uint32_t>(c.value));
      break;
    case Kind::real:
      // NaN is unequal to itself, so the plain comparison would fail on a correct result.
      if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(settings.xadjustment()));
      else
        EXPECT_EQ(settings.xadjustment(), static_cast<float>(c.value));
      break;
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The integer rows sit on both sides of each limit: 2147483647 passes and 2147483648 does not. For
// reals the limit applies to finite values, so infinity and NaN pass while 3.5e38 is refused.
// 1e-45 rounds to the smallest positive float and is accepted with that loss of precision.
INSTANTIATE_TEST_SUITE_P(
    Table, SetterRange,
    ::testing::Values(
        RangeCase{Kind::int32, -2147483648.0, true, ""}, RangeCase{Kind::int32, 2147483647.0, true, ""},
        RangeCase{Kind::int32, 0, true, ""},
        RangeCase{Kind::int32, 2147483648.0, false,
                  "Illegal to set field xFwdFeedOffset (17) of k5.settings.Settings to value (2147483648): "
                  "not in range -2147483648..2147483647"},
        RangeCase{Kind::int32, -2147483649.0, false,
                  "Illegal to set field xFwdFeedOffset (17) of k5.settings.Settings to value (-2147483649): "
                  "not in range -2147483648..2147483647"},
        RangeCase{Kind::uint32, 0, true, ""}, RangeCase{Kind::uint32, 4294967295.0, true, ""},
        RangeCase{
            Kind::uint32, -1, false,
            "Illegal to set field uvIntensity (2) of k5.settings.Settings to value (-1): not in range 0..4294967295"},
        RangeCase{Kind::uint32, 4294967296.0, false,
                  "Illegal to set field uvIntensity (2) of k5.settings.Settings to value (4294967296): "
                  "not in range 0..4294967295"},
        RangeCase{Kind::real, 3.4028234663852886e38, true, ""}, RangeCase{Kind::real, -3.4028234663852886e38, true, ""},
        RangeCase{Kind::real, 1e-45, true, ""},
        RangeCase{Kind::real, std::numeric_limits<double>::quiet_NaN(), true, ""},
        RangeCase{Kind::real, kInf, true, ""}, RangeCase{Kind::real, -kInf, true, ""},
        RangeCase{Kind::real, 3.5e38, false,
                  "Illegal to set field xAdjustment (11) of k5.settings.Settings to value (3.5e+38): "
                  "not in range of a float (±3.4028234663852886e38)"},
        RangeCase{Kind::real, -1e300, false,
                  "Illegal to set field xAdjustment (11) of k5.settings.Settings to value (-1e+300): "
                  "not in range of a float (±3.4028234663852886e38)"},
        // The next double above the float maximum is already out.
        RangeCase{Kind::real, std::nextafter(3.4028234663852886e38, kInf), false,
                  "Illegal to set field xAdjustment (11) of k5.settings.Settings to value (3.402823466385289e+38): "
                  "not in range of a float (±3.4028234663852886e38)"}));

TEST(Setters, DoubleFieldsTakeAnyValue) {
  k5::control::SetSteeringControl steering;
  // 1e300 is far beyond a float, so this fails if setReal applied the float limit without looking
  // at the field's type.
  setReal(steering, k5::control::SetSteeringControl::kXFieldNumber, 1e300);
  EXPECT_EQ(steering.x(), 1e300);
  EXPECT_EQ(makeSetVerticalControl(-1e308).value(), -1e308);
}

// Tries a name that does not exist, a number that does not exist (99) and setters whose type does
// not match the field. These are caught as logic_error, and the empty encoding at the end shows
// that no failed call left a value behind.
TEST(Setters, WrongFieldIsAProgrammingError) {
  k5::settings::Settings settings;
  EXPECT_THROW(setInt32(settings, "noSuchField", 1), std::logic_error);
  EXPECT_THROW(setInt32(settings, k5::settings::Settings::kUvIntensityFieldNumber, 1), std::logic_error);
  EXPECT_THROW(setUInt32(settings, 99, 1), std::logic_error);
  EXPECT_THROW(setReal(settings, "uvIntensity", 1.0), std::logic_error);
  EXPECT_EQ(encode(settings), "");
}

// The factories must pass their arguments through the checked setters. The values lie just outside
// a limit or below zero: 4294967296 is one past uint32, and 2147483648 and -2147483649 are one
// past either end of int32.
TEST(Setters, FactoriesStopWithTheRangeError) {
  EXPECT_THROW(makeSetUVIntensity(-1), ArgumentError);
  EXPECT_THROW(makeSetWheelDiameter(4294967296), ArgumentError);
  EXPECT_THROW(makeSetAutomaticDistanceControlDistance(2147483648), ArgumentError);
  EXPECT_THROW(makeInitializeDevice(false, -5), ArgumentError);
  EXPECT_THROW(makeSetRelativeControl(k5::control::Y, 2147483648), ArgumentError);
  EXPECT_THROW(makeSetRelativeControl(k5::control::X, -2147483649), ArgumentError);
  EXPECT_THROW(makePrintjobProgress(0, 0, 0, 1LL << 32), ArgumentError);
  EXPECT_THROW(makeSettings({.ySpeed = -1}), ArgumentError);
  try {
    makeCreatePrintjob({.passCount = -2});
    // Reached if nothing was thrown; without it the test would pass when the check is missing.
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(),
                 "Illegal to set field passCount (2) of k5.printjob.CreatePrintjob to value (-2): "
                 "not in range 0..4294967295");
  }
}

TEST(NullableIntTest, OnlyTheDataCaseHoldsANumber) {
  EXPECT_EQ(nullableValue(makeNullableInt()), std::nullopt);
  NullableInt nullCase;
  // The null case is a field that is present, yet it must read the same as an empty message: no
  // number.
  nullCase.set_null(k5::globals::NULL_VALUE);
  EXPECT_EQ(nullableValue(nullCase), std::nullopt);
  // Zero is a real value and must not be confused with having none, so callers should test the
  // optional itself and not the number.
  EXPECT_EQ(nullableValue(makeNullableInt(0)), 0);
  EXPECT_EQ(nullableValue(makeNullableInt(INT64_MAX)), INT64_MAX);
  // Setting data clears the null case: one oneof.
  nullCase.set_data(5);
  EXPECT_FALSE(nullCase.has_null());
  EXPECT_EQ(nullableValue(nullCase), 5);
  // An absent limit reads as an empty NullableInt.
  k5::control::DriveParams params;
  EXPECT_EQ(nullableValue(params.verticalsoftupperlimit()), std::nullopt);
  EXPECT_FALSE(params.has_verticalsoftupperlimit());
}

TEST(Factories, SetExactlyTheirFields) {
  const auto beep = beepMessage();
  EXPECT_EQ(beep.times(), 1u);
  EXPECT_EQ(beep.length(), 100u);
  EXPECT_EQ(beep.gap(), 1u);

  // driveToLaser is present although the caller does not pass it: the factory fills it in by
  // itself. The options checked below stay unset when they are not given.
  const auto job = makeCreatePrintjob({.passCount = 3, .biDir = true, .startAtSwath = 2});
  EXPECT_TRUE(job.has_passcount() && job.has_bidir() && job.has_startatswath() && job.has_drivetolaser());
  EXPECT_FALSE(job.has_fileid() || job.has_printmode() || job.has_simulation() || job.has_startupwards() ||
               job.has_startimmediately());

  // Five zeros still make the fifth channel present, whereas a default-built map lacks it.
  const auto map = makeChannelMap(0, 0, 0, 0, 0);
  EXPECT_TRUE(map.has_fifth());
  EXPECT_FALSE(k5::globals::ChannelMap().has_fifth());

  EXPECT_FALSE(makeDriveHome().has_axis());
  EXPECT_FALSE(makeSetAutomaticDistanceControl().has_autodistctrlstate());
  // An explicit false is sent, while no argument leaves the field out. The two read alike, so has_
  // is what tells them apart.
  EXPECT_TRUE(makeSetAutomaticDistanceControl(false).has_autodistctrlstate());
  EXPECT_FALSE(makeSetVerticalMax().has_value());
  EXPECT_FALSE(makeSetPrintStartPosition(k5::settings::PRINT_START_TOP_LEFT).has_savedvalue());
  EXPECT_FALSE(makePrintjobUpdate().has_printstate());
  EXPECT_EQ(makePrintjobUpdate().printstate(), k5::printjob::CREATED);

  // A zero intensity that was passed counts as set. makeLaserOffset() without arguments still
  // writes x and y but leaves xBottom out.
  const auto settings = makeSettings({.uvIntensity = 0, .laserOffset = makeLaserOffset()});
  EXPECT_TRUE(settings.has_uvintensity());
  EXPECT_TRUE(settings.laseroffset().has_x() && settings.laseroffset().has_y());
  EXPECT_FALSE(settings.laseroffset().has_xbottom());
  EXPECT_FALSE(settings.has_printstartposition());
  EXPECT_FALSE(settings.has_wheeldiameter());

  const auto progress = makeUpdateProgress(2, "Copying", 100);
  // The field is written although its value is 0, so a receiver that tests for presence sees it.
  EXPECT_TRUE(progress.has_progress());
  EXPECT_EQ(progress.progress(), 0);
  EXPECT_EQ(makeDemoUpdateDetected().version(), "1.0.0");

  // A size of 1 << 40 does not fit in 32 bits, so it would show a narrowing anywhere on the way
  // into the message.
  const auto info = makeDemoFileInfo({.fileId = "fox", .fileName = "Fox", .fileSize = 1ULL << 40});
  EXPECT_EQ(info.filesize(), 1ULL << 40);
  EXPECT_EQ(info.engineversion(), "demo");
  EXPECT_EQ(info.vdpi(), 720u);
  EXPECT_EQ(info.hdpi(), 600u);
  EXPECT_TRUE(info.iccprofileused());
  EXPECT_EQ(info.iccinputprofile(), "inputProfile");
  EXPECT_TRUE(info.has_iccoutputprofile());
  EXPECT_EQ(info.iccoutputprofile(), "outputProfile");

  const auto fs = makeFilesystem({{"fox", info}, {"snail", makeDemoFileInfo({.fileId = "snail"})}});
  // The factory marks the filesystem as mounted without being told to.
  EXPECT_TRUE(fs.mounted());
  EXPECT_EQ(fs.files().size(), 2u);
  EXPECT_EQ(fs.files().at("fox").filename(), "Fox");
  EXPECT_TRUE(fs.uploadfiles().empty());

  auto state = makeDeviceState(std::nullopt, true);
  EXPECT_TRUE(state.fifthavailable());
  EXPECT_FALSE(state.has_inktemperature());
  setPrintHeadMountLongRear(state);
  EXPECT_EQ(state.printheadmount(), k5::LONG_REAR);
  // Without arguments the field stays absent, unlike the explicit true passed above.
  EXPECT_FALSE(makeDeviceState().has_fifthavailable());
}

TEST(ChannelMaps, ACommandChangesOnlyItsChannel) {
  k5::settings::Settings settings;
  *settings.mutable_voffsetsdown() = makeChannelMap(1, 2, 3, 4, 5);
  setChannelValue(*settings.mutable_voffsetsdown(), k5::globals::FIFTH, -9);
  // Comparing encodings checks five channels at once, and that the other four keep both their
  // values and their presence.
  EXPECT_EQ(encode(settings.voffsetsdown()), encode(makeChannelMap(1, 2, 3, 4, -9)));
  EXPECT_FALSE(settings.has_voffsetsup());

  k5::globals::ChannelMap map;
  setChannelValue(map, k5::globals::MAGENTA, 7);
  EXPECT_TRUE(map.has_magenta());
  EXPECT_FALSE(map.has_cyan() || map.has_yellow() || map.has_key() || map.has_fifth());
  EXPECT_EQ(channelValue(map, k5::globals::MAGENTA), 7);
  // An unset channel reads as 0, the same as one set to 0. Code that needs the difference has to
  // ask the map with has_.
  EXPECT_EQ(channelValue(map, k5::globals::KEY), 0);
  // 9 is no ink channel. The write must change nothing and the read below must give 0, with no
  // exception in either case.
  setChannelValue(map, static_cast<k5::globals::InkChannel>(9), 1);
  // The expected map is built field by field, because makeChannelMap would set the other channels
  // too and so encode differently.
  EXPECT_EQ(encode(map), encode([] {
              k5::globals::ChannelMap m;
              m.set_magenta(7);
              return m;
            }()));
  EXPECT_EQ(channelValue(map, static_cast<k5::globals::InkChannel>(9)), 0);
}

TEST(Factories, MessagesCopyAndCompareByValue) {
  const auto a = makeDeviceMessage({.settingsWifiNetworks = makeSetWifiNetworks({makeWiFiNetwork("home", "secret")})});
  auto b = a;
  EXPECT_EQ(encode(a), encode(b));
  // Changes a network nested two levels down in the copy. The original must keep "home", so a copy
  // shares no part with its source.
  b.mutable_settingswifinetworks()->mutable_value(0)->set_ssid("other");
  EXPECT_NE(encode(a), encode(b));
  EXPECT_EQ(a.settingswifinetworks().value(0).ssid(), "home");
  EXPECT_FALSE(messagesEqual(a, b));
  EXPECT_TRUE(messagesEqual(a, k5::DeviceMessage(a)));

  // Presence counts: a field set to its default differs from an unset one.
  k5::settings::Settings unset;
  k5::settings::Settings zero;
  // The zero is encoded as 10 00, while the unset message encodes to nothing.
  zero.set_uvintensity(0);
  EXPECT_FALSE(messagesEqual(unset, zero));
  // Two empty messages of different types have the same encoding, no bytes at all, so equality has
  // to compare the types as well.
  EXPECT_FALSE(messagesEqual(unset, k5::DeviceMessage()));
}

// Protobuf maps promise no iteration order, so two equal maps filled in opposite orders could come
// out as different bytes. encode must fix the order itself; comparing messages by their encoding
// would be unreliable for maps without it.
TEST(Factories, EqualMapsEncodeEqually) {
  k5::filesystem::Filesystem forward;
  k5::filesystem::Filesystem backward;
  const char* ids[] = {"chameleon", "fox", "snail", "a", "b", "c", "d", "e"};
  for (const char* id : ids) (*forward.mutable_files())[id] = makeDemoFileInfo({.fileId = id});
  // The counter is signed so that the loop can end at -1; an unsigned one would wrap round after 0
  // and run on past the array.
  for (int i = 7; i >= 0; --i) (*backward.mutable_files())[ids[i]] = makeDemoFileInfo({.fileId = ids[i]});
  EXPECT_TRUE(messagesEqual(forward, backward));
  EXPECT_EQ(encode(forward), encode(backward));
}

}  // namespace
}  // namespace kv::test
