// Enum lookup by number, value order, names and defaults.
#include <gtest/gtest.h>

#include "printer/protocol/protocol.h"

namespace kv::test {
namespace {

using namespace kv::protocol;

// The lookup has to consult the listed numbers and not just compare against the largest one: the
// topics leave a hole at 12, below LOGS at 13.
TEST(Enums, LookupYieldsNothingForUnlistedNumbers) {
  EXPECT_EQ(enumFromNumber<k5::SubscriptionTopic>(13), k5::LOGS);
  EXPECT_EQ(enumFromNumber<k5::SubscriptionTopic>(12), std::nullopt);
  EXPECT_EQ(enumFromNumber<k5::SubscriptionTopic>(14), std::nullopt);
  EXPECT_EQ(enumFromNumber<k5::printjob::ChannelMode>(9), k5::printjob::MIDDLE_FULL);
  EXPECT_EQ(enumFromNumber<k5::printjob::ChannelMode>(10), std::nullopt);
  EXPECT_EQ(enumFromNumber<k5::printjob::PrintjobState>(5), k5::printjob::NONE);
  // A negative number yields nothing too, so a caller can pass a raw int without checking its
  // sign.
  EXPECT_EQ(enumFromNumber<k5::OperationState>(-1), std::nullopt);
}

TEST(Enums, ValuesInTableOrder) {
  const auto topics = enumValues<k5::SubscriptionTopic>();
  ASSERT_EQ(topics.size(), 13u);
  // The first twelve topics sit at the index equal to their number. The last breaks the pattern:
  // LOGS is at index 12 but has number 13, so an index must not be taken for a topic number.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(static_cast<int>(topics[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(topics.back(), k5::LOGS);

  EXPECT_EQ(enumValues<k5::OperationState>().size(), 13u);
  EXPECT_EQ(enumValues<k5::PrintHeadMount>().size(), 5u);
  EXPECT_EQ(enumValues<k5::printjob::ChannelMode>().size(), 10u);
  EXPECT_EQ(enumValues<k5::printjob::PrintjobCommand>().size(), 5u);
  EXPECT_EQ(enumValues<k5::printjob::PrintjobState>().size(), 6u);
  EXPECT_EQ(enumValues<k5::globals::InkChannel>().size(), 5u);
  EXPECT_EQ(enumValues<k5::control::DriveAxis>().size(), 4u);
  EXPECT_EQ(enumValues<k5::maintenance::MaintenanceKind>().size(), 1u);
  EXPECT_EQ(enumValues<k5::globals::NullValue>().size(), 1u);
  EXPECT_EQ(enumValues<k5::settings::DisconnectBehavior>().size(), 2u);
  EXPECT_EQ(enumValues<k5::settings::Direction>().size(), 2u);
  EXPECT_EQ(enumValues<k5::settings::PrintStartPosition>().size(), 2u);
}

TEST(Enums, NamesCarryNoPrefix) {
  EXPECT_EQ(enumName(k5::PRINTING), "PRINTING");
  EXPECT_EQ(enumName(k5::printjob::PRINTING), "PRINTING");
  // PRINT_START_ stays because it belongs to the value's own name. Neither the enum type nor the
  // package is put in front, which is why the two PRINTING values above give the same text.
  EXPECT_EQ(enumName(k5::settings::PRINT_START_TOP_LEFT), "PRINT_START_TOP_LEFT");
  // A number without a listed value comes back as its decimal digits, so printing an unexpected
  // state still shows which number arrived.
  EXPECT_EQ(enumName(static_cast<k5::OperationState>(42)), "42");
}

TEST(Enums, AbsentFieldsReadAsValueZero) {
  const k5::DeviceState state;
  EXPECT_EQ(state.opstate(), k5::UNINITIALIZED);
  EXPECT_EQ(state.printheadmount(), k5::NONE);
  const k5::printjob::PrintjobUpdate update;
  EXPECT_EQ(update.printstate(), k5::printjob::CREATED);
  const k5::settings::Settings settings;
  // The submessage is absent here, so this reads through its default instance and ends at the
  // enum's zero value.
  EXPECT_EQ(settings.printstartposition().value(), k5::settings::PRINT_START_BOTTOM_LEFT);
  EXPECT_EQ(settings.disconnectbehaviour(), k5::settings::FINISH_SWATH);
  // Reading an absent message does not make it present.
  EXPECT_FALSE(settings.has_printstartposition());
}

}  // namespace
}  // namespace kv::test
