// The ink-temperature dialog over a network printer model.
#include "support/link_fixture.h"

#include "controls/printer_dialogs.h"
#include "foundation/coalesced_refresh.h"

namespace kv::test {
namespace {

class InkDialog : public LinkFixture {};

TEST_F(InkDialog, RowsFollowTheFifthChannelAndTheReportedTemperatures) {
  auto model = makeModel();
  kv::InkTemperatureDialog dialog(*model, env.screen.get());
  EXPECT_EQ(dialog.windowTitle(), "Ink temperature too low");
  using Rows = QList<QPair<QString, QString>>;
  // Before any event the model reports no fifth channel, so there are four rows, each at zero.
  EXPECT_EQ(dialog.rows(), (Rows{{"Cyan", "0°C"}, {"Magenta", "0°C"}, {"Yellow", "0°C"}, {"Key (Black)", "0°C"}}));
  k5::DeviceEvent event;
  auto* state = event.mutable_devicestate();
  // The flag adds the fifth row, and the temperature alone is not what this test relies on. The
  // key temperature is left unset on purpose of the case: protobuf reads it as 0, and its row
  // stays.
  state->set_fifthavailable(true);
  state->mutable_inktemperature()->set_cyan(48);
  state->mutable_inktemperature()->set_magenta(47);
  state->mutable_inktemperature()->set_yellow(46);
  state->mutable_inktemperature()->set_fifth(31);
  model->handleDeviceEvent(event);
  kv::CoalescedRefresh::flushAll();  // the dialog shows it at its next frame
  EXPECT_EQ(
      dialog.rows(),
      (Rows{{"Cyan", "48°C"}, {"Magenta", "47°C"}, {"Yellow", "46°C"}, {"Key (Black)", "0°C"}, {"White", "31°C"}}));
}

TEST_F(InkDialog, OpensOnTheNavigatorWithoutBlocking) {
  auto model = makeModel();
  EXPECT_TRUE(kv::InkTemperatureDialog::open(*model, env.navigator));
  const auto dialogs = env.dialogs();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0]->isVisible());
  // Opening returns at once and leaves the dialog on screen, so the test has to delete it before
  // the model it shows goes away.
  delete dialogs[0];
  // Without a context there is nothing to open the dialog on, and the call reports that by
  // returning false.
  env.navigator.setContext(nullptr);
  EXPECT_FALSE(kv::InkTemperatureDialog::open(*model, env.navigator));
}

}  // namespace
}  // namespace kv::test
