/*
 * Checks which notice appears when the printer's firmware doesn't fit, along with its text and
 * spinner. The notice reads the connection and firmware from the printer model and the address
 * from the settings, and it follows later changes in both. The table fixes the choice for a new
 * notice, and the two tests after it cover live updates and the tap that leads to the settings.
 */
#include "controls/widgets/firmware_requirement_notice.h"

#include "foundation/app_settings.h"
#include "support/widget_test_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

struct NoticeCase {
  bool connected;
  // nullopt means the printer has not reported a version, which is different from one that can't
  // be read, such as "beta".
  std::optional<const char*> firmware;
  const char* required;
  FirmwareNoticeCase expected;
  const char* text;
  bool spinner;
};

class FirmwareNoticeCases : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(FirmwareNoticeCases, ChoosesTheNoticeInOrder) {
  const NoticeCase& c = GetParam();
  RecordingPrinterModel printer;
  AppSettings settings;
  settings.setPrinterUrl(QStringLiteral("127.0.0.7"));
  // Both sources are filled before the notice is built, so the table tests the first choice and
  // not an update.
  printer.set(c.connected, c.firmware ? std::optional<QString>(QString::fromLatin1(*c.firmware)) : std::nullopt);
  FirmwareRequirementNotice notice(QString::fromLatin1(c.required), printer, settings);
  EXPECT_EQ(notice.currentCase(), c.expected);
  EXPECT_EQ(notice.text(), QString::fromUtf8(c.text));
  EXPECT_EQ(notice.showsSpinner(), c.spinner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareNoticeCases,
    ::testing::Values(
        NoticeCase{true, "2.1.4", "2.1.5", FirmwareNoticeCase::firmwareOutdated,
                   "The installed firmware 2.1.4 is outdated and must be updated to 2.1.5 or newer", false},
        NoticeCase{true, "2.1.22", "2.1.5", FirmwareNoticeCase::appOutdated, "The app is outdated and must be updated",
                   false},
        NoticeCase{true, "3.0.0", "2.1.3", FirmwareNoticeCase::appOutdated, "The app is outdated and must be updated",
                   false},
        NoticeCase{true, std::nullopt, "2.1.3", FirmwareNoticeCase::waitingForFirmware, "Waiting for connection", true},
        NoticeCase{false, std::nullopt, "2.1.3", FirmwareNoticeCase::notConnected,
                   "There is no connection to the korVane with the IP 127.0.0.7", true},
        // A stale version from before the link dropped does not count as connected.
        NoticeCase{false, "2.1.22", "2.1.3", FirmwareNoticeCase::notConnected,
                   "There is no connection to the korVane with the IP 127.0.0.7", true},
        NoticeCase{true, "2.1.21", "2.1.4", FirmwareNoticeCase::firmwareOutdated,
                   "The installed firmware 2.1.21 is outdated and must be updated to 2.1.4 or newer", false},
        NoticeCase{true, "beta", "2.1.3", FirmwareNoticeCase::firmwareOutdated,
                   "The installed firmware beta is outdated and must be updated to 2.1.3 or newer", false}));

TEST(FirmwareRequirementNotice, FollowsThePrinterAndTheAddress) {
  RecordingPrinterModel printer;
  AppSettings settings;
  settings.setPrinterUrl(QStringLiteral("127.0.0.8"));
  FirmwareRequirementNotice notice(QStringLiteral("2.1.3"), printer, settings);
  // A fresh recording model is not connected, so no call is needed to reach this case.
  EXPECT_EQ(notice.currentCase(), FirmwareNoticeCase::notConnected);
  settings.setPrinterUrl(QStringLiteral("127.0.0.9"));
  // The case stays the same here and only the address differs, so the text must be rebuilt on a
  // settings change too.
  EXPECT_EQ(notice.text(), QStringLiteral("There is no connection to the korVane with the IP 127.0.0.9"));
  printer.set(true, std::nullopt);
  EXPECT_EQ(notice.currentCase(), FirmwareNoticeCase::waitingForFirmware);
  printer.set(true, QStringLiteral("2.1.0"));
  EXPECT_EQ(notice.currentCase(), FirmwareNoticeCase::firmwareOutdated);
}

TEST(FirmwareRequirementNotice, TappingTheAddressOpensTheSettings) {
  RecordingPrinterModel printer;
  AppSettings settings;
  test::RecordingRouteHost host;
  // The host is declared last and so destroyed first, taking the notice with it while the printer
  // and settings still exist.
  auto* notice = new FirmwareRequirementNotice(QStringLiteral("2.1.3"), printer, settings, &host);
  host.resize(500, 300);
  host.show();
  QTest::mouseClick(notice->textLabel(), Qt::LeftButton);
  EXPECT_EQ(host.pushed, std::vector<QString>{QStringLiteral("/settings")});

  // Other notices are not tappable.
  printer.set(true, std::nullopt);
  QTest::mouseClick(notice->textLabel(), Qt::LeftButton);
  // The count still stands at the one route from the first tap.
  EXPECT_EQ(host.pushed.size(), 1u);
}

}  // namespace
}  // namespace kv::test
