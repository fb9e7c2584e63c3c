// The simulated printer's state machine in virtual time: its construction, the connect
// sequence, the command table, print jobs, the firmware update and the settings commands.
#include <cmath>
#include <limits>
#include <optional>

#include "printer/simulation/core/demo_data.h"
#include "printer/protocol/vertical_limits.h"
#include "printer/simulation/core/safe_math.h"
#include "sim_fixture.h"

namespace kv::test {
namespace {

using namespace kv::protocol;
using kv::sim::PrinterState;
using Outcome = SimulatedPrinter::Outcome;

// Non-finite inputs for the refused commands. They need their own cases because a NaN compares
// false with any bound, so a plain range check would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest 64-bit value. Position sums that would run past it are expected to stop here instead
// of wrapping round to a negative position.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

k5::DeviceMessage jobCommand(k5::printjob::PrintjobCommand command) {
  return makeDeviceMessage({.printjobChange = makeChangePrintjob(command)});
}

// The pass count and start swath are taken as 64-bit values so that a test can pass 4294967295,
// the top of the 32-bit range in which swaths are counted. The job starts ticking once it is
// handled, even when it is not told to start immediately; it then merely stays in the CREATED
// state.
k5::DeviceMessage createJob(const std::string& fileId, std::int64_t passes, std::int64_t startAt,
                            bool immediately = false) {
  return makeDeviceMessage(
      {.printjobCreate = makeCreatePrintjob(
           {.fileId = fileId, .passCount = passes, .startAtSwath = startAt, .startImmediately = immediately})});
}

// Pins what a freshly built printer holds before any command. The operating state is kept twice,
// in opState and inside deviceState. At this point only the first is set, so a reader of
// deviceState must check for presence before trusting opstate().
TEST_F(SimTest, ConstructionState) {
  const PrinterState& s = state();
  EXPECT_EQ(s.opState, k5::UNINITIALIZED);
  EXPECT_FALSE(s.deviceState.has_opstate());
  EXPECT_TRUE(s.deviceState.fifthavailable());
  EXPECT_TRUE(messagesEqual(s.deviceState.inktemperature(), makeChannelMap(48, 48, 48, 48, 48)));
  EXPECT_FALSE(s.deviceState.has_printheadmount());
  EXPECT_FALSE(s.pendingUpdate.has_value());
  // An engaged updateProgress does not mean that an update is running. The printer starts with
  // this idle text, whereas the end of a real update empties the optional, so "idle" has two
  // forms; updateRunning() is the call to ask.
  ASSERT_TRUE(s.updateProgress.has_value());
  EXPECT_EQ(s.updateProgress->type(), 0);
  EXPECT_EQ(s.updateProgress->message(), "No update in progress");
  EXPECT_EQ(s.updateProgress->progress(), 0);
  EXPECT_EQ(s.updateProgress->totalprogress(), 0);
  // Zero bytes means that no drive parameter is set, not even a limit. Until connect() or a
  // command fills them in, moves are held by the built-in default bounds.
  EXPECT_EQ(s.driveParams.ByteSizeLong(), 0u);
  EXPECT_EQ(s.headDistance, 20000);
  EXPECT_EQ(s.carDistance, 170000);
  EXPECT_EQ(s.verticalPosition, 402000);
  // CREATED is also what an unset printstate reads as. Only the presence check on the next line
  // tells "no job yet" from a job that was really created, for which has_printstate() is true.
  EXPECT_EQ(s.printUpdate.printstate(), k5::printjob::CREATED);
  EXPECT_FALSE(s.printUpdate.has_printstate());
  EXPECT_FALSE(s.paused);
  EXPECT_FALSE(printer.jobRunning());
  EXPECT_TRUE(messagesEqual(s.settings, kv::sim::defaultSettings()));
  // The whole text is compared, so a changed default, a changed key or a different key order fails
  // here. Numeric keys stand for the fields, the channel values are quoted while plain settings
  // such as 80 are not, and zeros are written out instead of being dropped.
  EXPECT_EQ(
      writeSettingsJson(s.settings),
      R"({"1":{"1":"48","2":"48","3":"48","4":"48","5":"48"},"2":80,"5":{"1":"0","2":"0","3":"0","4":"0","5":"0"},)"
      R"("6":{"1":"0","2":"0","3":"0","4":"0","5":"0"},"7":148060,"8":{"1":"3","2":"3","3":"3","4":"3","5":"3"},)"
      R"("9":4000,"10":200,"14":40,"15":100,"19":{"1":"0","2":"0","3":"0","4":"0","5":"0"},"21":{"1":0,"2":0},)"
      R"("22":40,"24":{"1":0,"2":0}})");
  // Construction must neither notify nor schedule. SimConnect relies on this: its change hook
  // dereferences a pointer that is set only after the constructor has returned.
  EXPECT_EQ(recorder.changes, 0);
  EXPECT_EQ(clock.pending(), 0u);
}

// Compares the built-in files field by field with a literal table. Job tests depend on these
// numbers: the swath total of a job comes from the print width, so editing a width here also
// shifts the expected totals and run times there.
TEST_F(SimTest, DemoFiles) {
  struct Expected {
    const char* id;
    const char* name;
    std::uint64_t size, time, width, height;
    bool white;
    std::int64_t c, m, y, k;
  };
  const Expected files[] = {
      {"chameleon", "Chameleon.korvane", 1200000, 1706625255, 1000, 750, false, 564516129, 1048387097, 1290322581,
       1774193548},
      {"fox", "Fox.korvane", 1693548, 1706625666, 1000, 1000, false, 322580645, 2016129032, 2983870968, 1612903226},
      {"snail", "Snail.korvane", 1217803, 1706625666, 600, 600, true, 80645161, 322580645, 403225806, 322580645},
      {"rockeye", "Rockeye.korvane", 1450000, 1706625900, 800, 800, false, 403225806, 1209677419, 1532258065,
       967741935},
  };
  const auto& fs = state().filesystem;
  EXPECT_TRUE(fs.mounted());
  // Together with the lookups by id below, the exact count shows that there are no files beyond
  // the ones in the table.
  ASSERT_EQ(fs.files_size(), 4);
  for (const auto& e : files) {
    SCOPED_TRACE(e.id);
    // Must stop the test on a missing id, because at() on a protobuf map aborts the whole process
    // when the key is absent.
    ASSERT_TRUE(fs.files().contains(e.id));
    const auto& f = fs.files().at(e.id);
    EXPECT_EQ(f.fileid(), e.id);
    EXPECT_EQ(f.filename(), e.name);
    EXPECT_EQ(f.filesize(), e.size);
    EXPECT_EQ(f.creationtime(), e.time);
    // Creation and processing time are expected to be the same value, so the table has a single
    // time column.
    EXPECT_EQ(f.processingtime(), e.time);
    EXPECT_EQ(f.printwidth(), e.width);
    EXPECT_EQ(f.printheight(), e.height);
    EXPECT_EQ(f.iswhite(), e.white);
    EXPECT_TRUE(messagesEqual(f.inkestimate(), makeChannelMap(e.c, e.m, e.y, e.k, 0)));
    // The estimate for the fifth channel is zero but must still be present, so that a client can
    // tell "none needed" from "not known".
    EXPECT_TRUE(f.inkestimate().has_fifth());
    EXPECT_TRUE(messagesEqual(f.colormultiples(), makeChannelMap(100, 100, 100, 100, 100)));
    EXPECT_EQ(f.engineversion(), "demo");
    EXPECT_EQ(f.vdpi(), 720u);
    EXPECT_EQ(f.hdpi(), 600u);
    EXPECT_TRUE(f.iccprofileused());
    EXPECT_EQ(f.iccinputprofile(), "inputProfile");
    EXPECT_EQ(f.iccoutputprofile(), "outputProfile");
  }
  const auto info = kv::sim::demoDeviceInformation();
  EXPECT_EQ(info.printerid(), "demo");
  EXPECT_EQ(info.firmwareversion(), "demo");
  EXPECT_EQ(info.hardwareversion(), "demo");
  EXPECT_EQ(info.systemversion(), "demo");
  EXPECT_FALSE(info.has_waveformversion());
}

// Checks connect() step by step. It builds its own printer instead of using the fixture, because
// it needs a hook that copies the state at each notification; looking only at the end would hide
// the order of the steps.
TEST(SimConnect, RunsStepByStep) {
  ManualScheduler clock;
  // Filled in after construction, since the hooks have to be handed to the constructor before the
  // printer exists. It is still null while the constructor runs.
  const SimulatedPrinter* watched = nullptr;
  // Values are copied out at each change. Keeping references to state() would not do, as they
  // would all show the final state by the time the checks run.
  struct Seen {
    k5::OperationState opState;
    k5::OperationState deviceOpState;
    std::int64_t vertical;
    // Empty as long as the drive parameters hold no upper limit, which is how the check on the
    // third step shows that the position is reset before the limit is set.
    std::optional<std::int64_t> softUpper;
    bool autoDist;
  };
  std::vector<Seen> seen;
  SimulatedPrinter::Hooks hooks;
  hooks.changed = [&] {
    const auto& s = watched->state();
    seen.push_back({s.opState, s.deviceState.opstate(), s.verticalPosition,
                    kv::protocol::effectiveUpperVerticalLimit(s.driveParams), s.driveParams.autodistctrlsetting()});
  };
  EventList events;
  hooks.events = [&](const EventList& e) { events.insert(events.end(), e.begin(), e.end()); };
  SimulatedPrinter printer(clock, hooks);
  watched = &printer;
  // Moves the head away from its usual 402000 so that the reset during connect becomes visible.
  // The notification for this move is cleared from seen, but events is not cleared: the five
  // events counted at the end also show that a command's own events come back in its result and do
  // not go through the hook.
  printer.handle(makeDeviceMessage({.controlVHeight = makeSetVerticalHeightControl(900000)}));
  seen.clear();

  printer.connect();
  // Only the INIT step happens inside connect() itself. The remaining four wait in the scheduler,
  // so a caller sees INIT first and must let the clock run to get any further.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].opState, k5::INIT);
  EXPECT_EQ(seen[0].vertical, 900000);

  clock.runDue();
  // Four more notifications arrive, one per step: IDLE, the reset position, the soft upper limit,
  // then automatic distance control. Merging two steps into one change would break this count.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].opState, k5::IDLE);
  EXPECT_EQ(seen[1].deviceOpState, k5::IDLE);
  EXPECT_EQ(seen[1].vertical, 900000);
  EXPECT_EQ(seen[2].vertical, 402000);
  EXPECT_FALSE(seen[2].softUpper.has_value());
  EXPECT_EQ(seen[3].softUpper, 3950000);
  EXPECT_FALSE(seen[3].autoDist);
  EXPECT_TRUE(seen[4].autoDist);
  // Time has not moved, so the four queued steps carry no delay and are separated by order alone.
  EXPECT_EQ(clock.now(), Milliseconds(0));

  const auto& s = printer.state();
  EXPECT_EQ(s.deviceState.printheadmount(), k5::LONG_REAR);
  EXPECT_TRUE(s.deviceState.onrails());
  EXPECT_TRUE(messagesEqual(s.deviceState.inktemperature(), makeChannelMap(48, 48, 48, 48, 48)));
  // The limit set here equals the default highest position, 3950000. The presence check is what
  // proves that it was really written to the parameters and not just filled in as a default.
  ASSERT_TRUE(s.driveParams.has_verticalsoftupperlimit());
  EXPECT_EQ(nullableValue(s.driveParams.verticalsoftupperlimit()), 3950000);

  // What a printer would send about each step.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].devicestate().opstate(), k5::INIT);
  EXPECT_EQ(events[1].devicestate().opstate(), k5::IDLE);
  EXPECT_EQ(events[2].driveposition().verticalposition(), 402000);
  EXPECT_TRUE(events[3].has_driveparams());
  EXPECT_TRUE(events[4].driveparams().autodistctrlsetting());
}

// Steps to 999 ms and then one more, which pins the delay to exactly one second. The INIT change
// is notified at once; the event for the later IDLE change can only reach clients through the
// hook, because the command has long returned.
TEST_F(SimTest, InitializationTakesOneSecond) {
  const auto result = send({.initializeDevice = makeInitializeDevice(true, 1700000000)});
  EXPECT_EQ(result.outcome, Outcome::Applied);
  EXPECT_EQ(state().opState, k5::INIT);
  EXPECT_EQ(recorder.changes, 1);
  clock.advance(Milliseconds(999));
  EXPECT_EQ(state().opState, k5::INIT);
  clock.advance(Milliseconds(1));
  EXPECT_EQ(state().opState, k5::IDLE);
  EXPECT_EQ(state().deviceState.opstate(), k5::IDLE);
  EXPECT_EQ(state().deviceState.printheadmount(), k5::LONG_REAR);
  EXPECT_TRUE(state().deviceState.onrails());
  EXPECT_EQ(recorder.changes, 2);
  ASSERT_EQ(recorder.laterEvents.size(), 1u);
  EXPECT_EQ(recorder.laterEvents[0].devicestate().opstate(), k5::IDLE);

  // The earlier run left onrails true, so false here shows that each initialization takes the flag
  // from its own message and does not keep the old one.
  send({.initializeDevice = makeInitializeDevice(false, 0)});
  seconds(1);
  EXPECT_FALSE(state().deviceState.onrails());
}

// One command from a given position and limits, and where the head ends.
struct MoveCase {
  const char* name;
  // An empty limit leaves the parameter field unset, so the default bound applies to that side.
  // Soft and hard limits are given separately because both may be set at once, and the tighter one
  // then wins.
  std::optional<std::int64_t> softLower, softUpper, hardLower, hardUpper;
  std::int64_t startVertical, startHead;
  k5::DeviceMessage command;
  std::int64_t vertical, head;
};

// Joins the fixture, with its virtual clock and recorder, to a table row. Each row gets a fresh
// printer, so rows cannot influence one another.
class MoveTable : public SimTest, public ::testing::WithParamInterface<MoveCase> {};

// Puts the printer into the row's state, sends one command and checks both positions, so a
// vertical move that disturbs the head distance, or the reverse, is caught as well.
TEST_P(MoveTable, EndsWhereExpected) {
  const MoveCase& c = GetParam();
  // A copy, not a reference: the row's values are applied to it and then handed over in one go
  // with setState().
  PrinterState start = state();
  auto& params = start.driveParams;
  if (c.softLower) *params.mutable_verticalsoftlowerlimit() = makeNullableInt(c.softLower);
  if (c.softUpper) *params.mutable_verticalsoftupperlimit() = makeNullableInt(c.softUpper);
  if (c.hardLower) *params.mutable_verticalhardlowerlimit() = makeNullableInt(c.hardLower);
  if (c.hardUpper) *params.mutable_verticalhardupperlimit() = makeNullableInt(c.hardUpper);
  start.verticalPosition = c.startVertical;
  start.headDistance = c.startHead;
  printer.setState(start);

  const auto result = printer.handle(c.command);
  EXPECT_EQ(result.outcome, Outcome::Applied);
  EXPECT_EQ(state().verticalPosition, c.vertical);
  EXPECT_EQ(state().headDistance, c.head);
  // Exactly one change is expected, for the command. It follows that setState() itself does not
  // notify.
  EXPECT_EQ(recorder.changes, 1);
  // One event carries the full drive position. The car distance is part of it although none of
  // these commands moves the car, so it must keep its initial 170000.
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].driveposition().verticalposition(), c.vertical);
  EXPECT_EQ(result.events[0].driveposition().headdistance(), c.head);
  EXPECT_EQ(result.events[0].driveposition().cardistance(), 170000);
}

// Marks "no limit given" and keeps the table rows short.
const auto N = std::nullopt;
// A relative step in units of 50000: 0.5 from 402000 gives 427000. The product is cut towards
// zero, so -0.00001 (half a position unit) does not move the head. The sum is then clamped;
// without other limits the bounds are 220000 and 3950000, so -1 from 230000 would reach 180000 and
// ends at 220000.
k5::DeviceMessage vertical(double v) { return makeDeviceMessage({.controlVertical = makeSetVerticalControl(v)}); }
// An absolute target, whatever the current position. Its default lower bound is 402000, not the
// 220000 of the stepwise move: a target of 100000 without limits ends at 402000, and only a soft
// lower limit of 100000 lets the head go that far down.
k5::DeviceMessage height(std::int64_t p) {
  return makeDeviceMessage({.controlVHeight = makeSetVerticalHeightControl(p)});
}
// A relative change of the head distance in units of 2000, clamped to 0..100000. So -0.25 takes
// 20000 to 19500, and 1.0 from 99000 would give 101000 and ends at 100000.
k5::DeviceMessage distance(double v) { return makeDeviceMessage({.controlDistance = makeSetDistanceControl(v)}); }
// Adds the raw value to the head distance without the 0..100000 clamp: 99000 plus 5000 gives
// 104000. Only the 64-bit range bounds it.
k5::DeviceMessage wallStep(std::int64_t v) {
  k5::control::SetWallDistanceStep step;
  step.set_value(v);
  return makeDeviceMessage({.controlWallDistanceStep = step});
}
// Adds the raw value on the chosen axis, Y for the vertical position and Z for the head distance.
// Neither default nor soft limits apply, so -400000 from 402000 ends at 2000, and Z may even
// become negative.
k5::DeviceMessage relative(k5::control::DriveAxis axis, std::int32_t v) {
  k5::control::SetRelativeControl r;
  r.set_axis(axis);
  r.set_value(v);
  return makeDeviceMessage({.relativeControl = r});
}
// Sets the head distance directly to the given value, with no step and no scaling.
k5::DeviceMessage distctrlDist(std::int64_t v) {
  return makeDeviceMessage({.controlDistctrlDist = makeSetAutomaticDistanceControlDistance(v)});
}

// A limit that is set replaces the default and does not merely narrow it: with a soft lower limit
// of 100000 the head may go below 220000. When soft and hard limits are both set, the larger lower
// and the smaller upper one win, so 2000000 soft with 1000000 hard stops at 1000000. The huge
// inputs check that the conversion to integers saturates before the clamp, since a wrapped value
// would end at the wrong bound.
INSTANTIATE_TEST_SUITE_P(
    Commands, MoveTable,
    ::testing::Values(
        MoveCase{"VerticalHalfStep", N, N, N, N, 402000, 20000, vertical(0.5), 427000, 20000},
        MoveCase{"VerticalFractionCutOff", N, N, N, N, 402000, 20000, vertical(-0.00001), 402000, 20000},
        MoveCase{"VerticalDownToDefaultLowest", N, N, N, N, 230000, 20000, vertical(-1), 220000, 20000},
        MoveCase{"VerticalUpToDefaultHighest", N, N, N, N, 3940000, 20000, vertical(1), 3950000, 20000},
        MoveCase{"VerticalHugeSaturates", N, N, N, N, 402000, 20000, vertical(1e300), 3950000, 20000},
        MoveCase{"VerticalHugeDownSaturates", N, N, N, N, 402000, 20000, vertical(-1e300), 220000, 20000},
        MoveCase{"VerticalSoftLower", 300000, N, N, N, 310000, 20000, vertical(-1), 300000, 20000},
        MoveCase{"VerticalSoftLowerBelowDefault", 100000, N, N, N, 150000, 20000, vertical(-2), 100000, 20000},
        MoveCase{"VerticalSmallerUpperWins", N, 2000000, N, 1000000, 990000, 20000, vertical(1), 1000000, 20000},
        MoveCase{"VerticalLargerLowerWins", 300000, N, 250000, N, 310000, 20000, vertical(-1), 300000, 20000},
        MoveCase{"HeightNoLimits", N, N, N, N, 900000, 20000, height(100000), 402000, 20000},
        MoveCase{"HeightSoftLower", 100000, N, N, N, 900000, 20000, height(100000), 100000, 20000},
        MoveCase{"HeightAboveHighest", N, N, N, N, 900000, 20000, height(5000000), 3950000, 20000},
        MoveCase{"HeightWithinSoftUpper", N, 3000000, N, N, 900000, 20000, height(2500000), 2500000, 20000},
        MoveCase{"HeightSoftUpper", N, 3000000, N, N, 900000, 20000, height(3500000), 3000000, 20000},
        MoveCase{"DistanceToHighest", N, N, N, N, 402000, 99000, distance(1.0), 402000, 100000},
        MoveCase{"DistanceStep", N, N, N, N, 402000, 20000, distance(-0.25), 402000, 19500},
        MoveCase{"DistanceToZero", N, N, N, N, 402000, 1000, distance(-1.0), 402000, 0},
        MoveCase{"DistanceHuge", N, N, N, N, 402000, 1000, distance(-1e308), 402000, 0},
        MoveCase{"WallStepNotClamped", N, N, N, N, 402000, 99000, wallStep(5000), 402000, 104000},
        MoveCase{"WallStepSaturates", N, N, N, N, 402000, 99000, wallStep(kMax64), 402000, kMax64},
        MoveCase{"RelativeY", N, N, N, N, 402000, 20000, relative(k5::control::Y, 1000), 403000, 20000},
        MoveCase{"RelativeYNotClamped", N, 3000000, N, N, 402000, 20000, relative(k5::control::Y, -400000), 2000,
                 20000},
        MoveCase{"RelativeZ", N, N, N, N, 402000, 20000, relative(k5::control::Z, -30000), 402000, -10000},
        MoveCase{"RelativeYSaturates", N, N, N, N, kMax64 - 5, 20000, relative(k5::control::Y, 100), kMax64, 20000},
        MoveCase{"AutoDistance", N, N, N, N, 402000, 20000, distctrlDist(12345), 402000, 12345}),
    [](const auto& info) { return std::string(info.param.name); });

// X and R moves count as applied although the simulation keeps no position for them. They yield no
// event, yet each still triggers one change notification, hence two for the two axes.
TEST_F(SimTest, RelativeMoveOfOtherAxesNotifiesOnly) {
  for (const auto axis : {k5::control::X, k5::control::R}) {
    const auto result = printer.handle(relative(axis, 5000));
    EXPECT_EQ(result.outcome, Outcome::Applied);
    EXPECT_TRUE(result.events.empty());
  }
  EXPECT_EQ(state().verticalPosition, 402000);
  EXPECT_EQ(state().headDistance, 20000);
  EXPECT_EQ(recorder.changes, 2);
}

// A limit has three forms: field absent, field present but empty, and field with a number. The
// first two both mean "no limit", so code that reads a limit must go through nullableValue() and
// not rely on the presence of the field.
TEST_F(SimTest, SoftLimitsSetAndClear) {
  send({.controlVmin = makeSetVerticalMin(makeNullableInt(250000))});
  send({.controlVmax = makeSetVerticalMax(makeNullableInt(2500000))});
  EXPECT_EQ(nullableValue(state().driveParams.verticalsoftlowerlimit()), 250000);
  EXPECT_EQ(nullableValue(state().driveParams.verticalsoftupperlimit()), 2500000);
  EXPECT_EQ(recorder.changes, 2);

  // Without a value, and with the null case: no number, but the field is present and empty.
  send({.controlVmin = makeSetVerticalMin()});
  // The explicit null is a case of its own in the message and would take up bytes if it were
  // copied as it is. The size check below therefore shows that it is stored in the same empty form
  // as a missing value.
  k5::globals::NullableInt null;
  null.set_null(k5::globals::NULL_VALUE);
  const auto result = send({.controlVmax = makeSetVerticalMax(null)});
  EXPECT_TRUE(state().driveParams.has_verticalsoftlowerlimit());
  EXPECT_FALSE(nullableValue(state().driveParams.verticalsoftlowerlimit()).has_value());
  EXPECT_FALSE(nullableValue(state().driveParams.verticalsoftupperlimit()).has_value());
  EXPECT_EQ(state().driveParams.verticalsoftupperlimit().ByteSizeLong(), 0u);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_TRUE(result.events[0].has_driveparams());

  send({.controlDistctrl = makeSetAutomaticDistanceControl(true)});
  EXPECT_TRUE(state().driveParams.autodistctrlsetting());
  // Sent while the setting is on, so that the false afterwards can only come from this message:
  // leaving out the value switches automatic distance control off.
  send({.controlDistctrl = makeSetAutomaticDistanceControl()});
  EXPECT_FALSE(state().driveParams.autodistctrlsetting());
}

// Commands the simulation cannot take: nothing changes, nobody is notified, a warning is logged.
struct RefusedCase {
  const char* name;
  // These limits are set by real commands before the refused one, not by setState(). Setting
  // crossed limits is thus accepted; it is the later move that gets refused.
  std::optional<std::int64_t> softLower, softUpper;
  k5::DeviceMessage command;
};

// Each row runs on a fresh printer without a job, which is what the job commands in the table need
// in order to be refused.
class RefusedTable : public SimTest, public ::testing::WithParamInterface<RefusedCase> {};

// Takes a snapshot, sends the command and compares. The handler has to check everything before it
// changes anything, because a partial change would show up in the encoded messages or in the
// counters.
TEST_P(RefusedTable, ChangesNothing) {
  const RefusedCase& c = GetParam();
  if (c.softLower) send({.controlVmin = makeSetVerticalMin(makeNullableInt(c.softLower))});
  if (c.softUpper) send({.controlVmax = makeSetVerticalMax(makeNullableInt(c.softUpper))});
  // Read after the limit commands above, which notify on their own. Comparing with zero would fail
  // for the rows that set limits.
  const int changes = recorder.changes;
  const int saves = recorder.saves;
  // Encoded bytes also reveal a field that was merely made present with its default value, which a
  // comparison of single values would miss.
  const std::string before = encode(state().settings) + encode(state().printUpdate) + encode(state().driveParams);
  const auto vertical = state().verticalPosition;
  const auto head = state().headDistance;

  const auto result = printer.handle(c.command);
  EXPECT_EQ(result.outcome, Outcome::Refused);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(result.events.empty());
  // The logged warning must be the same text as the returned error, so the sender and the log give
  // one and the same reason.
  EXPECT_TRUE(recorder.logged(SimLogLevel::Warning, result.error)) << result.error;
  EXPECT_EQ(recorder.changes, changes);
  EXPECT_EQ(recorder.saves, saves);
  EXPECT_EQ(state().verticalPosition, vertical);
  EXPECT_EQ(state().headDistance, head);
  EXPECT_EQ(encode(state().settings) + encode(state().printUpdate) + encode(state().driveParams), before);
  EXPECT_FALSE(printer.jobRunning());
}

k5::DeviceMessage setting(const DeviceMessageArgs& args) { return makeDeviceMessage(args); }
// Takes a plain number for the channel so that a value outside the named channels, such as 7, can
// be sent. A message from the network can hold such a number too, so the handler has to check it
// before choosing a field.
k5::DeviceMessage inkTemperature(int channel, std::uint32_t value) {
  k5::settings::SetInkTemperature set;
  set.set_channel(static_cast<k5::globals::InkChannel>(channel));
  set.set_value(value);
  return setting({.settingsInkTemperature = set});
}
// Both the channel and the direction may be out of range here. The table tests each on its own,
// with channel -1 and with direction 2, so that one check cannot hide the absence of the other.
k5::DeviceMessage verticalOffset(int channel, int direction, std::int32_t value) {
  k5::settings::SetVOffset set;
  set.set_channel(static_cast<k5::globals::InkChannel>(channel));
  set.set_direction(static_cast<k5::settings::Direction>(direction));
  set.set_value(value);
  return setting({.settingsVerticalOffset = set});
}
// Takes a float like the field itself, so the NaN and infinity of the table reach the message
// without a conversion.
k5::DeviceMessage xAdjustment(float value) {
  k5::settings::SetXAdjustment set;
  set.set_value(value);
  return setting({.settingsXadjustment = set});
}

// Limits also count as crossed when a single one passes the default on the other side: a lower
// limit of 4000000 lies above the highest 3950000. The height command uses its own default lower
// bound of 402000, so an upper limit of 300000 leaves it no valid position, although stepwise
// moves would still have the range from 220000 to 300000.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedTable,
    ::testing::Values(RefusedCase{"VerticalNaN", N, N, vertical(kNaN)},
                      RefusedCase{"VerticalInfinity", N, N, vertical(kInf)},
                      RefusedCase{"VerticalMinusInfinity", N, N, vertical(-kInf)},
                      RefusedCase{"DistanceNaN", N, N, distance(kNaN)},
                      RefusedCase{"DistanceInfinity", N, N, distance(-kInf)},
                      RefusedCase{"VerticalCrossedLimits", 3000000, 2000000, vertical(0.5)},
                      RefusedCase{"HeightCrossedLimits", 3000000, 2000000, height(2500000)},
                      RefusedCase{"LowerAboveDefaultHighest", 4000000, N, vertical(-1)},
                      RefusedCase{"HeightUpperBelowDefaultLowest", N, 300000, height(350000)},
                      RefusedCase{"UnknownFile", N, N, createJob("nope", 1, 0)},
                      RefusedCase{"StartWithoutJob", N, N, jobCommand(k5::printjob::START)},
                      RefusedCase{"StartSimulationWithoutJob", N, N, jobCommand(k5::printjob::START_SIMULATION)},
                      RefusedCase{"PauseWithoutJob", N, N, jobCommand(k5::printjob::PAUSE)},
                      RefusedCase{"ResumeWithoutJob", N, N, jobCommand(k5::printjob::RESUME)},
                      RefusedCase{"InkTemperatureUnknownChannel", N, N, inkTemperature(7, 50)},
                      RefusedCase{"VerticalOffsetUnknownChannel", N, N, verticalOffset(-1, 0, 5)},
                      RefusedCase{"VerticalOffsetUnknownDirection", N, N, verticalOffset(1, 2, 5)},
                      RefusedCase{"XAdjustmentNaN", N, N, xAdjustment(std::numeric_limits<float>::quiet_NaN())},
                      RefusedCase{"XAdjustmentInfinity", N, N, xAdjustment(std::numeric_limits<float>::infinity())}),
    [](const auto& info) { return std::string(info.param.name); });

// Ignored differs from the other outcomes without effect: Refused logs a warning and Unknown logs
// an info line, while these messages leave no trace. A keepalive that logged or notified would do
// so each time it arrived.
TEST_F(SimTest, SteeringAndKeepaliveDoNothing) {
  for (const auto& command : {makeDeviceMessage({.controlSteering = makeSetSteeringControl(0.7)}),
                              makeDeviceMessage({.keepalive = k5::Keepalive()})}) {
    const auto result = printer.handle(command);
    EXPECT_EQ(result.outcome, Outcome::Ignored);
    EXPECT_TRUE(result.events.empty());
  }
  EXPECT_EQ(recorder.changes, 0);
  EXPECT_TRUE(recorder.logs.empty());
}

// Uploaded files are kept in a list apart from the mounted ones. Delete only works on the uploads,
// so "fox" is refused and the four mounted files stay.
TEST_F(SimTest, DeleteRemovesAnUploadedFileOnlyAndReportsTheFileSystem) {
  k5::filesystem::FileInfo upload;
  upload.set_fileid("wall");
  upload.set_filename("wall.korvane");
  printer.addUploadedFiles({upload}, false);
  // Taken after the upload, so that the comparison below counts the successful delete alone and
  // not the change made by adding the file.
  const int changes = recorder.changes;
  auto result = printer.handle(makeDeviceMessage({.deleteFile = makeDeleteFile("fox")}));
  EXPECT_EQ(result.outcome, Outcome::Refused) << "the mounted storage is read-only";
  EXPECT_EQ(state().filesystem.files_size(), 4);
  result = printer.handle(makeDeviceMessage({.deleteFile = makeDeleteFile("wall")}));
  EXPECT_EQ(result.outcome, Outcome::Applied);
  EXPECT_EQ(state().filesystem.uploadfiles_size(), 0);
  EXPECT_EQ(recorder.changes, changes + 1);
  // Deleting is not idempotent: the second request for the same id finds nothing and is refused
  // instead of being reported as applied.
  EXPECT_EQ(printer.handle(makeDeviceMessage({.deleteFile = makeDeleteFile("wall")})).outcome, Outcome::Refused)
      << "deleted already";
}

// Covers messages that the protocol can build but the simulation does not handle, and a message
// with no command in it at all. They must come out as Unknown with their text in the log, not as
// an error.
TEST_F(SimTest, UnknownMessagesAreLoggedOnly) {
  const k5::DeviceMessage commands[] = {
      makeDeviceMessage({.driveHome = makeDriveHome(k5::control::Y)}),
      makeDeviceMessage({.subscribe = k5::LOGS}),
      makeDeviceMessage({.cleanHeads = makeCleanHeads(k5::globals::KEY)}),
      k5::DeviceMessage(),
  };
  for (const auto& command : commands) {
    const auto result = printer.handle(command);
    EXPECT_EQ(result.outcome, Outcome::Unknown);
    EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Unknown message " + messageText(command)));
  }
  EXPECT_EQ(recorder.changes, 0);
  EXPECT_EQ(state().filesystem.files_size(), 4);
}

// A beep is how the demo gets a pending update to offer. It only announces the version; the update
// itself does not run until an installUpdate message arrives.
TEST_F(SimTest, BeepAnnouncesDemoUpdate) {
  const auto result = send({.beep = beepMessage()});
  ASSERT_TRUE(state().pendingUpdate.has_value());
  EXPECT_EQ(state().pendingUpdate->version(), "1.0.0");
  EXPECT_EQ(recorder.changes, 1);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].updatedetected().version(), "1.0.0");
}

// Multiplies the first two arguments, divides by the third, drops the fraction and caps the result
// at 4294967295, the largest 32-bit count.
TEST(SwathTotal, ExactAndInRange) {
  using kv::sim::swathTotal;
  EXPECT_EQ(swathTotal(1000, 2, 34), 58u);  // 58.8
  EXPECT_EQ(swathTotal(1000, 1, 34), 29u);
  // Shows that the product is formed before the division: 1000 * 17 / 34 is 500, while dividing
  // first would give 29 * 17 = 493.
  EXPECT_EQ(swathTotal(1000, 17, 34), 500u);
  EXPECT_EQ(swathTotal(600, 1, 34), 17u);
  EXPECT_EQ(swathTotal(33, 1, 34), 0u);
  EXPECT_EQ(swathTotal(1000, 0, 34), 0u);
  // The exact result would be about 126 billion, so the cap applies. Cutting it down to 32 bits
  // instead would give an arbitrary small total and end a job early.
  EXPECT_EQ(swathTotal(1000, 4294967295u, 34), 4294967295u);
  // Here even the product exceeds 64 bits. Plain unsigned multiplication would wrap silently
  // before the cap could take effect.
  EXPECT_EQ(swathTotal(std::numeric_limits<std::uint64_t>::max(), 4294967295u, 34), 4294967295u);
  // The largest total that fits without being capped, as the division gives exactly 4294967295.
  EXPECT_EQ(swathTotal(34ull * 4294967295ull, 1, 34), 4294967295u);
}

// Arithmetic behind the position and swath tests, checked at the edges of the number ranges.
// Signed overflow and the conversion of an out-of-range double are undefined in C++, so each has
// to be prevented before it happens and cannot be detected afterwards.
TEST(SafeMath, ConversionsSaturate) {
  using namespace kv::sim;
  // Truncation goes towards zero on both sides, so 2.9 gives 2 and -2.9 gives -2, not -3. Equal
  // steps up and down therefore cancel out.
  EXPECT_EQ(truncateToInt64(2.9), 2);
  EXPECT_EQ(truncateToInt64(-2.9), -2);
  // The 64-bit maximum is about 9.22e18, so 9.3e18 lies just beyond it and must saturate.
  EXPECT_EQ(truncateToInt64(9.3e18), kMax64);
  EXPECT_EQ(truncateToInt64(-9.3e18), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturatingAdd(kMax64, 1), kMax64);
  EXPECT_EQ(saturatingAdd(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(clampToRange(5, 1, 3), 3);
  EXPECT_EQ(clampToRange(5, 3, 3), 3);
  // A lower bound above the upper one gives no value at all, so the caller has to handle the case.
  // Equal bounds, as in the line before, are still a valid range of one value.
  EXPECT_FALSE(clampToRange(5, 4, 3).has_value());
  // The counters are unsigned: without these stops, one step below 0 would give 4294967295 and one
  // step above the maximum would give 0.
  EXPECT_EQ(saturatingDecrement(0u), 0u);
  EXPECT_EQ(saturatingIncrement(4294967295u), 4294967295u);
}

// Follows a job from creation to its end, one swath per second. The total comes from the print
// width of 1000: 1000 * 2 / 34 gives 58, whereas the height of 750 would give 44. The job advances
// from the moment it is created, without a START, and leaves the operating state alone until it
// ends.
TEST_F(SimTest, ChameleonJobRunsToItsEnd) {
  const auto result = printer.handle(createJob("chameleon", 2, 0));
  EXPECT_EQ(result.outcome, Outcome::Applied);
  const auto& update = state().printUpdate;
  EXPECT_EQ(update.printstate(), k5::printjob::CREATED);
  EXPECT_TRUE(update.has_printstate());
  EXPECT_EQ(update.fileid(), "chameleon");
  EXPECT_FALSE(update.simulation());
  EXPECT_TRUE(update.has_simulation());
  EXPECT_EQ(update.startedas().passcount(), 2u);
  EXPECT_EQ(update.printprogress().currentswath(), 0u);
  EXPECT_EQ(update.printprogress().totalswaths(), 58u);
  // One swath takes one second, so the remaining time equals the swaths left and the three
  // progress numbers stay in step: after 1 second they read 1 done, 57 left, 1 elapsed.
  EXPECT_EQ(update.printprogress().timeremaining(), 58u);
  EXPECT_EQ(update.printprogress().timeelapsed(), 0u);
  EXPECT_EQ(state().opState, k5::UNINITIALIZED);
  EXPECT_EQ(recorder.printStarts, 1);
  EXPECT_EQ(recorder.changes, 1);
  ASSERT_EQ(result.events.size(), 1u);
  EXPECT_EQ(result.events[0].printupdate().printprogress().totalswaths(), 58u);

  seconds(1);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 1u);
  EXPECT_EQ(state().printUpdate.printprogress().timeremaining(), 57u);
  EXPECT_EQ(state().printUpdate.printprogress().timeelapsed(), 1u);
  seconds(57);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 58u);
  EXPECT_EQ(state().printUpdate.printprogress().timeremaining(), 0u);
  EXPECT_EQ(state().printUpdate.printprogress().timeelapsed(), 58u);
  // At 58 of 58 the job is still there, with its state unchanged. The end is found by the next
  // tick, so a job lasts one second longer than its number of swaths.
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::CREATED);
  EXPECT_FALSE(recorder.logged(SimLogLevel::Info, "Printjob finished"));
  EXPECT_EQ(recorder.changes, 1 + 58);

  seconds(1);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::NONE);
  EXPECT_EQ(state().opState, k5::IDLE);
  EXPECT_EQ(state().deviceState.opstate(), k5::IDLE);
  EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Printjob finished"));
  EXPECT_FALSE(printer.jobRunning());
  // One change for the creation, one for each of the 58 swaths and one for the end. The final tick
  // changes two states but notifies only once.
  EXPECT_EQ(recorder.changes, 1 + 58 + 1);
  // Each swath sends one event and the end sends two. The event for the creation is not among
  // them, because it was returned with the command's result.
  EXPECT_EQ(recorder.laterEvents.size(), 58u + 2u);
  const auto& events = recorder.laterEvents;
  // The device state goes out before the job update, so a client that learns of the job's end
  // already knows that the printer is idle.
  EXPECT_EQ(events[events.size() - 2].devicestate().opstate(), k5::IDLE);
  EXPECT_EQ(events.back().printupdate().printstate(), k5::printjob::NONE);

  // After the end nothing is left in the scheduler. A tick that kept rescheduling itself would
  // show up in both checks.
  seconds(10);
  EXPECT_EQ(recorder.changes, 60);
  EXPECT_EQ(clock.pending(), 0u);
}

// Starting immediately goes straight to PRINTING and also moves both copies of the operating
// state, which is why two events come back instead of the single one for a job that is merely
// created.
TEST_F(SimTest, JobStartedImmediatelyIsPrinting) {
  k5::printjob::CreatePrintjob job = makeCreatePrintjob(
      {.fileId = "snail", .passCount = 1, .startAtSwath = 20, .startImmediately = true, .simulation = true});
  const auto result = send({.printjobCreate = job});
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::PRINTING);
  EXPECT_EQ(state().opState, k5::PRINTING);
  EXPECT_EQ(state().deviceState.opstate(), k5::PRINTING);
  EXPECT_TRUE(state().printUpdate.simulation());
  EXPECT_TRUE(messagesEqual(state().printUpdate.startedas(), job));
  // The start lies beyond the last of 17 swaths: nothing remains, and the first tick ends it.
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 20u);
  EXPECT_EQ(state().printUpdate.printprogress().totalswaths(), 17u);
  // Must stop at zero: 17 minus 20 in unsigned arithmetic would give 4294967293 seconds.
  EXPECT_EQ(state().printUpdate.printprogress().timeremaining(), 0u);
  EXPECT_EQ(result.events.size(), 2u);
  seconds(1);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::NONE);
  EXPECT_EQ(state().opState, k5::IDLE);
}

// Pauses a running job for longer than a few ticks and checks that it goes on from the same swath.
TEST_F(SimTest, PauseHoldsAndResumeContinues) {
  printer.handle(createJob("chameleon", 2, 0));
  seconds(10);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 10u);

  const auto paused = printer.handle(jobCommand(k5::printjob::PAUSE));
  EXPECT_EQ(paused.outcome, Outcome::Applied);
  EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Pausing printjob"));
  EXPECT_TRUE(state().paused);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::PAUSED);
  // Counted after the pause itself. Neither the progress nor the number of changes may move for 30
  // seconds, so a paused job must not send unchanged updates either.
  const int changes = recorder.changes;
  seconds(30);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 10u);
  EXPECT_EQ(recorder.changes, changes);

  printer.handle(jobCommand(k5::printjob::RESUME));
  EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Resuming printjob"));
  EXPECT_FALSE(state().paused);
  // Resume leads to PRINTING although the job was in the CREATED state before the pause; the
  // earlier state is not restored.
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::PRINTING);
  seconds(3);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 13u);
  // The elapsed time is 10 + 3 = 13 seconds. The 30 seconds of the pause are not counted.
  EXPECT_EQ(state().printUpdate.printprogress().timeelapsed(), 13u);

  // Resuming a job that is not paused is refused.
  EXPECT_EQ(printer.handle(jobCommand(k5::printjob::RESUME)).outcome, Outcome::Refused);
}

// A stopped job ends in DONE, while one that runs out ends in NONE, so the two can be told apart.
// The stop is sent to a paused job to check that the paused flag is cleared too; left set, it
// would carry over to the next job.
TEST_F(SimTest, StopEndsAtDone) {
  printer.handle(createJob("fox", 1, 0));
  seconds(5);
  printer.handle(jobCommand(k5::printjob::PAUSE));
  const auto result = printer.handle(jobCommand(k5::printjob::STOP));
  EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Stopping printjob"));
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::DONE);
  EXPECT_EQ(state().opState, k5::IDLE);
  EXPECT_EQ(state().deviceState.opstate(), k5::IDLE);
  EXPECT_FALSE(state().paused);
  EXPECT_FALSE(printer.jobRunning());
  EXPECT_EQ(result.events.size(), 2u);
  // Long enough for the rest of the job, 29 swaths in all. The swath stays at 5 and the finish
  // message never appears, which shows that the timer was stopped.
  seconds(100);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::DONE);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 5u);
  EXPECT_FALSE(recorder.logged(SimLogLevel::Info, "Printjob finished"));
}

// START replaces the running job's request with a fixed one for a file named "demo" and counts
// from zero again. The total of 58 is kept from the created job: eight passes at width 1000 would
// give 235. The new request names swath 13 as its start, yet the progress begins at 0.
TEST_F(SimTest, StartRestartsTheCreatedJobOnce) {
  printer.handle(createJob("chameleon", 2, 5));
  seconds(3);
  const auto started = printer.handle(jobCommand(k5::printjob::START));
  EXPECT_EQ(started.outcome, Outcome::Applied);
  EXPECT_TRUE(recorder.logged(SimLogLevel::Info, "Starting printjob"));
  const auto& update = state().printUpdate;
  EXPECT_EQ(update.printstate(), k5::printjob::PRINTING);
  EXPECT_EQ(update.fileid(), "demo");
  EXPECT_EQ(update.printprogress().currentswath(), 0u);
  EXPECT_EQ(update.printprogress().totalswaths(), 58u);
  EXPECT_EQ(update.printprogress().timeremaining(), 58u);
  EXPECT_EQ(update.printprogress().timeelapsed(), 0u);
  EXPECT_TRUE(messagesEqual(
      update.startedas(),
      makeCreatePrintjob({.fileId = "demo", .passCount = 8, .biDir = true, .startAtSwath = 13, .driveToLaser = true})));
  EXPECT_EQ(state().opState, k5::PRINTING);
  // The print start hook runs once for the creation and once more for START.
  EXPECT_EQ(recorder.printStarts, 2);

  // The timer starts again from the start: one second to the first swath.
  clock.advance(Milliseconds(999));
  // The old timer would be due at the same moment as the new one, one second after START. Reaching
  // swath 1 and not 2 below shows that the old timer was cancelled and only one is running.
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 0u);
  clock.advance(Milliseconds(1));
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 1u);

  // A second start finds no file "demo": refused, the job runs on untouched.
  const std::string before = encode(state().printUpdate);
  // The refusal follows from the first START, which left the file id "demo" in the job; the file
  // system has no such file. The lookup must come before the timer is touched, or the running job
  // would stall.
  const auto again = printer.handle(jobCommand(k5::printjob::START_SIMULATION));
  EXPECT_EQ(again.outcome, Outcome::Refused);
  EXPECT_EQ(encode(state().printUpdate), before);
  EXPECT_EQ(recorder.printStarts, 2);
  seconds(1);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 2u);
}

// The number 9 belongs to no job command and stands for one that a newer client might send. It is
// ignored even though a job exists, whereas a known command that does not fit the job's state is
// refused.
TEST_F(SimTest, UnknownJobCommandChangesNothing) {
  printer.handle(createJob("fox", 1, 0));
  const int changes = recorder.changes;
  const auto result = send({.printjobChange = makeChangePrintjob(static_cast<k5::printjob::PrintjobCommand>(9))});
  EXPECT_EQ(result.outcome, Outcome::Ignored);
  EXPECT_EQ(recorder.changes, changes);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::CREATED);
}

// The total is capped at the 32-bit maximum and the start is placed on the same value. The tick
// must compare before it increments, or the swath would wrap to 0 and the job would start all over
// again.
TEST_F(SimTest, HugePassCountKeepsSwathsInRange) {
  printer.handle(createJob("fox", 4294967295LL, 4294967295LL));
  EXPECT_EQ(state().printUpdate.printprogress().totalswaths(), 4294967295u);
  EXPECT_EQ(state().printUpdate.printprogress().currentswath(), 4294967295u);
  EXPECT_EQ(state().printUpdate.printprogress().timeremaining(), 0u);
  seconds(1);
  EXPECT_EQ(state().printUpdate.printstate(), k5::printjob::NONE);
}

// An update shows its first progress at once, then takes one step per second for 33 seconds and
// ends with the following tick. The operating state stays UPDATING until then, also after the last
// step.
TEST_F(SimTest, UpdateRunsItsSteps) {
  const auto result = send({.installUpdate = k5::update::InstallUpdate()});
  ASSERT_TRUE(state().updateProgress.has_value());
  EXPECT_EQ(state().updateProgress->type(), 1);
  EXPECT_EQ(state().updateProgress->message(), "Updating");
  EXPECT_EQ(state().updateProgress->progress(), 0);
  EXPECT_EQ(state().updateProgress->totalprogress(), 33);
  EXPECT_EQ(state().opState, k5::UPDATING);
  EXPECT_EQ(state().deviceState.opstate(), k5::UPDATING);
  EXPECT_EQ(recorder.changes, 1);
  EXPECT_EQ(result.events.size(), 2u);

  // A second update while one runs is refused.
  EXPECT_EQ(send({.installUpdate = k5::update::InstallUpdate()}).outcome, Outcome::Refused);

  std::vector<std::int32_t> progress;
  // The progress is read after each second, because each step overwrites the one before. The
  // optional is checked inside the loop, as an update that ended early would otherwise be
  // dereferenced while empty.
  for (int i = 0; i < 33; ++i) {
    seconds(1);
    ASSERT_TRUE(state().updateProgress.has_value());
    progress.push_back(state().updateProgress->progress());
    EXPECT_EQ(state().updateProgress->totalprogress(), 33);
  }
  // Progress values come from the step table and are not a count from 1 to 33: the console shows 0
  // first and 251 last. They can therefore exceed totalprogress, which stays at 33, the number of
  // steps.
  EXPECT_EQ(progress, std::vector<std::int32_t>(kv::sim::kUpdateSteps.begin(), kv::sim::kUpdateSteps.end()));
  EXPECT_EQ(recorder.console.size(), 33u);
  EXPECT_EQ(recorder.console.front(), "Updating: 0");
  EXPECT_EQ(recorder.console.back(), "Updating: 251");
  EXPECT_EQ(state().opState, k5::UPDATING);

  // Drops the events of the steps so that the two checked below belong to the end of the update
  // alone.
  recorder.laterEvents.clear();
  seconds(1);
  // The end empties the optional and does not bring back the "No update in progress" entry from
  // construction.
  EXPECT_FALSE(state().updateProgress.has_value());
  EXPECT_EQ(state().opState, k5::IDLE);
  EXPECT_EQ(state().deviceState.opstate(), k5::IDLE);
  // One change for the start, 33 for the steps and one for the end. The refused second request
  // adds none.
  EXPECT_EQ(recorder.changes, 1 + 33 + 1);
  ASSERT_EQ(recorder.laterEvents.size(), 2u);
  EXPECT_TRUE(recorder.laterEvents[1].has_updatefinished());
  EXPECT_FALSE(printer.updateRunning());

  // The update log lines go to the console only.
  for (const auto& [level, text] : recorder.logs) EXPECT_EQ(text.rfind("Updating", 0), std::string::npos);

  // A new update may run after the last one ended.
  EXPECT_EQ(send({.installUpdate = k5::update::InstallUpdate()}).outcome, Outcome::Applied);
}

// One settings command and the snapshot field it changes.
struct SettingCase {
  const char* name;
  k5::DeviceMessage command;
  // Receives the whole settings, so a row can also check that a neighbouring field kept its value.
  std::function<bool(const k5::settings::Settings&)> check;
};

class SettingTable : public SimTest, public ::testing::WithParamInterface<SettingCase> {};

// Each settings command must notify once, save once and return one event. A missing save would
// lose the value at the next start, and a second one would write the settings twice.
TEST_P(SettingTable, ChangesItsFieldAndSaves) {
  const SettingCase& c = GetParam();
  const auto result = printer.handle(c.command);
  EXPECT_EQ(result.outcome, Outcome::Applied);
  EXPECT_TRUE(c.check(state().settings)) << messageText(state().settings);
  EXPECT_EQ(recorder.changes, 1);
  EXPECT_EQ(recorder.saves, 1);
  ASSERT_EQ(result.events.size(), 1u);
  // The event holds the complete settings and not just the changed field, so a client can replace
  // its copy without merging.
  EXPECT_TRUE(messagesEqual(result.events[0].settings(), state().settings));
}

// Builds messages that consist of a single value and have no maker of their own. Only the message
// type is named at the call; the type of the value is deduced, so literals are written to suit the
// field, such as 9u for an unsigned one.
template <typename M>
M withValue(auto value) {
  M m;
  m.set_value(value);
  return m;
}

k5::settings::SetHOffset hOffset(k5::globals::InkChannel channel, std::int32_t value) {
  k5::settings::SetHOffset m;
  m.set_channel(channel);
  m.set_value(value);
  return m;
}

k5::settings::SetPrintshotNum printshot(k5::globals::InkChannel channel, std::uint32_t value) {
  k5::settings::SetPrintshotNum m;
  m.set_channel(channel);
  m.set_value(value);
  return m;
}

// Leaves an axis unset when no value is given, but fills in both bottom values each time. The
// checks can then show that the bottom values are not taken over into the settings.
k5::settings::LaserOffset laser(std::optional<int> x, std::optional<int> y) {
  k5::settings::LaserOffset m;
  if (x) m.set_x(*x);
  if (y) m.set_y(*y);
  m.set_xbottom(77);
  m.set_ybottom(88);
  return m;
}

// Used both for the command and in the check of the same row, so the stored message is compared as
// a whole, including the look-ahead.
k5::settings::SetAutomaticDistanceControlMode distctrlMode() {
  k5::settings::SetAutomaticDistanceControlMode m;
  m.set_mode(2);
  m.set_lookahead(300);
  return m;
}

using S = const k5::settings::Settings&;
// Some rows also guard a neighbour: setting the maximum dwell time must leave the start time at
// 200, and the reset speed must leave the Y speed at 40. Channel rows compare the whole map, so
// writing to the wrong channel fails. An intensity of 0 must be stored as a present value and not
// be treated as "not given".
INSTANTIATE_TEST_SUITE_P(
    Commands, SettingTable,
    ::
        testing::Values(SettingCase{"BeeperInterval", setting({.settingsBeeperInterval = makeSetBeeperInterval(250)}),
                                    [](S s) { return s.beeperinterval() == 250; }},
                        SettingCase{
                            "DisconnectBehavior",
                            setting({.settingsDisconnectBehavior = makeSetDisconnectBehavior(k5::settings::CONTINUE)}),
                            [](S s) { return s.disconnectbehaviour() == k5::settings::CONTINUE; }},
                        SettingCase{"DisconnectTimeout",
                                    setting({.settingsDisconnectDetectionTimeout =
                                                 withValue<k5::settings::SetDisconnectDetectionTimeout>(9u)}),
                                    [](S s) { return s.disconnectdetectiontimeout() == 9; }},
                        SettingCase{"DwellTimeMax", setting({.settingsDwellTimeMax = makeSetDwellTimeMax(5000)}),
                                    [](S s) { return s.dwelltimemax() == 5000 && s.dwelltimestart() == 200; }},
                        SettingCase{"DwellTimeStart", setting({.settingsDwellTimeStart = makeSetDwellTimeStart(30)}),
                                    [](S s) { return s.dwelltimestart() == 30; }},
                        SettingCase{"HorizontalOffset",
                                    setting({.settingsHorizontalOffset = hOffset(k5::globals::YELLOW, -12)}),
                                    [](S s) { return messagesEqual(s.hoffsets(), makeChannelMap(0, 0, -12, 0, 0)); }},
                        SettingCase{
                            "InkTemperature", inkTemperature(k5::globals::FIFTH, 52),
                            [](S s) { return messagesEqual(s.inktemperature(), makeChannelMap(48, 48, 48, 48, 52)); }},
                        SettingCase{"PrintshotNum", setting({.settingsPrintshotNum = printshot(k5::globals::CYAN, 5)}),
                                    [](S s) { return messagesEqual(s.printshotnum(), makeChannelMap(5, 3, 3, 3, 3)); }},
                        SettingCase{"VerticalOffsetUp", verticalOffset(k5::globals::MAGENTA, k5::settings::UP, 7),
                                    [](S s) {
                                      // The up and down offsets are separate maps. Both are
                                      // compared, so a value written to the wrong direction, or to
                                      // both, is noticed.
                                      return messagesEqual(s.voffsetsup(), makeChannelMap(0, 7, 0, 0, 0)) &&
                                             messagesEqual(s.voffsetsdown(), makeChannelMap(0, 0, 0, 0, 0));
                                    }},
                        SettingCase{
                            "VerticalOffsetFifthDown", verticalOffset(k5::globals::FIFTH, k5::settings::DOWN, -3),
                            [](S s) {
                              return messagesEqual(s.voffsetsdown(), makeChannelMap(0, 0, 0, 0, -3)) &&
                                     messagesEqual(s.voffsetsup(), makeChannelMap(0, 0, 0, 0, 0));
                            }},
                        SettingCase{"WheelDiameter", setting({.settingsWheelDiameter = makeSetWheelDiameter(148100)}),
                                    [](S s) { return s.wheeldiameter() == 148100; }},
                        SettingCase{"UvIntensity", setting({.settingsUvIntensity = makeSetUVIntensity(0)}),
                                    [](S s) { return s.has_uvintensity() && s.uvintensity() == 0; }},
                        SettingCase{"WifiChannel", setting({.settingsWifiChannel = makeSetWifiChannel(11)}),
                                    [](S s) { return s.wifichannel() == 11; }},
                        SettingCase{"WifiCountryCode",
                                    setting({.settingsWifiCountryCode = makeSetWifiCountryCode("AT")}),
                                    [](S s) { return s.wificountrycode() == "AT"; }},
                        SettingCase{"XCalibrationDistance",
                                    setting({.settingsXCalibrationDistance =
                                                 withValue<k5::settings::SetXCalibrationDistance>(4242u)}),
                                    [](S s) { return s.xcalibrationdistance() == 4242; }},
                        SettingCase{
                            "XFwdFeedOffset",
                            setting({.settingsXFwdFeedOffset = withValue<k5::settings::SetXFwdFeedOffset>(-99)}),
                            [](S s) { return s.xfwdfeedoffset() == -99; }},
                        SettingCase{"XAdjustment", xAdjustment(1.5f), [](S s) { return s.xadjustment() == 1.5f; }},
                        SettingCase{"YResetSpeed", setting({.settingsYResetSpeed = makeSetYResetSpeed(60)}),
                                    [](S s) { return s.yresetspeed() == 60 && s.yspeed() == 40; }},
                        SettingCase{"YSpeed", setting({.settingsYSpeed = makeSetYSpeed(20)}),
                                    [](S s) { return s.yspeed() == 20; }},
                        SettingCase{"LaserOffsetX", setting({.settingsLaserOffset = laser(150, std::nullopt)}),
                                    [](S s) {
                                      // Only x was sent, so y must keep its default of 0 and
                                      // remain present. The 77 and 88 in the command must not
                                      // appear.
                                      return s.laseroffset().x() == 150 && s.laseroffset().has_y() &&
                                             s.laseroffset().y() == 0 && !s.laseroffset().has_xbottom() &&
                                             !s.laseroffset().has_ybottom();
                                    }},
                        SettingCase{"LaserOffsetY", setting({.settingsLaserOffset = laser(std::nullopt, -20)}),
                                    [](S s) { return s.laseroffset().x() == 0 && s.laseroffset().y() == -20; }},
                        SettingCase{
                            "DistctrlMode", setting({.settingsDistctrlMode = distctrlMode()}),
                            [](S s) { return messagesEqual(s.automaticdistancecontrolmode(), distctrlMode()); }},
                        SettingCase{"PrintStartValueOnly",
                                    setting({.settingsPrintStartPosition =
                                                 makeSetPrintStartPosition(k5::settings::PRINT_START_TOP_LEFT)}),
                                    [](S s) {
                                      // Without a saved value in the command, only the current
                                      // position changes; savedvalue still reads bottom left and
                                      // does not follow along.
                                      return s.printstartposition().value() == k5::settings::PRINT_START_TOP_LEFT &&
                                             s.printstartposition().savedvalue() ==
                                                 k5::settings::PRINT_START_BOTTOM_LEFT;
                                    }},
                        SettingCase{
                            "PrintStartBoth",
                            setting({.settingsPrintStartPosition = makeSetPrintStartPosition(
                                         k5::settings::PRINT_START_TOP_LEFT, k5::settings::PRINT_START_TOP_LEFT)}),
                            [](S s) {
                              return s.printstartposition().savedvalue() == k5::settings::PRINT_START_TOP_LEFT;
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

// An exception among the settings commands: the outcome is Applied and the settings are saved, but
// nothing changes, so there is no notification and no event. The only hint is a log line at the
// Fine level, which leaves the warnings to real refusals.
TEST_F(SimTest, WifiNetworksAreRefusedButSaved) {
  const std::string before = encode(state().settings);
  const auto result = send({.settingsWifiNetworks = makeSetWifiNetworks({makeWiFiNetwork("home", "secret")})});
  EXPECT_EQ(result.outcome, Outcome::Applied);
  EXPECT_TRUE(recorder.logged(SimLogLevel::Fine, "Cannot set wifi networks on demo printer"));
  EXPECT_EQ(encode(state().settings), before);
  EXPECT_EQ(recorder.changes, 0);
  EXPECT_EQ(recorder.saves, 1);
  EXPECT_TRUE(result.events.empty());
}

// Replacing the settings as a whole is the path for values that come from outside the command
// table. Clients are told through the hook, as there is no command result to carry the event, and
// no save follows, so loading cannot trigger a write.
TEST_F(SimTest, ReplacedSettingsNotifyWithoutSaving) {
  const auto loaded = makeSettings({.uvIntensity = 12});
  printer.replaceSettings(loaded);
  EXPECT_TRUE(messagesEqual(state().settings, loaded));
  EXPECT_EQ(recorder.changes, 1);
  EXPECT_EQ(recorder.saves, 0);
  ASSERT_EQ(recorder.laterEvents.size(), 1u);
  EXPECT_EQ(recorder.laterEvents[0].settings().uvintensity(), 12u);
}

// Checks the current values that a topic yields, and that topicOf() leads from each such event
// back to its topic. The two mappings must be changed together, or an event would be filed under a
// topic that its subscribers did not ask for.
TEST_F(SimTest, TopicsAndSnapshots) {
  EXPECT_EQ(printer.eventsForTopic(k5::DEVICE_INFO).at(0).deviceinfo().firmwareversion(), "demo");
  EXPECT_EQ(printer.eventsForTopic(k5::FILESYSTEM).at(0).fsdata().files_size(), 4);
  EXPECT_EQ(printer.eventsForTopic(k5::DRIVE_POSITION).at(0).driveposition().cardistance(), 170000);
  EXPECT_EQ(printer.eventsForTopic(k5::SETTINGS).at(0).settings().wheeldiameter(), 148060u);
  EXPECT_EQ(printer.eventsForTopic(k5::DEVICE_STATE).at(0).devicestate().opstate(), k5::UNINITIALIZED);
  EXPECT_TRUE(printer.eventsForTopic(k5::PRINTJOB_UPDATE).at(0).has_printupdate());
  EXPECT_TRUE(printer.eventsForTopic(k5::DRIVE_PARAMS).at(0).has_driveparams());
  // No pending update yet; the progress reads "No update in progress".
  const auto update = printer.eventsForTopic(k5::UPDATE);
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].updateprogress().message(), "No update in progress");
  // Logs and statistics have no current value to send, so the list is empty and callers must not
  // assume a first element.
  EXPECT_TRUE(printer.eventsForTopic(k5::LOGS).empty());
  EXPECT_TRUE(printer.eventsForTopic(k5::DEVICE_STATS).empty());

  for (const auto topic : {k5::DEVICE_INFO, k5::DEVICE_STATE, k5::FILESYSTEM, k5::DRIVE_POSITION, k5::DRIVE_PARAMS,
                           k5::PRINTJOB_UPDATE, k5::SETTINGS, k5::UPDATE}) {
    for (const auto& event : printer.eventsForTopic(topic)) EXPECT_EQ(SimulatedPrinter::topicOf(event), topic);
  }
  k5::DeviceEvent error;
  error.mutable_errorevent();
  // An error event belongs to no topic, so callers have to deal with the empty result. A log entry
  // does have one, even though its topic yields no snapshot.
  EXPECT_FALSE(SimulatedPrinter::topicOf(error).has_value());
  k5::DeviceEvent log;
  log.mutable_logentry();
  EXPECT_EQ(SimulatedPrinter::topicOf(log), k5::LOGS);
}

// Destroys a printer while a job, an update, an initialization and a connect are all under way.
// Queued callbacks that refer to the printer would touch freed memory if the destructor left them
// in the scheduler, which outlives it here.
TEST(SimLifetime, DestroyingCancelsPendingWork) {
  ManualScheduler clock;
  int changes = 0;
  {
    SimulatedPrinter::Hooks hooks;
    hooks.changed = [&] { ++changes; };
    SimulatedPrinter printer(clock, hooks);
    printer.handle(createJob("chameleon", 1, 0));
    printer.handle(makeDeviceMessage({.installUpdate = k5::update::InstallUpdate()}));
    printer.handle(makeDeviceMessage({.initializeDevice = makeInitializeDevice(false, 0)}));
    printer.connect();
    // Makes sure that there was work to cancel; without it the zero further down would prove
    // nothing.
    EXPECT_GT(clock.pending(), 0u);
  }
  EXPECT_EQ(clock.pending(), 0u);
  const int before = changes;
  // 100 seconds is well past the end of each pending activity: the job needs 30 seconds and the
  // update 34. A callback that survived would have run by then and raised the count.
  clock.advance(Milliseconds(100000));
  EXPECT_EQ(changes, before);
}

// Checks the test clock itself, since the timing tests rest on it. Callbacks run by due time, and
// those due at the same time run in the order in which they were scheduled.
TEST(ManualSchedulerTest, RunsInTimeThenScheduleOrder) {
  ManualScheduler clock;
  std::vector<int> order;
  clock.schedule(Milliseconds(50), [&] { order.push_back(2); });
  // While a callback runs, the clock must show that callback's due time and not the target of
  // advance(). Only then does a delay of 40 scheduled at 10 fall due at 50, together with the
  // first entry.
  clock.schedule(Milliseconds(10), [&] {
    order.push_back(1);
    clock.schedule(Milliseconds(40), [&] { order.push_back(3); });  // due at 50, after the earlier one
  });
  const auto cancelled = clock.schedule(Milliseconds(20), [&] { order.push_back(99); });
  clock.cancel(cancelled);
  // Stops one millisecond short of 50, past the cancelled entry at 20. Only the callback due at 10
  // may have run.
  clock.advance(Milliseconds(49));
  EXPECT_EQ(order, (std::vector<int>{1}));
  clock.advance(Milliseconds(1));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(clock.now(), Milliseconds(50));
}

}  // namespace
}  // namespace kv::test
