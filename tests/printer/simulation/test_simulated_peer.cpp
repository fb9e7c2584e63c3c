// The simulated printer as the far end of a link: subscriptions, snapshots and the events of
// delays and ticks, passed on only for subscribed topics.
#include "printer/protocol/protocol.h"
#include "printer/simulation/core/simulated_peer.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using namespace kv::protocol;
using kv::sim::EventList;
using kv::sim::ManualScheduler;
using kv::sim::Milliseconds;
using kv::sim::SimulatedPeer;

// Separates the two ways events arrive: receive() returns the direct answers to a command, while
// "later" collects what the clock sets off.
class PeerTest : public ::testing::Test {
 protected:
  EventList receive(const DeviceMessageArgs& args) { return peer.receive(makeDeviceMessage(args)); }

  ManualScheduler clock;
  EventList later;
  // Declared last because it takes the clock, and its callback writes to the list above.
  SimulatedPeer peer{clock, [this](const k5::DeviceEvent& e) { later.push_back(e); }};
};

TEST_F(PeerTest, SubscribingAnswersWithTheSnapshot) {
  clock.runDue();  // the simulated connection at start
  const auto state = receive({.subscribe = k5::DEVICE_STATE});
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].devicestate().opstate(), k5::IDLE);
  EXPECT_TRUE(later.empty());  // nothing was subscribed while it connected

  const auto info = receive({.subscribe = k5::DEVICE_INFO});
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].deviceinfo().printerid(), "demo");
  EXPECT_TRUE(peer.subscribed(k5::DEVICE_INFO));
  EXPECT_FALSE(peer.subscribed(k5::DRIVE_POSITION));

  // A move is answered only while its topic is subscribed.
  EXPECT_TRUE(receive({.controlVertical = makeSetVerticalControl(0.5)}).empty());
  // The move took effect although nothing was reported. Each half step adds 25000: 402000 to
  // 427000 here, then 452000 with a report, then 477000 unseen after unsubscribing.
  EXPECT_EQ(peer.printer().state().verticalPosition, 427000);
  receive({.subscribe = k5::DRIVE_POSITION});
  const auto moved = receive({.controlVertical = makeSetVerticalControl(0.5)});
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].driveposition().verticalposition(), 452000);
  EXPECT_EQ(peer.lastResult().outcome, kv::sim::SimulatedPrinter::Outcome::Applied);

  EXPECT_TRUE(receive({.unsubscribe = k5::DRIVE_POSITION}).empty());
  EXPECT_TRUE(receive({.controlVertical = makeSetVerticalControl(0.5)}).empty());

  // A new connection subscribes anew; the printer keeps its state.
  peer.resetSubscriptions();
  // Only the subscriptions are dropped. The new snapshot shows 477000, including the move made
  // while nobody listened.
  EXPECT_TRUE(peer.subscriptions().empty());
  EXPECT_EQ(receive({.subscribe = k5::DRIVE_POSITION}).at(0).driveposition().verticalposition(), 477000);
}

TEST_F(PeerTest, TicksReachOnlySubscribers) {
  // The job starts with no subscriber, so its first three swaths pass without an event.
  receive({.printjobCreate = makeCreatePrintjob({.fileId = "snail", .passCount = 2})});
  clock.advance(Milliseconds(3000));
  EXPECT_TRUE(later.empty());
  // The snapshot for this subscription is returned by receive(), so it does not add to the two
  // tick events counted below.
  receive({.subscribe = k5::PRINTJOB_UPDATE});
  clock.advance(Milliseconds(2000));
  ASSERT_EQ(later.size(), 2u);
  // Three unseen swaths plus two reported ones: the job's progress does not depend on who is
  // subscribed.
  EXPECT_EQ(later[1].printupdate().printprogress().currentswath(), 5u);
  EXPECT_EQ(later[1].printupdate().printprogress().totalswaths(), 35u);
}

TEST_F(PeerTest, KeepalivesAnsweredWhenSubscribed) {
  // Without the subscription even a direct answer is held back, as with any other topic in these
  // tests.
  EXPECT_TRUE(receive({.keepalive = k5::Keepalive()}).empty());
  receive({.subscribe = k5::KEEPALIVE});
  const auto answer = receive({.keepalive = k5::Keepalive()});
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_TRUE(answer[0].has_keepalive());
}

TEST_F(PeerTest, RefusedCommandsAnswerNothing) {
  // All topics are subscribed first, so the empty answer below can come only from the refusal and
  // not from a missing subscription.
  for (int topic = 0; topic <= 11; ++topic) receive({.subscribe = static_cast<k5::SubscriptionTopic>(topic)});
  EXPECT_TRUE(receive({.printjobCreate = makeCreatePrintjob({.fileId = "missing", .passCount = 1})}).empty());
  // With no event sent, the last result is where the caller learns of the refusal and its reason.
  EXPECT_EQ(peer.lastResult().outcome, kv::sim::SimulatedPrinter::Outcome::Refused);
  EXPECT_FALSE(peer.lastResult().error.empty());
}

}  // namespace
}  // namespace kv::test
