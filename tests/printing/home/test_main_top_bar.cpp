/*
 * Checks the bar at the top of the main page: which menu entries it offers, its badges and
 * colours, and what its buttons and entries set off. The entries are computed from the current
 * step, firmware, connection, operation state and updates, and most tests read them from the bar
 * without opening a menu. Others open the real menu and use mouse or keyboard, where the results
 * are recorded as called actions, pushed routes or commands sent to the printer. Tests that click
 * or ask for visibility show the screen first.
 */
#include "printing/home/main_top_bar.h"

#include "home_fixture.h"

#include "foundation/app_settings.h"
#include "foundation/route_stack.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/glyph_icon.h"
#include "l10n/app_localizations.h"
#include "support/widget_test_support.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

namespace kv::test {
namespace {

// A bar by itself, without the page around it, so the step is set directly in the state. It has no
// route stack; the test of the routes builds a second bar for that.
struct BarFixture : HomeStores {
  BarFixture() {
    bar = new MainTopBar({&state, &printer, options.get(), &settings, &actions, &navigator, nullptr}, &screen);
    bar->resize(1200, 56);
    state.setCurrentIndex(0);
  }
  // Without a version the device information stays as it was and only the connection changes. The
  // system version is separate from the firmware version, and a cloud artifact equal to it is not
  // offered.
  void firmware(std::optional<QString> version, bool connected = true, QString system = QStringLiteral("5.0.0")) {
    printer.setConnected(connected);
    if (version) {
      k5::DeviceInformation info;
      info.set_firmwareversion(version->toStdString());
      info.set_systemversion(system.toStdString());
      printer.setDeviceInformation(info);
    }
    printer.notifyListeners();
  }
  // A divider is an entry with an empty id and appears as "|", so the joined list also pins down
  // where the dividers stand.
  QStringList ids() const {
    QStringList out;
    for (const MenuEntry& e : bar->menuItems()) out << (e.id.isEmpty() ? QStringLiteral("|") : e.id);
    return out;
  }
  QStringList disabled() const {
    QStringList out;
    for (const MenuEntry& e : bar->menuItems()) {
      // Dividers are left out, as they can never be chosen.
      if (!e.id.isEmpty() && !e.enabled) out << e.id;
    }
    return out;
  }
  MainTopBar* bar = nullptr;
};

// The row that shows the open menu's entry of this text, or null.
QWidget* entryRow(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    // The action's text has its ampersands escaped for the menu, so the wanted text is escaped the
    // same way before the two are compared.
    if (auto* row = qobject_cast<QWidgetAction*>(action); row && row->text() == escapeMnemonics(text)) {
      return row->defaultWidget();
    }
  }
  return nullptr;
}

// One situation and the menu expected in it. Both lists are ids joined by spaces, in menu order;
// an empty cloud version means that no artifact is offered.
struct MenuRow {
  const char* name;
  int step;
  std::optional<QString> firmware;
  bool connected;
  k5::OperationState opState;
  bool pending;
  std::optional<QString> cloud;
  bool fileSelected;
  QString ids;
  QString disabled;
};

// Firmware from 2.1.3 to 2.1.21 on a connected printer opens the gate; otherwise only about and
// logs remain. Steps 0 and 1 put their own entries in front, steps 2 and 3 add none. A pending
// update comes before a cloud one, except while printing, when only the cloud download is offered.
// The cloud version must itself be a version no newer than the newest known and differ from the
// system's.
TEST(MainTopBar, MenuEntriesByStepFirmwareStateAndUpdates) {
  // The entries every open gate offers, whatever the step.
  const QString tail = QStringLiteral("refresh shutdown about logs");
  const MenuRow rows[] = {
      {"step 0, gate", 0, "2.1.3", true, k5::IDLE, false, {}, false, "dpi imageSize icc intensity | " + tail, ""},
      {"step 0, file selected",
       0,
       "2.1.3",
       true,
       k5::IDLE,
       false,
       {},
       true,
       "dpi imageSize icc intensity | " + tail,
       "dpi imageSize icc intensity"},
      {"step 1, idle",
       1,
       "2.1.21",
       true,
       k5::IDLE,
       false,
       {},
       false,
       "driveHome moveToPosition increment | " + tail,
       ""},
      {"step 1, printing",
       1,
       "2.1.21",
       true,
       k5::PRINTING,
       false,
       {},
       false,
       "driveHome moveToPosition increment | " + tail,
       "driveHome moveToPosition"},
      {"step 2", 2, "2.1.3", true, k5::IDLE, false, {}, false, tail, ""},
      {"step 3", 3, "2.1.3", true, k5::IDLE, false, {}, false, tail, ""},
      {"2.1.2", 2, "2.1.2", true, k5::IDLE, true, {}, false, "about logs", ""},
      {"newer than known", 2, "2.1.22", true, k5::IDLE, true, {}, false, "about logs", ""},
      {"disconnected", 2, "2.1.3", false, k5::IDLE, true, {}, false, "about logs", ""},
      {"pending update, idle", 2, "2.1.3", true, k5::IDLE, true, "2.1.20", false, "update " + tail, ""},
      {"pending update, uninitialized", 2, "2.1.3", true, k5::UNINITIALIZED, true, {}, false, "update " + tail, ""},
      {"pending update while printing, cloud still offered", 2, "2.1.3", true, k5::PRINTING, true, "2.1.20", false,
       "downloadUpdate " + tail, ""},
      {"cloud artifact", 2, "2.1.3", true, k5::IDLE, false, "2.1.20", false, "downloadUpdate " + tail, ""},
      {"cloud artifact newer than known", 2, "2.1.3", true, k5::IDLE, false, "2.1.22", false, tail, ""},
      {"cloud artifact equal to the system", 2, "2.1.3", true, k5::IDLE, false, "5.0.0", false, tail, ""},
      {"cloud artifact that is no version", 2, "2.1.3", true, k5::IDLE, false, "latest", false, tail, ""},
      {"cloud artifact without the gate", 2, "2.1.2", true, k5::IDLE, false, "2.1.20", false, "about logs", ""},
  };
  for (const MenuRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new fixture for each row, so that an update or artifact set for one row cannot leak into
    // the next.
    BarFixture f;
    f.firmware(row.firmware, row.connected);
    f.printer.setOpState(row.opState);
    if (row.pending) {
      k5::update::UpdateDetected update;
      update.set_version("2.1.21");
      f.printer.setPendingUpdate(update);
    }
    if (row.cloud) f.printer.setFirmwareUpdateArtifact(UpdateArtifact{{}, *row.cloud, {}});
    f.printer.notifyListeners();
    // A selected file leaves the preparation entries of step 0 in place but disables all four.
    f.options->setSelectedFile(row.fileSelected ? std::optional<QString>(QStringLiteral("fox")) : std::nullopt);
    f.state.setCurrentIndex(row.step);
    EXPECT_EQ(f.ids().join(' '), row.ids);
    EXPECT_EQ(f.disabled().join(' '), row.disabled);
    // The badge needs an update that can be acted on. The row for 2.1.2 has a pending update but a
    // closed gate, so it shows none.
    const bool badge = (row.pending && f.bar->values().gate && f.bar->values().printerUpdate) ||
                       f.bar->values().cloudOffer.has_value();
    EXPECT_EQ(f.bar->menuBadgeShown(), badge);
    // Ties the badge to the menu itself: it shows exactly when one of the two update entries is
    // there.
    EXPECT_EQ(f.bar->menuBadgeShown(), f.ids().contains("update") || f.ids().contains("downloadUpdate"));
  }
}

TEST(MainTopBar, EntriesAreFortyEightHighAndDividersSixteen) {
  BarFixture f;
  f.firmware(QStringLiteral("2.1.3"));
  for (const MenuEntry& e : f.bar->menuItems()) EXPECT_EQ(e.height, e.id.isEmpty() ? 16 : 48);
  // Step 1 begins with driveHome and moveToPosition, which puts increment at index 2.
  f.state.setCurrentIndex(1);
  const auto entries = f.bar->menuItems();
  EXPECT_EQ(entries[2].id, "increment");
  EXPECT_EQ(entries[2].tooltip,
            AppLocalizations::of(QCoreApplication::instance()).control_buttons_StepAxis_dia_description());
}

// Amber takes both conditions: step 0, and a preparation setting that differs from its initial
// value. Either a switched-off ICC profile or one changed ink is enough.
TEST(MainTopBar, MenuIconIsAmberOnlyOnStepZeroWithChangedPreparation) {
  BarFixture f;
  EXPECT_EQ(f.bar->menuIconColour(), QColor(Qt::white));
  f.settings.setApplyIccProfiles(false);
  EXPECT_EQ(f.bar->menuIconColour(), QColor::fromRgba(MainTopBar::kAmber));
  f.state.setCurrentIndex(1);
  EXPECT_EQ(f.bar->menuIconColour(), QColor(Qt::white));
  f.state.setCurrentIndex(0);
  // With the setting back at its first value the icon is white again, so the colour follows the
  // present values and not the fact that something was changed.
  f.settings.setApplyIccProfiles(true);
  EXPECT_EQ(f.bar->menuIconColour(), QColor(Qt::white));
  Intensities intensities = f.settings.intensities();
  // One channel at 99 already counts as changed; the whole set is read, altered and stored again.
  intensities[Channel::yellow] = 99;
  f.settings.setIntensities(intensities);
  EXPECT_EQ(f.bar->menuIconColour(), QColor::fromRgba(MainTopBar::kAmber));
}

// The badge warns of a connection outside the 5 GHz band. Channel 36 lies in that band and channel
// 11 in the 2.4 GHz one; the tooltip changes together with the badge.
TEST(MainTopBar, SettingsBadgeAndTooltipFollowTheWifiBand) {
  BarFixture f;
  const AppLocalizations& texts = AppLocalizations::of(QCoreApplication::instance());
  const auto channel = [&](unsigned c) {
    k5::settings::Settings s;
    s.set_wifichannel(c);
    f.printer.setSettings(s);
    f.printer.notifyListeners();
  };
  // Connected, before the printer reported its settings: channel 0.
  EXPECT_TRUE(f.bar->settingsBadgeShown());
  EXPECT_EQ(f.bar->settingsButton()->toolTip(), texts.main_appBar_No5Ghz());
  channel(36);
  EXPECT_FALSE(f.bar->settingsBadgeShown());
  EXPECT_EQ(f.bar->settingsButton()->toolTip(), texts.settings_title());
  channel(11);
  EXPECT_TRUE(f.bar->settingsBadgeShown());
  EXPECT_EQ(f.bar->settingsButton()->toolTip(), texts.main_appBar_No5Ghz());
  // Channel 11 is still the last one reported, but without a connection there is nothing to warn
  // about.
  f.firmware(std::nullopt, false);
  EXPECT_FALSE(f.bar->settingsBadgeShown());
  EXPECT_EQ(f.bar->settingsButton()->toolTip(), texts.settings_title());
}

TEST(MainTopBar, OfflineShowsTheTextAndTheButtonsOpenTheirRoutesAndActions) {
  BarFixture f;
  RecordingRouteHost host;
  // Lets the recording host stand in for the route stack the bar expects. Pushes are passed on,
  // and pop reports that nothing was closed.
  struct Stack : RouteStack {
    RecordingRouteHost* host;
    void pushNamed(const QString& r) override { host->pushNamed(r); }
    bool pop() override { return false; }
  } stack;
  stack.host = &host;
  auto* bar =
      new MainTopBar({&f.state, &f.printer, f.options.get(), &f.settings, &f.actions, &f.navigator, &stack}, &f.screen);
  // A child is visible only when its parents are, so the checks of isVisible need the screen
  // shown.
  f.screen.show();
  EXPECT_TRUE(bar->findChild<QWidget*>(QStringLiteral("printStepBar"))->isVisible());
  f.settings.setOfflineMode(true);
  EXPECT_TRUE(bar->findChild<QWidget*>(QStringLiteral("offlineText"))->isVisible());
  EXPECT_FALSE(bar->findChild<QWidget*>(QStringLiteral("printStepBar"))->isVisible());
  QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
  // Takes an entry's id directly, as if it had been chosen, without opening the menu.
  bar->onMenu(QStringLiteral("logs"));
  EXPECT_EQ(host.pushed, (std::vector<QString>{"/settings", "/logs"}));

  int abouts = 0;
  bool aboutConnected = false;
  f.actions.showAbout = [&](QWidget*, bool connected) { ++abouts, aboutConnected = connected; };
  bar->onMenu(QStringLiteral("about"));
  // An unknown id is ignored; the count of 1 below shows that it ran nothing.
  bar->onMenu(QStringLiteral("nonsense"));
  EXPECT_EQ(abouts, 1);
  EXPECT_TRUE(aboutConnected);
  EXPECT_EQ(bar->menuButton()->property("tutorialTarget").toString(), tutorialTargetName(TutorialTarget::menuButton));
  EXPECT_EQ(bar->settingsButton()->property("tutorialTarget").toString(),
            tutorialTargetName(TutorialTarget::settingsButton));
}

// Enter in the shutdown question sends nothing as it opens, the focus on Cancel: shutting the
// printer down takes a move to its button, where Enter presses it.
TEST(MainTopBar, EnterInTheShutdownQuestionSendsOnlyFromTheShutdownButton) {
  // -1: the focus as the question opens; otherwise the button that holds it.
  for (int focused = -1;; ++focused) {
    // The number of buttons is known only once the question is open, so the loop has no upper
    // bound and leaves from the inside. With two buttons, the rounds -1, 0 and 1 press Enter and
    // round 2 stops.
    SCOPED_TRACE(testing::Message() << "focus " << focused);
    BarFixture f;
    f.screen.show();
    f.bar->onMenu(QStringLiteral("shutdown"));
    QDialog* question = f.screen.findChild<QDialog*>(QStringLiteral("shutdownDialog"));
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    const QList<QAbstractButton*> buttons = question->findChildren<QAbstractButton*>();
    if (focused >= static_cast<int>(buttons.size())) break;
    if (focused < 0) {
      // The focus arrives through the event loop after opening, so it is waited for and not set by
      // the test.
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return question->findChild<QPushButton*>("cancelButton")->hasFocus(); }, 30000));
    } else {
      buttons[focused]->setFocus(Qt::TabFocusReason);
    }
    // The first half guards the index, as -1 stands for no button.
    const bool shutdown = focused >= 0 && buttons[focused]->objectName() == "confirmButton";
    // Enter may close the question and delete it. The guarded pointer is then null, and deleting
    // null at the end of the round does nothing.
    QPointer<QDialog> watched(question);
    // Drops what was sent earlier, so that only the effect of the key is counted.
    f.printer.commands.clear();
    ASSERT_TRUE(pressWhenActive(question, Qt::Key_Return));
    if (shutdown) {
      ASSERT_EQ(f.printer.commands.size(), 1u);
      EXPECT_TRUE(f.printer.commands.front().has_shutdown());
    } else {
      // The message is built only when the check fails, and then the list has a first command to
      // print.
      EXPECT_TRUE(f.printer.commands.empty()) << f.printer.commands.front().ShortDebugString();
    }
    delete watched.data();
  }
}

TEST(MainTopBar, PreparationEntriesShowTheirTilesAndOpenTheirDialogs) {
  // Declared before the fixture, so it outlives the widgets that are drawn with it.
  ScopedTheme theme;
  BarFixture f;
  f.screen.show();
  QStringList opened;
  f.actions.dpi = [&](QWidget*) { opened << "dpi"; };
  f.actions.icc = [&](QWidget*) { opened << "icc"; };
  f.actions.imageSize = [&](QWidget*) { opened << "imageSize"; };
  f.actions.intensity = [&](QWidget*) { opened << "intensity"; };
  Intensities intensities = f.settings.intensities();
  // An intensity away from its initial value is what gives the intensity tile's label the colour
  // checked below.
  intensities[Channel::key] = 90;
  f.settings.setIntensities(intensities);
  const AppLocalizations& texts = AppLocalizations::of(QCoreApplication::instance());
  const QString entries[] = {texts.general_dpi(), texts.prepare_image_size(), texts.general_icc(),
                             texts.prepare_intensities()};
  // Choosing an entry ends the menu, so each round opens a new one and also checks the tiles anew.
  for (const QString& text : entries) {
    QTest::mouseClick(f.bar->menuButton(), Qt::LeftButton);
    auto* menu = f.bar->findChild<QMenu*>(QStringLiteral("mainMenu"));
    ASSERT_NE(menu, nullptr);
    auto* dpi = menu->findChild<QWidget*>(QStringLiteral("dpiMenuTile"));
    ASSERT_NE(dpi, nullptr);
    EXPECT_EQ(dpi->findChild<QLabel*>(QStringLiteral("tileLabel"))->text(), "600x720 DPI");
    ASSERT_NE(menu->findChild<QWidget*>(QStringLiteral("applyIccSwitch")), nullptr);
    auto* intensity = menu->findChild<QWidget*>(QStringLiteral("intensityMenuTile"));
    ASSERT_NE(intensity, nullptr);
    EXPECT_EQ(shownTextColour(intensity->findChild<QLabel*>(QStringLiteral("tileLabel"))),
              QColor::fromRgba(0xFFFCCD32));
    QWidget* entry = entryRow(menu, text);
    ASSERT_NE(entry, nullptr);
    // The rows are widgets of their own inside the menu, so the click goes to the row and not to
    // the menu.
    QTest::mouseClick(entry, Qt::LeftButton);
    // An old menu left under the bar would be found by name in the next round in place of the new
    // one.
    delete menu;
  }
  EXPECT_EQ(opened, QStringList({"dpi", "imageSize", "icc", "intensity"}));
}

// Precise positioning shows its icon as the preparation entries do, another one in service mode.
TEST(MainTopBar, PrecisePositioningShowsAnIconThatDiffersInServiceMode) {
  BarFixture f;
  f.state.setCurrentIndex(1);
  f.screen.show();
  const AppLocalizations& texts = AppLocalizations::of(QCoreApplication::instance());
  for (const bool servix : {false, true}) {
    SCOPED_TRACE(servix ? "service mode" : "normal");
    // Changed while no menu is open; the menu built by the next click has to show it.
    f.settings.setServixMode(servix);
    QTest::mouseClick(f.bar->menuButton(), Qt::LeftButton);
    auto* menu = f.bar->findChild<QMenu*>(QStringLiteral("mainMenu"));
    ASSERT_NE(menu, nullptr);
    auto* tile = menu->findChild<QWidget*>(QStringLiteral("axisControlMenuTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("tileIcon"))->text(),
              glyphText(servix ? glyph::build : glyph::controlCamera));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("tileLabel"))->text(), texts.control_buttons_StepAxis());
    EXPECT_NE(entryRow(menu, texts.control_buttons_StepAxis()), nullptr);
    delete menu;
  }
}

// An entry whose condition went while the menu stood open runs nothing when its row is clicked.
TEST(MainTopBar, AnEntryWhoseConditionWentWhileTheMenuWasOpenRunsNothing) {
  BarFixture f;
  f.firmware(QStringLiteral("2.1.21"));
  f.printer.setOpState(k5::IDLE);
  f.printer.notifyListeners();
  f.state.setCurrentIndex(1);
  f.screen.show();
  QTest::mouseClick(f.bar->menuButton(), Qt::LeftButton);
  auto* menu = f.bar->findChild<QMenu*>(QStringLiteral("mainMenu"));
  ASSERT_NE(menu, nullptr);
  QWidget* row = entryRow(menu, AppLocalizations::of(QCoreApplication::instance()).control_buttons_ResetToStart());
  ASSERT_NE(row, nullptr);
  // Proves that the entry could be chosen when the menu opened; otherwise the silence after the
  // click would say nothing about the change that follows.
  ASSERT_TRUE(row->isEnabled());
  f.printer.setOpState(k5::PRINTING);
  f.printer.notifyListeners();
  // From here on, a recorded command can only come from the click.
  f.printer.commands.clear();
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_TRUE(f.printer.commands.empty()) << f.printer.commands.front().ShortDebugString();
  delete menu;
}

// The menu from the keyboard: the arrows move over the entries that can be chosen, Enter and
// Space run the current one and close the menu, Escape closes it and runs nothing.
TEST(MainTopBar, TheMenuAnswersTheKeys) {
  // Step and operation state decide which entries can be chosen, the keys are sent in order, and
  // opened names the action that must have run, or is empty for none.
  struct Case {
    const char* name;
    int step;
    k5::OperationState opState;
    std::vector<Qt::Key> keys;
    const char* opened;
  };
  // Past the divider, the highlight starts on driveHome, and five steps down lead over
  // moveToPosition, increment, refresh and shutdown to about, so the divider takes no step. While
  // printing, driveHome and moveToPosition are disabled, so the highlight starts on increment and
  // Enter alone opens axisControl.
  const Case cases[] = {
      // The menu opens with its first entry that can be chosen highlighted.
      {"return", 0, k5::IDLE, {Qt::Key_Return}, "dpi"},
      {"enter", 0, k5::IDLE, {Qt::Key_Down, Qt::Key_Enter}, "imageSize"},
      {"space", 0, k5::IDLE, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Space}, "dpi"},
      {"escape", 0, k5::IDLE, {Qt::Key_Down, Qt::Key_Escape}, ""},
      {"past the divider",
       1,
       k5::IDLE,
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
       "about"},
      {"the entry in its tooltip", 1, k5::IDLE, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "axisControl"},
      {"past the entries that are off", 1, k5::PRINTING, {Qt::Key_Return}, "axisControl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    f.firmware(QStringLiteral("2.1.3"));
    f.printer.setOpState(c.opState);
    f.printer.notifyListeners();
    f.state.setCurrentIndex(c.step);
    QStringList opened;
    f.actions.dpi = [&](QWidget*) { opened << "dpi"; };
    f.actions.imageSize = [&](QWidget*) { opened << "imageSize"; };
    f.actions.axisControl = [&](QWidget*) { opened << "axisControl"; };
    f.actions.showAbout = [&](QWidget*, bool) { opened << "about"; };
    f.screen.show();
    QTest::mouseClick(f.bar->menuButton(), Qt::LeftButton);
    // A guarded pointer, as the menu may be deleted once a key has closed it.
    QPointer<QMenu> menu = f.bar->findChild<QMenu*>(QStringLiteral("mainMenu"));
    ASSERT_FALSE(menu.isNull());
    // The keys go to the menu's native window, which has to be on screen to take them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Through the menu's window, so that the keys reach the focused row as a user's do.
    for (Qt::Key key : c.keys) QTest::keyClick(menu->windowHandle(), key);
    EXPECT_EQ(opened.join(' ').toStdString(), c.opened);
    // Closing may finish only in the event loop. Gone and hidden both count as closed, for Escape
    // as well as for a chosen entry.
    QTRY_VERIFY_WITH_TIMEOUT(menu.isNull() || !menu->isVisible(), 30000);
    delete menu.data();
  }
}

}  // namespace
}  // namespace kv::test
