// The progress page's actions by print state, firmware and start position, against the fake
// printer on loopback: what is offered, and what the printer receives when it is pressed.
#include "loopback_fixture.h"

#include "controls/widgets/printer_connection_gate.h"
#include "foundation/coalesced_refresh.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using k5::printjob::PrintjobState;
using k5::settings::PrintStartPosition;

// The printer reports the state and the start position; the model has taken both.
void report(LoopbackPrinter& p, PrintjobState state, PrintStartPosition position) {
  kv::sim::PrinterState next = p.fake->simulation().state();
  next.printUpdate.set_printstate(state);
  next.settings.mutable_printstartposition()->set_value(position);
  p.fake->simulation().setState(next);
  k5::DeviceEvent update;
  *update.mutable_printupdate() = next.printUpdate;
  p.fake->sendEvent(update);
  k5::DeviceEvent settings;
  *settings.mutable_settings() = next.settings;
  p.fake->sendEvent(settings);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return p.model->printUpdate().printstate() == state && p.model->printStartPosition() == position; },
      kLoopbackWait));
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
}

struct Offered {
  QStringList buttons;     // object names, in layout order
  QStringList disabled;    // those that take no press
  char32_t verticalGlyph;  // the vertical home button's arrow; 0 without it
};

Offered offered(PrintProgressPage& page) {
  Offered o{{}, {}, 0};
  for (QPushButton* b : page.actions()->findChildren<QPushButton*>()) {
    if (b->objectName().isEmpty()) continue;  // replaced, on its way out
    o.buttons << b->objectName();
    if (!b->isEnabled()) o.disabled << b->objectName();
    if (b->objectName() == "homeYButton") o.verticalGlyph = b->property("glyph").toUInt();
  }
  return o;
}

constexpr char32_t kDown = 0xE5DB;
constexpr char32_t kUp = 0xE5D8;

Offered expectedFor(PrintjobState state, bool vertical, PrintStartPosition position) {
  switch (state) {
    case k5::printjob::DONE:
    case k5::printjob::NONE:
      if (!vertical) return {{"homeXButton", "backToFilesButton"}, {}, 0};
      return {{"homeXButton", "homeYButton", "backToFilesButton"},
              {},
              position == k5::settings::PRINT_START_BOTTOM_LEFT ? kDown : kUp};
    case k5::printjob::PRINTING:
      return {{"pauseButton"}, {}, 0};
    case k5::printjob::PAUSED:
      return {{"resumeButton", "stopButton"}, {}, 0};
    default:
      return {{"resumeButton"}, {"resumeButton"}, 0};
  }
}

// What a press of each enabled button must make the printer receive.
struct Sent {
  k5::DeviceMessage::CommandCase kind;
  int value;  // the command or the axis
};
std::optional<Sent> sentBy(const QString& button) {
  if (button == "homeXButton") return Sent{k5::DeviceMessage::kDriveHome, k5::control::X};
  if (button == "homeYButton") return Sent{k5::DeviceMessage::kDriveHome, k5::control::Y};
  if (button == "pauseButton") return Sent{k5::DeviceMessage::kPrintjobChange, k5::printjob::PAUSE};
  if (button == "resumeButton") return Sent{k5::DeviceMessage::kPrintjobChange, k5::printjob::RESUME};
  return std::nullopt;
}

int valueOf(const k5::DeviceMessage& message) {
  return message.has_drivehome() ? static_cast<int>(message.drivehome().axis())
                                 : static_cast<int>(message.printjobchange().command());
}

const PrintjobState kStates[] = {k5::printjob::CREATED, k5::printjob::LOADING, k5::printjob::PRINTING,
                                 k5::printjob::PAUSED,  k5::printjob::DONE,    k5::printjob::NONE};
const PrintStartPosition kPositions[] = {k5::settings::PRINT_START_BOTTOM_LEFT, k5::settings::PRINT_START_TOP_LEFT};

void runTable(const char* address, const QString& firmware, bool vertical) {
  LoopbackPrinter p(address, firmware);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitConnected());
  PrintProgressPage page(p.stores(), p.env.screen.get());
  page.resize(1200, 800);
  p.env.screen->show();
  page.show();
  for (const PrintjobState state : kStates) {
    for (const PrintStartPosition position : kPositions) {
      SCOPED_TRACE(testing::Message() << firmware.toStdString() << " state " << state << " position " << position);
      report(p, state, position);
      const Offered got = offered(page);
      const Offered want = expectedFor(state, vertical, position);
      EXPECT_EQ(got.buttons, want.buttons);
      EXPECT_EQ(got.disabled, want.disabled);
      EXPECT_EQ(got.verticalGlyph, want.verticalGlyph);
      for (const QString& name : got.buttons) {
        if (want.disabled.contains(name)) continue;
        const auto sent = sentBy(name);
        if (!sent) continue;
        const qsizetype before = p.fake->commandsOf(sent->kind).size();
        QTest::mouseClick(page.actionButton(name), Qt::LeftButton);
        ASSERT_TRUE(p.waitCommand(sent->kind, before)) << name.toStdString();
        EXPECT_EQ(valueOf(p.fake->commandsOf(sent->kind).back().message), sent->value) << name.toStdString();
        // The page follows the printer, not the press: put the reported state back.
        report(p, state, position);
      }
    }
  }
}

TEST(ProgressActionsLoopback, Firmware2_1_21OffersTheVerticalHome) { runTable("127.0.0.121", "2.1.21", true); }

TEST(ProgressActionsLoopback, Firmware2_1_20OffersOnlyTheHorizontalHome) { runTable("127.0.0.120", "2.1.20", false); }

TEST(ProgressActionsLoopback, DisconnectedOffersNoVerticalHomeAndSendsNothing) {
  LoopbackPrinter p("127.0.0.122", "2.1.21");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitConnected());
  PrintProgressPage page(p.stores(), p.env.screen.get());
  page.resize(1200, 800);
  p.env.screen->show();
  page.show();
  report(p, k5::printjob::DONE, k5::settings::PRINT_START_BOTTOM_LEFT);
  ASSERT_EQ(offered(page).buttons, QStringList({"homeXButton", "homeYButton", "backToFilesButton"}));
  p.fake->setRefuseConnections(true);
  p.fake->closeConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.model->connected(); }, kLoopbackWait));
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  EXPECT_EQ(offered(page).buttons, QStringList({"homeXButton", "backToFilesButton"}));
  p.fake->clearRecords();
  QTest::mouseClick(page.actionButton("homeXButton"), Qt::LeftButton);
  QTest::qWait(100);  // in which a command, had one gone out, would have crossed loopback
  EXPECT_TRUE(p.fake->commandsOf(k5::DeviceMessage::kDriveHome).isEmpty());
}

TEST(ProgressActionsLoopback, StopDialogAtSwathSevenStopsAndStartsTheNextPrintAtEight) {
  LoopbackPrinter p("127.0.0.123", "2.1.21");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.waitConnected());
  p.options->setDriveToLaser(true);
  kv::sim::PrinterState next = p.fake->simulation().state();
  next.printUpdate.mutable_printprogress()->set_currentswath(7);
  next.printUpdate.mutable_printprogress()->set_totalswaths(40);
  p.fake->simulation().setState(next);
  report(p, k5::printjob::PAUSED, k5::settings::PRINT_START_BOTTOM_LEFT);
  PrintProgressPage page(p.stores(), p.env.screen.get());
  page.resize(1200, 800);
  p.env.screen->show();
  page.show();
  EXPECT_EQ(page.swathText(), "Swath 7 of 40 (17.5%)");

  // Cancel: nothing goes out.
  QTest::mouseClick(page.actionButton("stopButton"), Qt::LeftButton);
  ASSERT_NE(page.stopDialog(), nullptr);
  QTest::mouseClick(page.stopDialog()->cancelButton(), Qt::LeftButton);
  // Amber: stop, and the next print starts after the interrupted swath without driving to the laser.
  QTest::mouseClick(page.actionButton("stopButton"), Qt::LeftButton);
  ASSERT_NE(page.stopDialog(), nullptr);
  QTest::mouseClick(page.stopDialog()->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(p.waitCommand(k5::DeviceMessage::kPrintjobChange));
  const auto changes = p.fake->commandsOf(k5::DeviceMessage::kPrintjobChange);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0].message.printjobchange().command(), k5::printjob::STOP);
  EXPECT_EQ(p.options->startAt(), 8);
  EXPECT_FALSE(p.options->driveToLaser());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return p.model->printUpdate().printstate() == k5::printjob::DONE; }, kLoopbackWait));

  // Red, while paused again: stop only.
  report(p, k5::printjob::PAUSED, k5::settings::PRINT_START_BOTTOM_LEFT);
  QTest::mouseClick(page.actionButton("stopButton"), Qt::LeftButton);
  ASSERT_NE(page.stopDialog(), nullptr);
  QTest::mouseClick(page.stopDialog()->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(p.waitCommand(k5::DeviceMessage::kPrintjobChange, 1));
  EXPECT_EQ(p.fake->commandsOf(k5::DeviceMessage::kPrintjobChange).back().message.printjobchange().command(),
            k5::printjob::STOP);
  EXPECT_EQ(p.options->startAt(), 8);

  // Disconnected: the amber button is greyed and takes no press.
  report(p, k5::printjob::PAUSED, k5::settings::PRINT_START_BOTTOM_LEFT);
  QTest::mouseClick(page.actionButton("stopButton"), Qt::LeftButton);
  QPointer<StopPrintDialog> dialog = page.stopDialog();
  ASSERT_NE(dialog, nullptr);
  p.fake->setRefuseConnections(true);
  p.fake->closeConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p.model->connected(); }, kLoopbackWait));
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  auto* gate = qobject_cast<PrinterConnectionGate*>(dialog->saveGate());
  ASSERT_NE(gate, nullptr);
  EXPECT_TRUE(gate->blocked());
  p.options->setStartAt(0);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_EQ(p.options->startAt(), 0);
  EXPECT_NE(dialog, nullptr);
}

}  // namespace
}  // namespace kv::test
