// The pending printer settings: what notifies, what the apply sends and in which order, what it
// refuses, and the discard question.
#include "settings/settings_fixture.h"

#include "settings/editor/printer_settings_editor.h"

#include "foundation/widgets/document_dialog.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace kv::test {
namespace {

using k5::globals::InkChannel;

// Drives PrinterSettingsEditor through its setters and checks the results in the commands the
// fixture's printer recorded, the changed signal, the message bar and the dialogs. describe and
// describeAll turn recorded messages into short strings, so one expected list fixes both content
// and order. channels, allFive and setAll build the pending values that applyToPrinter sends or
// confirmDiscardChanges asks about. Two tests use a bare editor, where only signals and the
// pending state count. Spies on an apply are created after the edits, since the setters emit the
// same signal.
std::string channelName(InkChannel channel) { return k5::globals::InkChannel_Name(channel); }

// One line per command, enough to tell every field apart.
std::string describe(const k5::DeviceMessage& m) {
  using C = k5::DeviceMessage;
  // The auto parameter keeps each field's own type, so std::to_string picks the matching overload
  // and a negative offset keeps its sign.
  const auto n = [](auto v) { return std::to_string(v); };
  // Only the member named by the oneof's case may be read here: protobuf answers for another one
  // with defaults, which would print as plausible zeros instead of failing.
  switch (m.command_case()) {
    case C::kSettingsInkTemperature:
      return "inkTemperature " + channelName(m.settingsinktemperature().channel()) + " " +
             n(m.settingsinktemperature().value());
    case C::kSettingsUvIntensity:
      return "uvIntensity " + n(m.settingsuvintensity().value());
    case C::kSettingsDisconnectBehavior:
      return "disconnectBehavior " + k5::settings::DisconnectBehavior_Name(m.settingsdisconnectbehavior().value());
    // Up and down offsets share this one message, so the direction belongs in the text; without it
    // a value sent the wrong way would compare as equal.
    case C::kSettingsVerticalOffset:
      return "vOffset " + k5::settings::Direction_Name(m.settingsverticaloffset().direction()) + " " +
             channelName(m.settingsverticaloffset().channel()) + " " + n(m.settingsverticaloffset().value());
    case C::kSettingsHorizontalOffset:
      return "hOffset " + channelName(m.settingshorizontaloffset().channel()) + " " +
             n(m.settingshorizontaloffset().value());
    case C::kSettingsWheelDiameter:
      return "wheelDiameter " + n(m.settingswheeldiameter().value());
    case C::kSettingsPrintshotNum:
      return "printshotNum " + channelName(m.settingsprintshotnum().channel()) + " " +
             n(m.settingsprintshotnum().value());
    case C::kSettingsDwellTimeMax:
      return "dwellTimeMax " + n(m.settingsdwelltimemax().value());
    case C::kSettingsDwellTimeStart:
      return "dwellTimeStart " + n(m.settingsdwelltimestart().value());
    case C::kSettingsWifiChannel:
      return "wifiChannel " + n(m.settingswifichannel().value());
    case C::kSettingsWifiCountryCode:
      return "wifiCountryCode " + m.settingswificountrycode().value();
    case C::kSettingsYSpeed:
      return "ySpeed " + n(m.settingsyspeed().value());
    case C::kSettingsYResetSpeed:
      return "yResetSpeed " + n(m.settingsyresetspeed().value());
    // Both fields have presence. An absent one prints as "-" and so differs from a sent 0: mode 1
    // alone would read "distctrlMode 1 -".
    case C::kSettingsDistctrlMode:
      return "distctrlMode " + (m.settingsdistctrlmode().has_mode() ? n(m.settingsdistctrlmode().mode()) : "-") + " " +
             (m.settingsdistctrlmode().has_lookahead() ? n(m.settingsdistctrlmode().lookahead()) : "-");
    case C::kSettingsBeeperInterval:
      return "beeperInterval " + n(m.settingsbeeperinterval().value());
    case C::kSettingsLaserOffset:
      return "laserOffset " + n(m.settingslaseroffset().x()) + " " + n(m.settingslaseroffset().y()) + " " +
             n(m.settingslaseroffset().xbottom()) + " " + n(m.settingslaseroffset().ybottom());
    // Networks appear by SSID, in the order sent. The braces give the string its own scope;
    // without them the jump to default would skip its initialisation, which C++ does not compile.
    case C::kSettingsWifiNetworks: {
      std::string text = "wifiNetworks";
      for (const auto& network : m.settingswifinetworks().value()) text += " " + network.ssid();
      return text;
    }
    // A command without a case of its own still yields a line, with its number, so an unexpected
    // message breaks the comparison instead of vanishing from it.
    default:
      return "other " + n(static_cast<int>(m.command_case()));
  }
}

// Gives one string per message in recorded order, so a missing, extra or swapped command makes the
// lists differ.
std::vector<std::string> describeAll(const std::vector<k5::DeviceMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(describe(m));
  return out;
}

// Fills the map in the order written, which matters because a partial map is expected to go out in
// that order. The values are 64 bits wide, so the refusal cases can hold numbers that do not fit a
// 32-bit field.
ChannelValues channels(std::initializer_list<std::pair<InkChannel, qint64>> values) {
  ChannelValues out;
  for (const auto& [channel, value] : values) out.set(channel, value);
  return out;
}

// Consecutive values make a swapped channel visible: allFive(10) gives CYAN 10, MAGENTA 11, YELLOW
// 12, KEY 13 and FIFTH 14.
ChannelValues allFive(qint64 base) {
  return channels({{k5::globals::CYAN, base},
                   {k5::globals::MAGENTA, base + 1},
                   {k5::globals::YELLOW, base + 2},
                   {k5::globals::KEY, base + 3},
                   {k5::globals::FIFTH, base + 4}});
}

// Every pending value set, in the reverse of the sending order.
void setAll(PrinterSettingsEditor& editor) {
  // The networks are set first here and expected last. An apply that followed the order of the
  // edits would therefore fail the comparison.
  editor.setWifiNetworks(std::vector<k5::globals::WiFiNetwork>{protocol::makeWiFiNetwork("home", "secret"),
                                                               protocol::makeWiFiNetwork("shop", "other")});
  editor.setLaserOffset(LaserOffsetValue{1000, -2000, 3000, -4000});
  editor.setBeeperInterval(102);
  editor.setAutomaticDistanceControlMode(DistanceControlModeValue{1, 400});
  editor.setYResetSpeed(40);
  editor.setYSpeed(30);
  editor.setWifiCountryCode(QStringLiteral("AT"));
  editor.setWifiChannel(6);
  editor.setDwellTimeStart(200);
  editor.setDwellTimeMax(4000);
  // This map and the offset maps below hold a single channel, and one command each is expected:
  // channels that were not edited are not sent.
  editor.setPrintshotNum(channels({{k5::globals::KEY, 4}}));
  editor.setWheelDiameter(148060);
  editor.setHOffsets(channels({{k5::globals::MAGENTA, -7}}));
  editor.setVOffsetsDown(channels({{k5::globals::CYAN, 5}}));
  editor.setVOffsetsUp(channels({{k5::globals::FIFTH, -3}}));
  editor.setDisconnectBehaviour(k5::settings::CONTINUE);
  editor.setUvIntensity(70);
  // YELLOW stands before CYAN, against the order used in allFive, so the result shows whether the
  // edit order within a map survives.
  editor.setInkTemperature(channels({{k5::globals::YELLOW, 46}, {k5::globals::CYAN, 45}}));
}

// Sets all 18 values back to front, applies once and compares the whole command list, then checks
// that nothing is left pending.
TEST(PrinterSettingsEditorApply, SendsEveryValueInTheFixedOrderThenForgetsThem) {
  SettingsWorld world;
  setAll(world.editor);
  ASSERT_TRUE(world.editor.hasUnsavedChanges());
  // Created after setAll, so that the count at the end covers the apply alone.
  QSignalSpy changed(&world.editor, &PrinterSettingsEditor::changed);
  const ApplyResult result = world.editor.applyToPrinter();
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(describeAll(world.printer.commands), (std::vector<std::string>{
                                                     "inkTemperature YELLOW 46",  // edited first
                                                     "inkTemperature CYAN 45",
                                                     "uvIntensity 70",
                                                     "disconnectBehavior CONTINUE",
                                                     "vOffset UP FIFTH -3",
                                                     "vOffset DOWN CYAN 5",
                                                     "hOffset MAGENTA -7",
                                                     "wheelDiameter 148060",
                                                     "printshotNum KEY 4",
                                                     "dwellTimeMax 4000",
                                                     "dwellTimeStart 200",
                                                     "wifiChannel 6",
                                                     "wifiCountryCode AT",
                                                     "ySpeed 30",
                                                     "yResetSpeed 40",
                                                     "distctrlMode 1 400",
                                                     "beeperInterval 102",
                                                     "laserOffset 1000 -2000 3000 -4000",
                                                     "wifiNetworks home shop",
                                                 }));
  // The 18 values make 19 commands because the ink temperature holds two channels and each goes
  // out by itself. The 19 signals checked below are a different sum: 18 cleared values and one
  // closing signal.
  EXPECT_EQ(result.commandsSent, 19);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  EXPECT_EQ(changed.count(), 19);  // each of the 18 values, then once more
}

// The maps are set as horizontal, down, up and expected as up, down, horizontal: the editor's
// order between settings wins over the order of the edits.
TEST(PrinterSettingsEditorApply, CompleteOffsetMapsGoOutChannelByChannelThreeTimes) {
  SettingsWorld world;
  world.editor.setHOffsets(allFive(30));
  world.editor.setVOffsetsDown(allFive(20));
  world.editor.setVOffsetsUp(allFive(10));
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  std::vector<std::string> expected;
  // Has to list the channels in allFive's order, since the loops pair names[i] with base + i. With
  // i = 2 the first loop expects "vOffset UP YELLOW 12"; three loops of five make 15 lines.
  const char* names[] = {"CYAN", "MAGENTA", "YELLOW", "KEY", "FIFTH"};
  for (int i = 0; i < 5; ++i) expected.push_back("vOffset UP " + std::string(names[i]) + " " + std::to_string(10 + i));
  for (int i = 0; i < 5; ++i)
    expected.push_back("vOffset DOWN " + std::string(names[i]) + " " + std::to_string(20 + i));
  for (int i = 0; i < 5; ++i) expected.push_back("hOffset " + std::string(names[i]) + " " + std::to_string(30 + i));
  EXPECT_EQ(describeAll(world.printer.commands), expected);
}

// An apply without edits counts as a success, not a refusal, and still emits its closing signal
// although no value was cleared.
TEST(PrinterSettingsEditorApply, NothingPendingSendsNothingAndNotifiesOnce) {
  SettingsWorld world;
  QSignalSpy changed(&world.editor, &PrinterSettingsEditor::changed);
  EXPECT_TRUE(world.editor.applyToPrinter().ok());
  EXPECT_TRUE(world.printer.commands.empty());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(world.dialog(QStringLiteral("wifiNoticeDialog")), nullptr);
}

// Shows two rules for storing an equal value again. Integers, strings and the laser offset are
// compared by content and stay silent, while channel maps and the network list notify on every
// store. The running count goes 1, 2, 3, 5, 7, 8.
TEST(PrinterSettingsEditor, ValuesNotifyOnChangeMapsOnEveryStore) {
  PrinterSettingsEditor editor;
  QSignalSpy changed(&editor, &PrinterSettingsEditor::changed);
  editor.setUvIntensity(70);
  editor.setUvIntensity(70);  // the same integer
  EXPECT_EQ(changed.count(), 1);
  editor.setLaserOffset(LaserOffsetValue{1, 2, std::nullopt, std::nullopt});
  editor.setLaserOffset(LaserOffsetValue{1, 2, std::nullopt, std::nullopt});  // equal message
  EXPECT_EQ(changed.count(), 2);
  // The third field goes from nullopt to 0. An absent field and a zero must stay different,
  // because only the latter is a value to send.
  editor.setLaserOffset(LaserOffsetValue{1, 2, 0, std::nullopt});  // a field more is another message
  EXPECT_EQ(changed.count(), 3);
  editor.setPrintshotNum(channels({{k5::globals::CYAN, 3}}));
  editor.setPrintshotNum(channels({{k5::globals::CYAN, 3}}));  // a fresh map with the same contents
  EXPECT_EQ(changed.count(), 5);
  // An empty list is a pending value of its own, not the same as nothing set: the reset below
  // counts it among the values it clears.
  editor.setWifiNetworks(std::vector<k5::globals::WiFiNetwork>{});
  editor.setWifiNetworks(std::vector<k5::globals::WiFiNetwork>{});
  EXPECT_EQ(changed.count(), 7);
  editor.setWifiCountryCode(QStringLiteral("DE"));
  editor.setWifiCountryCode(QStringLiteral("DE"));
  EXPECT_EQ(changed.count(), 8);
  EXPECT_TRUE(editor.hasUnsavedChanges());

  // Starts the count again, so that the next number belongs to the reset only.
  changed.clear();
  // The eight signals so far came from five settings. The reset notifies per pending setting,
  // however often each one was stored.
  editor.reset();
  // uvIntensity, laserOffset, printshotNum, wifiNetworks, wifiCountryCode, then once more.
  EXPECT_EQ(changed.count(), 6);
  EXPECT_FALSE(editor.hasUnsavedChanges());
  changed.clear();
  editor.setPrintshotNum(std::nullopt);  // clearing what is not set is no change
  EXPECT_EQ(changed.count(), 0);
}

// Each refusal: the pending values before the apply, how it goes wrong, what reached the printer
// and what the message bar says. The edits stay in every case.
TEST(PrinterSettingsEditorApply, RefusalsSendNothingOrStopAndKeepTheEdits) {
  // One row of the table. arrange edits a fresh world and may also break its printer; sent lists
  // what was recorded before the apply gave up, and is empty where it refused before the first
  // command.
  struct Case {
    const char* name;
    std::function<void(SettingsWorld&)> arrange;
    ApplyOutcome outcome;
    std::vector<std::string> sent;
    QString message;
  };
  const std::vector<Case> cases = {
      {"unsigned -1",
       [](SettingsWorld& w) {
         w.editor.setYSpeed(30);
         // Below the range of an unsigned field. A plain cast to 32 bits would turn -1 into
         // 4294967295, so the check has to look at the 64-bit value.
         w.editor.setUvIntensity(-1);
       },
       ApplyOutcome::valueRefused,
       {},
       "UV intensity: value out of range - Nothing was saved"},
      {"unsigned 2^32",
       [](SettingsWorld& w) {
         // The valid UV intensity comes before the wheel diameter in the sending order. That
         // nothing was sent proves the whole set is checked first, not value by value while
         // sending.
         w.editor.setUvIntensity(70);
         // 4294967296 is one more than the largest 32-bit unsigned number; cut to 32 bits it would
         // become 0.
         w.editor.setWheelDiameter(4294967296);
       },
       ApplyOutcome::valueRefused,
       {},
       "Stepover correction: value out of range - Nothing was saved"},
      {"signed overflow in a map",
       [](SettingsWorld& w) {
         w.editor.setUvIntensity(70);
         // 2147483648 is one more than the largest signed 32-bit number. CYAN's 1 is valid, yet it
         // is held back too, and the message names the channel at fault.
         w.editor.setHOffsets(channels({{k5::globals::CYAN, 1}, {k5::globals::KEY, 2147483648}}));
       },
       ApplyOutcome::valueRefused,
       {},
       "Horizontal (Key (Black)): value out of range - Nothing was saved"},
      {"signed overflow in a message",
       [](SettingsWorld& w) {
         w.editor.setWheelDiameter(148000);
         // Only the first of the four fields is out of range; that is enough to refuse the whole
         // message, and with it the wheel diameter that would go out earlier.
         w.editor.setLaserOffset(LaserOffsetValue{std::numeric_limits<qint64>::max(), 0, 0, 0});
       },
       ApplyOutcome::valueRefused,
       {},
       "Laser offset: value out of range - Nothing was saved"},
      {"disconnected",
       [](SettingsWorld& w) {
         // Both values are valid here, so the connection alone causes the refusal. The pending
         // channel also makes the later check meaningful that no Wi-Fi notice opens.
         w.printer.set(false, std::nullopt);
         w.editor.setUvIntensity(70);
         w.editor.setWifiChannel(6);
       },
       ApplyOutcome::notConnected,
       {},
       "Printer not connected - Connect the korVane and try again"},
      {"third send fails",
       [](SettingsWorld& w) {
         // The index counts from zero: sends 0 and 1, UV intensity and wheel diameter, arrive, and
         // send 2, the Y speed, fails. The beeper interval behind it does not reach the printer
         // either.
         w.printer.failFrom = 2;
         w.editor.setUvIntensity(70);
         w.editor.setWheelDiameter(148000);
         w.editor.setYSpeed(30);
         w.editor.setBeeperInterval(100);
       },
       ApplyOutcome::sendFailed,
       {"uvIntensity 70", "wheelDiameter 148000"},
       "Not all settings reached the korVane - The changes are kept, save again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that neither recorded commands nor edits carry over into the
    // next one.
    SettingsWorld world;
    c.arrange(world);
    // Taken before the apply, because hasUnsavedChanges would still be true if only some of the
    // edits survived. Comparing the values shows that these stay as they were.
    const auto before = std::make_tuple(world.editor.uvIntensity(), world.editor.wheelDiameter(), world.editor.ySpeed(),
                                        world.editor.laserOffset(), world.editor.hOffsets());
    QSignalSpy changed(&world.editor, &PrinterSettingsEditor::changed);
    const ApplyResult result = world.editor.applyToPrinter();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(describeAll(world.printer.commands), c.sent);
    EXPECT_TRUE(world.editor.hasUnsavedChanges());
    // A failed apply clears nothing and also leaves out the closing signal that even an empty
    // successful one emits.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(
        (before == std::make_tuple(world.editor.uvIntensity(), world.editor.wheelDiameter(), world.editor.ySpeed(),
                                   world.editor.laserOffset(), world.editor.hOffsets())));
    EXPECT_EQ(world.messageBarText(), c.message);
    EXPECT_EQ(world.dialog(QStringLiteral("wifiNoticeDialog")), nullptr);
  }
}

// Sending is not undone or resumed. The first apply delivers the UV intensity and fails at the Y
// speed, both edits stay pending, and the second apply starts from the beginning, which is why
// "uvIntensity 70" is recorded twice.
TEST(PrinterSettingsEditorApply, AfterARefusedSendTheSameEditsGoOutWhenSavedAgain) {
  SettingsWorld world;
  world.printer.failFrom = 1;
  world.editor.setUvIntensity(70);
  world.editor.setYSpeed(30);
  EXPECT_EQ(world.editor.applyToPrinter().outcome, ApplyOutcome::sendFailed);
  // With -1 no send fails any more. The recorded commands are kept, so the final list spans both
  // applies.
  world.printer.failFrom = -1;
  EXPECT_TRUE(world.editor.applyToPrinter().ok());
  EXPECT_EQ(describeAll(world.printer.commands),
            (std::vector<std::string>{"uvIntensity 70", "uvIntensity 70", "ySpeed 30"}));
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
}

// Pins the moment the notice is created by noting how many commands were recorded when the host
// window gained a child. Five commands out while the notice is still visible show that the apply
// does not wait for the user.
TEST(PrinterSettingsEditorApply, TheWifiNoticeOpensBeforeTheChannelAndTheRestGoesOutWithoutWaiting) {
  SettingsWorld world;
  world.editor.setWifiNetworks(std::vector<k5::globals::WiFiNetwork>{protocol::makeWiFiNetwork("home", "pw")});
  world.editor.setYSpeed(30);
  world.editor.setWifiCountryCode(QStringLiteral("AT"));
  world.editor.setWifiChannel(36);
  world.editor.setUvIntensity(50);
  std::vector<std::size_t> sentWhenNoticeOpened;
  QDialog* notice = nullptr;
  // An event filter needs only the virtual function, so this local class works without Q_OBJECT.
  // Qt delivers ChildAdded directly while the child gets its parent, hence the count is taken in
  // the middle of the apply.
  struct Watch : QObject {
    std::function<void()> onChild;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::ChildAdded && onChild) onChild();
      // False lets the host handle the event as usual; true would swallow it and change the
      // behaviour under test.
      return false;
    }
  } watch;
  watch.onChild = [&] {
    if (notice == nullptr) sentWhenNoticeOpened.push_back(world.printer.commands.size());
  };
  // Installed only around the apply, so that other children the host gains are not recorded.
  world.host.installEventFilter(&watch);
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  world.host.removeEventFilter(&watch);
  notice = world.dialog(QStringLiteral("wifiNoticeDialog"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(world.editor.wifiNotice(), notice);
  // Has to stop the test when nothing was recorded, because front() on an empty vector is
  // undefined.
  ASSERT_FALSE(sentWhenNoticeOpened.empty());
  EXPECT_EQ(sentWhenNoticeOpened.front(), 1u);  // after the UV intensity, before the channel
  EXPECT_EQ(describeAll(world.printer.commands),
            (std::vector<std::string>{"uvIntensity 50", "wifiChannel 36", "wifiCountryCode AT", "ySpeed 30",
                                      "wifiNetworks home"}));
  EXPECT_EQ(notice->findChildren<QPushButton*>().size(), 1);
}

// The notice's text in an area of 500 x 500 and its one button in the window's language.
TEST(PrinterSettingsEditorApply, TheWifiNoticeShowsItsTextIn500By500WithOneLocalizedButton) {
  SettingsWorld world;
  // In place before the apply, since the notice is created during it and is expected to speak the
  // host's language.
  new AppLocalizationsScope(QStringLiteral("de"), &world.host);
  world.editor.setWifiChannel(36);
  ASSERT_TRUE(world.editor.applyToPrinter().ok());
  auto* notice = qobject_cast<DocumentDialog*>(world.dialog(QStringLiteral("wifiNoticeDialog")));
  ASSERT_NE(notice, nullptr);
  const AppLocalizations& german = AppLocalizations::of(&world.host);
  EXPECT_EQ(notice->titleLabel()->text(), german.settings_wifi_5GHZ_saveDialog_title());
  EXPECT_EQ(notice->view()->markdownText(), german.settings_wifi_5GHZ_saveDialog_content());
  // The size of the text view, not of the dialog around it.
  EXPECT_EQ(notice->view()->size(), QSize(500, 500));
  const QList<QPushButton*> buttons = notice->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  // The literal is needed beside the lookup below. If the German scope had no effect, button and
  // lookup could agree in another language and the second check alone would pass.
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("Schlie\u00dfen"));
  EXPECT_EQ(buttons[0]->text(), german.general_close());
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  // The dialog must be gone, not just hidden. Qt objects released with deleteLater live on until
  // deferred deletions are processed.
  flushDeletes();
  EXPECT_EQ(world.dialog(QStringLiteral("wifiNoticeDialog")), nullptr);
}

// ---- The discard question -------------------------------------------------------------------

TEST(PrinterSettingsEditorDiscard, NothingPendingAnswersTrueAtOnce) {
  SettingsWorld world;
  QObject caller;
  std::vector<bool> answers;
  // The answer is checked without running the event loop, so with nothing pending the callback has
  // to run before this call returns.
  world.editor.confirmDiscardChanges(&caller, [&](bool mayLeave) { answers.push_back(mayLeave); });
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(world.dialog(QStringLiteral("discardChangesDialog")), nullptr);
}

// Cancel, Escape and closing the window all mean stay: the answer is false and the edit remains.
// Discard and Save both answer true and leave nothing pending, but only Save sends the value.
TEST(PrinterSettingsEditorDiscard, EachWayOutOfTheDialogGivesItsAnswer) {
  // way is either the object name of a button to click or one of the words "escape" and "close",
  // which the loop handles itself.
  struct Case {
    const char* way;
    bool answer;
    bool pendingAfter;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"cancelButton", false, true, {}},
      {"discardButton", true, false, {}},
      {"saveButton", true, false, {"uvIntensity 70"}},
      {"escape", false, true, {}},
      {"close", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    SettingsWorld world;
    world.editor.setUvIntensity(70);
    QObject caller;
    std::vector<bool> answers;
    world.editor.confirmDiscardChanges(&caller, [&](bool mayLeave) { answers.push_back(mayLeave); });
    QDialog* dialog = world.dialog(QStringLiteral("discardChangesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(answers.empty());  // nothing before the user answers
    const auto buttons = dialog->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "Cancel");
    EXPECT_EQ(buttons[1]->text(), "Discard");
    EXPECT_EQ(buttons[2]->text(), "Save");
    // Converted to std::string because == on two char pointers would compare addresses, not text.
    if (std::string(c.way) == "escape") {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (std::string(c.way) == "close") {
      dialog->close();
    } else {
      world.answerDiscard(c.way);
    }
    // Compares the whole list, so a second call of the callback, for example when the dialog
    // closes after a click, fails as well.
    EXPECT_EQ(answers, std::vector<bool>{c.answer});
    EXPECT_EQ(world.editor.hasUnsavedChanges(), c.pendingAfter);
    EXPECT_EQ(describeAll(world.printer.commands), c.sent);
    EXPECT_FALSE(dialog->isVisible());
  }
}

// Saving from the dialog goes through the same refusal as a direct apply. The printer is
// disconnected after the edit, so the save fails, the answer becomes false and the edit is kept.
TEST(PrinterSettingsEditorDiscard, SaveThatFailsStays) {
  SettingsWorld world;
  world.editor.setUvIntensity(70);
  world.printer.set(false, std::nullopt);
  QObject caller;
  std::vector<bool> answers;
  world.editor.confirmDiscardChanges(&caller, [&](bool mayLeave) { answers.push_back(mayLeave); });
  world.answerDiscard("saveButton");
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(world.editor.hasUnsavedChanges());
  EXPECT_EQ(world.messageBarText(), "Printer not connected - Connect the korVane and try again");
}

TEST(PrinterSettingsEditorDiscard, OneDialogAtATimeSharesItsAnswerAndDropsGoneCallers) {
  SettingsWorld world;
  world.editor.setUvIntensity(70);
  QObject first;
  // On the heap, so that this caller can be destroyed while the question is still open.
  auto gone = std::make_unique<QObject>();
  std::vector<std::string> answers;
  world.editor.confirmDiscardChanges(&first, [&](bool a) { answers.push_back(a ? "first yes" : "first no"); });
  world.editor.confirmDiscardChanges(gone.get(), [&](bool a) { answers.push_back(a ? "gone yes" : "gone no"); });
  // Asks a second time for the same caller. Each call keeps its own callback, so this one is
  // answered beside the first instead of replacing it.
  world.editor.confirmDiscardChanges(&first, [&](bool a) { answers.push_back(a ? "third yes" : "third no"); });
  EXPECT_EQ(world.host.findChildren<QDialog*>(QStringLiteral("discardChangesDialog")).size(), 1);
  gone.reset();
  world.answerDiscard("discardButton");
  EXPECT_EQ(answers, (std::vector<std::string>{"first yes", "third yes"}));
  // The next question opens a new dialog.
  world.editor.setUvIntensity(71);
  world.editor.confirmDiscardChanges(&first, [&](bool a) { answers.push_back(a ? "again yes" : "again no"); });
  world.answerDiscard("cancelButton");
  EXPECT_EQ(answers.back(), "again no");
}

// The repeated 1500 is silent and the start time is a setting of its own, so three calls give two
// signals.
TEST(PrinterSettingsEditor, SettersNotifyOnlyOnChange) {
  kv::PrinterSettingsEditor editor;
  QSignalSpy editorChanged(&editor, &kv::PrinterSettingsEditor::changed);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeMax(1500);
  editor.setDwellTimeStart(20);
  EXPECT_EQ(editorChanged.count(), 2);
  EXPECT_TRUE(editor.hasUnsavedChanges());
}

}  // namespace
}  // namespace kv::test
