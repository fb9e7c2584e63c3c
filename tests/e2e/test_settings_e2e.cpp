// Printer settings pages over the network printer model against the fake printer on loopback:
// edits are saved as commands in order, come back as the printer's settings, and are kept while
// the link is down.
#include "fake_printer.h"
#include "support/page_fixture.h"
#include "support/printer_test_support.h"
#include "foundation/coalesced_refresh.h"
#include "settings/pages/page_driving.h"

#include "foundation/widgets/divided_slider.h"
#include "foundation/widgets/message_bar.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/motion_pages.h"
#include "settings/editor/printer_settings_editor.h"
#include "settings/servix/servix_mode.h"
#include "settings/pages/settings_frame.h"
#include "settings/wifi/wifi_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::test {

using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for the waits below. They poll and go on as soon as their condition
// holds, so the full time passes just when a test fails.
constexpr int kWait = 30000;

// SetUp brings up the printer, the model linked to it, then one editor shared by the pages.
// Members are destroyed in reverse order: the host goes with its pages while the model they point
// to still exists, and the model goes before the printer it talks to.
class SettingsOverTheLink : public ::testing::Test {
 protected:
  void SetUp() override {
    static int next = 61;
    address = QStringLiteral("127.0.0.%1").arg(next++);
    printer = std::make_unique<kvfake::FakePrinter>(kvfake::FakePrinter::Options{QHostAddress(address), 0, 0});
    QString error;
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the printer
    // without asking again.
    ASSERT_TRUE(printer->start(&error)) << error.toStdString();
    env.settings.setPrinterUrl(address);

    kv::NetworkPrinterModel::Options o;
    o.timing.checkInterval = 100ms;
    // A loaded machine may stall the event loop for a while; a short stale limit would drop the
    // link in the middle of a save.
    o.timing.keepaliveInterval = 50ms;
    // Sixty keepalive intervals of 50 ms.
    o.timing.staleLimit = 3000ms;
    o.limits.connectTimeout = 200ms;
    o.limits.closeGrace = 50ms;
    // Asked from the running printer, so this has to follow start().
    o.webSocketPort = printer->webSocketPort();
    o.udpPort = printer->udpPort();
    o.services = env.services();
    o.startFirmwarePoll = false;
    model = std::make_unique<kv::NetworkPrinterModel>(o);
    // Being connected is not enough: the intensity reads as 0 until the printer has reported its
    // settings, and the tests take their starting values from that report.
    QTRY_VERIFY_WITH_TIMEOUT(model->connected() && model->settings().uvintensity() != 0, kWait);

    host.resize(900, 800);
    // A child's isVisible() is true just when its ancestors are shown too, and the tests read the
    // save button's state that way.
    host.show();
    // Messages and dialogs opened through the navigator land in this widget, where the tests look
    // for them.
    navigator.setContext(&host);
    editor = std::make_unique<kv::PrinterSettingsEditor>(kv::PrinterSettingsEditorStores{model.get(), &navigator});
    // The pages get the same editor, so the one save button in the UV page's frame also sends what
    // was edited on the speed page or on a page a test adds.
    kv::SettingsPageStores stores{model.get(), loaded.settings.get(), editor.get()};
    auto* column = new QVBoxLayout(&host);
    uv = new kv::UvIntensityPage(stores);
    frame = new kv::SettingsSubPage(QStringLiteral("uv_intensity"), QStringLiteral("UV"), QString(), uv, editor.get(),
                                    &host);
    speed = new kv::SpeedPage(stores, &host);
    column->addWidget(frame);
    column->addWidget(speed);
    // Runs the pending show and layout events, so that the widgets have their geometry before a
    // test clicks them.
    QApplication::processEvents();
  }

  // The first text of the comparison, read as the value saved in the printer, with its percent
  // sign.
  QString savedUv() const { return uv->comparison()->first(); }

  QString address;
  kv::test::PrinterEnvironment env;
  // Declared ahead of the model, so it outlives it and also holds the lines logged while
  // connecting.
  kv::test::LogCapture log;
  kv::test::LoadedSettings loaded;
  std::unique_ptr<kvfake::FakePrinter> printer;
  std::unique_ptr<kv::NetworkPrinterModel> model;
  QWidget host;
  kv::RootNavigator navigator;
  std::unique_ptr<kv::PrinterSettingsEditor> editor;
  // Not owned here: the page widgets belong to the host's widget tree and are deleted with it.
  kv::UvIntensityPage* uv = nullptr;
  kv::SettingsSubPage* frame = nullptr;
  kv::SpeedPage* speed = nullptr;
};

TEST_F(SettingsOverTheLink, SavedEditsReachThePrinterInOrderAndComeBack) {
  const qint64 uvBefore = model->settings().uvintensity();
  const qint64 speedBefore = model->settings().yspeed();
  ASSERT_EQ(savedUv(), QString::number(uvBefore) + "%");
  // Speed is edited before UV, the reverse of the order expected on the wire, so the order check
  // below cannot pass by sending edits as they were made. One key press is one step: speed +1, UV
  // -2 after two.
  QTest::keyClick(speed->ySpeed().slider->slider(), Qt::Key_Right);
  QTest::keyClick(uv->slider()->slider(), Qt::Key_Left);
  QTest::keyClick(uv->slider()->slider(), Qt::Key_Left);
  ASSERT_TRUE(frame->saveButton()->isVisible());
  // Drops what was recorded while connecting, leaving the commands of this save.
  printer->clearRecords();
  QTest::mouseClick(frame->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(frame->saveButton()->isVisible());

  // The printer took them in the editor's order and reports its new settings.
  QTRY_VERIFY_WITH_TIMEOUT(model->settings().yspeed() == speedBefore + 1, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(model->settings().uvintensity() == uvBefore - 2, kWait);
  // 1 stands for a UV command and 2 for a speed command; a command sent twice would give {1, 1, 2}
  // and fail as well.
  QList<int> order;
  for (const auto& command : printer->commands()) {
    if (command.message.has_settingsuvintensity()) order << 1;
    if (command.message.has_settingsyspeed()) order << 2;
  }
  EXPECT_EQ(order, (QList<int>{1, 2}));
  // The command carries the resulting value and not the change: from 80 it would be 78.
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kSettingsUvIntensity).front().message.settingsuvintensity().value(),
            uvBefore - 2);
  EXPECT_EQ(savedUv(), QString::number(uvBefore - 2) + "%");
  EXPECT_EQ(uv->comparison()->second(), QString::number(uvBefore - 2) + "%");
  EXPECT_FALSE(frame->saveButton()->isVisible());
  // Looks at the printer's own state, not at the model's copy of it.
  EXPECT_EQ(printer->simulation().state().settings.uvintensity(), uvBefore - 2);
}

TEST_F(SettingsOverTheLink, WithTheLinkDownSaveIsRefusedAndTheEditsGoOutAfterReconnecting) {
  const qint64 uvBefore = model->settings().uvintensity();
  // Refusing comes before closing; the other way round the model could reconnect in between and
  // the wait for the lost link might miss it.
  printer->setRefuseConnections(true);
  printer->closeConnections();
  QTRY_VERIFY_WITH_TIMEOUT(!model->connected(), kWait);
  QTest::keyClick(uv->slider()->slider(), Qt::Key_Left);
  // Not cleared again in this test, so the count of 1 at the end covers both clicks: the refused
  // save was not queued and sent later beside the second one.
  printer->clearRecords();
  QTest::mouseClick(frame->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(frame->saveButton()->isVisible());
  // The refused save leaves the edit in the editor, from where the second click sends it.
  EXPECT_EQ(editor->uvIntensity(), uvBefore - 1);
  EXPECT_EQ(kv::MessageBar::of(&host)->message(), "Printer not connected - Connect the korVane and try again");
  EXPECT_TRUE(printer->commandsOf(k5::DeviceMessage::kSettingsUvIntensity).isEmpty());

  printer->setRefuseConnections(false);
  QTRY_VERIFY_WITH_TIMEOUT(model->connected(), kWait);
  QTest::mouseClick(frame->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->hasUnsavedChanges());
  QTRY_VERIFY_WITH_TIMEOUT(model->settings().uvintensity() == uvBefore - 1, kWait);
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kSettingsUvIntensity).size(), 1);
  EXPECT_EQ(savedUv(), QString::number(uvBefore - 1) + "%");
}

TEST_F(SettingsOverTheLink, WifiEditsGoOutWithThePassphrasesMaskedInTheLogAndTheSettingsComeBack) {
  auto* wifi = new kv::WifiNetworksPage(
      kv::WifiChannelTable::parse(R"({"00": [1, 6, 11], "DE": [1, 6, 11, 13]})", kv::Logger(QStringLiteral("test"))),
      kv::SettingsPageStores{model.get(), loaded.settings.get(), editor.get()});
  QWidget pane;  // a window of its own: the clicks reach the page, not the fixture's pages
  (new QVBoxLayout(&pane))->addWidget(wifi);
  pane.resize(700, 700);
  pane.show();
  const std::string countryBefore = model->settings().wificountrycode();
  const int before = model->settings().wifinetworks_size();
  // With "DE" already set, the wait for the printer's answer below would be over at once and prove
  // nothing.
  ASSERT_NE(countryBefore, "DE");
  QTest::mouseClick(wifi->addButton(), Qt::LeftButton);
  auto* dialog = pane.findChild<kv::WifiNetworkDialog*>("wifiNetworkDialog");
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->ssidField(), "workshop");
  QTest::keyClicks(dialog->passphraseField(), "s3cret-pass");
  QTest::keyClick(dialog->passphraseField(), Qt::Key_Return);
  // The list has a value once it was edited, which shows that Return accepted the dialog.
  ASSERT_TRUE(editor->wifiNetworks().has_value());
  kv::test::pickEntry(wifi->countryMenu(), "DE");
  ASSERT_EQ(editor->wifiCountryCode(), QString("DE"));
  printer->clearRecords();
  QTest::mouseClick(frame->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->hasUnsavedChanges());

  // Waits on the country because the network list comes back unchanged; on failure the captured
  // log is printed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->settings().wificountrycode() == "DE"; }, kWait))
      << log.lines().join('\n').toStdString();
  kv::CoalescedRefresh::flushAll();  // the screens show it at their next frame
  const auto sent = printer->commandsOf(k5::DeviceMessage::kSettingsWifiNetworks);
  ASSERT_EQ(sent.size(), 1);
  const auto& list = sent.front().message.settingswifinetworks().value();
  // The whole list is sent, with the new network at its end: with 2 networks before, 3 are sent
  // and the new one has index 2.
  ASSERT_EQ(list.size(), before + 1);
  EXPECT_EQ(list.Get(before).ssid(), "workshop");
  EXPECT_EQ(list.Get(before).passphrase(), "s3cret-pass");
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kSettingsWifiCountryCode).size(), 1);
  EXPECT_TRUE(log.contains(R"(ssid: "workshop" passphrase: "********")"));
  // The real passphrase went to the printer, as checked above, but no captured line may hold it.
  EXPECT_FALSE(log.contains("s3cret-pass"));
  // The page shows what came back: the printer's country; the demo printer keeps its networks.
  EXPECT_EQ(wifi->countryMenu()->comboBox()->currentText(), "DE");
  EXPECT_EQ(model->settings().wifinetworks_size(), before);
  EXPECT_EQ(static_cast<int>(wifi->networks().size()), before);
}

TEST_F(SettingsOverTheLink, AFlushReachesThePrinterAsCleanHeads) {
  kv::ServixModeStores services;
  services.settings = loaded.settings.get();
  services.printer = model.get();
  services.navigator = &navigator;
  // The secret and the clock are fixed, so that the check of the typed code does not depend on
  // when the test runs.
  services.secret = [] { return std::optional<QString>(QStringLiteral("Abc123Def456G")); };
  services.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::LocalTime); };
  auto* page = new kv::ServixModePage(services);
  QWidget pane;
  (new QVBoxLayout(&pane))->addWidget(page);
  pane.resize(700, 700);
  pane.show();
  QTest::keyClicks(page->codeField(), "1878");
  QTest::mouseClick(page->checkButton(), Qt::LeftButton);
  // The accepted code must have switched the mode on before the flush buttons are used.
  ASSERT_TRUE(loaded.settings->servixMode());
  printer->clearRecords();
  QTest::mouseClick(page->flushButtons()[2], Qt::LeftButton);
  QDialog* confirm = nullptr;
  // Searched in the host and not in the pane, since the navigator opens dialogs there; hidden
  // dialogs of the same name are passed over.
  for (QDialog* d : host.findChildren<QDialog*>("flushDialog")) {
    if (d->isVisible()) confirm = d;
  }
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  // Waiting for a non-empty list also makes the front() below valid.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !printer->commandsOf(k5::DeviceMessage::kCleanHeads).isEmpty(); }, kWait));
  EXPECT_EQ(printer->commandsOf(k5::DeviceMessage::kCleanHeads).front().message.cleanheads().channel(),
            k5::globals::YELLOW);
}

}  // namespace
}  // namespace kv::test
