// The settings page: its menu beside the selected page or in a drawer, the firmware notice, the
// discard question when switching or leaving, and the advanced settings' nested navigator.
#include "settings/settings_fixture.h"
#include "settings/pages/page_driving.h"

#include "controls/widgets/firmware_requirement_notice.h"
#include "foundation/app_settings.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/card_tile.h"
#include "foundation/widgets/dropdown_field.h"
#include "printing/print_options_model.h"
#include "settings/pages/advanced_settings.h"
#include "settings/pages/app_settings_page.h"
#include "settings/pages/head_pages.h"
#include "settings/pages/motion_pages.h"
#include "settings/pages/problem_solving_page.h"
#include "settings/pages/settings_app_bar.h"
#include "settings/pages/settings_frame.h"
#include "settings/pages/settings_page.h"

#include "l10n/app_localizations_scope.h"
#include "support/widget_test_support.h"
#include "foundation/theme.h"

#include <map>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace kv::test {
namespace {

// Drives the settings page with real mouse and key events, then checks what it shows, which
// commands reached the printer and which routes the root stack was asked for. A page test builds a
// PageWorld, sets the printer, offline mode or width it needs, calls makePage and goes on through
// click and shown. Pending edits sit in the fixture's one editor, so an edit made on a speeds page
// or a nested page raises the same discard question. Leaving the page only raises a counter here,
// so the page stays usable afterwards. The later tests measure real geometry at 640 px in several
// languages, so they let layouts settle before they read sizes.
class CountingStack : public RouteStack {
 public:
  // Records the name and shows nothing, so a test can compare the whole sequence of pushes.
  void pushNamed(const QString& route) override { pushed << route; }
  // Reports success without removing anything: a test can go on clicking in the page after it has
  // asked to leave.
  bool pop() override {
    ++pops;
    return true;
  }
  QStringList pushed;
  int pops = 0;
};

// The default width of 900 is well above the 600 px limit, so the menu stands beside the page
// unless a test passes a smaller width.
struct PageWorld : SettingsWorld {
  explicit PageWorld(int width = 900) {
    // The app settings section finds the print options in the registry.
    if (!serviceLocator().isRegistered<PrintOptionsModel>()) {
      // This has to be in place before makePage, because a new page opens on the app settings.
      serviceLocator().registerSingleton<PrintOptionsModel>(std::make_unique<PrintOptionsModel>(loaded.prefs));
    }
    setRootRouteStack(&stack);
    host.resize(width, 700);
  }
  // The destructor body runs before the member stack is destroyed, so the root pointer is cleared
  // while the stack is still there. A test that returns early from a failed ASSERT passes through
  // here too.
  ~PageWorld() { setRootRouteStack(nullptr); }
  // The page takes the host's size, so the width given to the constructor decides between menu
  // panel and drawer. The host is its parent; the returned pointer is only borrowed. Settings that
  // must hold from the first frame have to be set before this call.
  SettingsPage* makePage() {
    page = new SettingsPage(stores(), &host);
    page->resize(host.size());
    page->show();
    QApplication::processEvents();  // lays the menu out
    return page;
  }
  // The entry is an index into the current menu, which has a single item in offline mode. A failed
  // ASSERT in this helper leaves only the helper, not the calling test. Pending deletions are run
  // before it returns, so that callers look at the new content and not at the replaced one.
  void click(int entry) {
    ASSERT_LT(size_t(entry), page->menuEntries().size());
    QTest::mouseClick(page->menuEntries()[size_t(entry)], Qt::LeftButton);
    flushDeletes();
  }
  template <typename T>
  T* shown() const {
    // findChild looks below the content and not at the content itself. The firmware notice is the
    // content widget, which is why the tests reach it with qobject_cast instead of through here.
    return page->content() != nullptr ? page->content()->findChild<T*>() : nullptr;
  }
  int openDiscardDialogs() const {
    int n = 0;
    // A dialog that was answered can remain a child of the host until it is deleted, so only
    // visible ones count as open.
    for (QDialog* d : host.findChildren<QDialog*>(QStringLiteral("discardChangesDialog"))) n += d->isVisible() ? 1 : 0;
    return n;
  }
  // A pending vertical speed, dragged on the speeds page.
  void editSpeed() {
    click(SettingsPage::speeds);
    auto* speed = shown<SpeedPage>();
    ASSERT_NE(speed, nullptr);
    dragSlider(speed->ySpeed().slider, 13);
    // Guards the tests that build on this: if the drag left the stored value as it was, no
    // question would appear and a switch without one would say nothing about edits.
    ASSERT_TRUE(editor.hasUnsavedChanges());
  }

  CountingStack stack;
  SettingsPage* page = nullptr;
};

TEST(SettingsPage, OfflineShowsOnlyTheAppSettingsSelected) {
  PageWorld world;
  // Set before the page exists, so the menu is built short from the start.
  world.settings().setOfflineMode(true);
  world.makePage();
  ASSERT_EQ(world.page->menuEntries().size(), 1u);
  EXPECT_TRUE(world.page->menuEntries()[0]->selected());
  EXPECT_NE(world.shown<AppSettingsPage>(), nullptr);
  world.settings().setOfflineMode(false);
  // The same page follows the change while it is open: its menu grows from one entry to seven
  // without a new makePage.
  EXPECT_EQ(world.page->menuEntries().size(), 7u);
}

TEST(SettingsPage, WithoutFirmware213EveryEntryButTheAppSettingsShowsTheNotice) {
  struct Case {
    const char* name;
    bool connected;
    const char* firmware;
  };
  // Each case breaks one condition alone. The first has a new enough firmware but no connection,
  // the second a connection with 2.1.2, one step below the required 2.1.3.
  for (const Case& c : {Case{"disconnected", false, "2.1.21"}, Case{"2.1.2", true, "2.1.2"}}) {
    SCOPED_TRACE(c.name);
    PageWorld world;
    world.printer.set(c.connected, QString::fromLatin1(c.firmware));
    world.makePage();
    EXPECT_NE(world.shown<AppSettingsPage>(), nullptr);
    // The loop covers the rest of the menu; the app settings, which need no printer, are checked
    // before it and once more after it.
    for (int entry = SettingsPage::wifi; entry < SettingsPage::entryCount; ++entry) {
      world.click(entry);
      auto* notice = qobject_cast<FirmwareRequirementNotice*>(world.page->content());
      ASSERT_NE(notice, nullptr) << entry;
      EXPECT_EQ(notice->requiredVersion(), "2.1.3");
    }
    world.click(SettingsPage::appSettings);
    EXPECT_NE(world.shown<AppSettingsPage>(), nullptr);
  }
  // Connecting a printer that has it replaces the notice by the page.
  PageWorld world;
  world.printer.set(false, QStringLiteral("2.1.21"));
  world.makePage();
  world.click(SettingsPage::speeds);
  ASSERT_NE(qobject_cast<FirmwareRequirementNotice*>(world.page->content()), nullptr);
  // 2.1.21 meets the required 2.1.3 only if the parts are compared as numbers, 21 against 3.
  // Compared as text, the 2 would sort before the 3 and the notice would stay.
  world.printer.set(true, QStringLiteral("2.1.21"));
  // No click happens here, so the deletions that click would have run are run by hand before
  // looking for the new page.
  flushDeletes();
  EXPECT_NE(world.shown<SpeedPage>(), nullptr);
}

TEST(SettingsPage, EachEntryShowsItsPageUnderAFreshKeyAndTheSaveButtonFollowsTheEdits) {
  PageWorld world;
  world.makePage();
  EXPECT_EQ(world.page->selectedEntry(), SettingsPage::appSettings);
  // The key counts content changes: 0 for the page shown first, 1 after calibration, 2 after the
  // ink temperature.
  EXPECT_EQ(world.page->contentKey(), 0);
  world.click(SettingsPage::calibration);
  EXPECT_EQ(world.page->contentKey(), 1);
  // The content widget carries the same number as a property, which ties the key to the widget
  // that is really shown.
  EXPECT_EQ(world.page->content()->property("contentKey").toInt(), 1);
  EXPECT_TRUE(world.page->menuEntries()[SettingsPage::calibration]->selected());
  EXPECT_FALSE(world.page->menuEntries()[SettingsPage::appSettings]->selected());
  world.click(SettingsPage::inkTemperature);
  EXPECT_EQ(world.page->contentKey(), 2);
  ASSERT_NE(world.page->content()->findChild<SettingsPageHeader*>(), nullptr);
  EXPECT_TRUE(world.page->content()->findChild<SettingsPageHeader*>()->topLevel());

  world.editSpeed();
  ASSERT_NE(world.page->saveButton(), nullptr);
  EXPECT_TRUE(world.page->saveButton()->isVisible());
  QTest::mouseClick(world.page->saveButton(), Qt::LeftButton);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
  EXPECT_FALSE(world.page->saveButton()->isVisible());
  // The list has been filling since the world was made, so a size of one also shows that walking
  // through the entries sent nothing.
  ASSERT_EQ(world.printer.commands.size(), 1u);
  EXPECT_TRUE(world.printer.commands[0].has_settingsyspeed());
}

// The columns are the three outcomes of the question. Cancel stays and keeps the edits, discard
// switches and drops them, save switches after sending one command; saved edits no longer count as
// unsaved.
TEST(SettingsPage, AnotherEntryWithEditsAsksFirstCancelDiscardOrSave) {
  struct Case {
    const char* button;
    bool switched;
    bool editsKept;
    size_t sent;
  };
  for (const Case& c : {Case{"cancelButton", false, true, 0}, Case{"discardButton", true, false, 0},
                        Case{"saveButton", true, false, 1}}) {
    SCOPED_TRACE(c.button);
    PageWorld world;
    world.makePage();
    world.editSpeed();
    // Taken after editSpeed, whose own click already raised the key to 1. A switch must therefore
    // end at 2, and a cancel must leave 1.
    const int key = world.page->contentKey();
    world.click(SettingsPage::wifi);
    ASSERT_EQ(world.openDiscardDialogs(), 1);
    // The selection may not move while the question is open, or cancelling would have to undo a
    // switch.
    EXPECT_EQ(world.page->selectedEntry(), SettingsPage::speeds);
    world.answerDiscard(c.button);
    flushDeletes();
    EXPECT_EQ(world.page->selectedEntry(), c.switched ? SettingsPage::wifi : SettingsPage::speeds);
    EXPECT_EQ(world.page->contentKey(), c.switched ? key + 1 : key);
    EXPECT_EQ(world.editor.hasUnsavedChanges(), c.editsKept);
    EXPECT_EQ(world.printer.commands.size(), c.sent);
  }
}

// Every page's title stands as far from the divider as the others, the advanced list's (a
// sub-page whose back arrow is hidden at its root) too; once its arrow shows, the arrow stands first.
TEST(SettingsPage, EveryPagesTitleStandsAsFarFromTheDivider) {
  for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    PageWorld world;
    world.host.setLayoutDirection(direction);
    world.makePage();
    // The title's distance from the content's start side.
    auto indent = [&world](QLabel* title) {
      // Title and content are different widgets, so the title's origin is mapped into the
      // content's coordinates before measuring.
      const QRect r(title->mapTo(world.page->content(), QPoint(0, 0)), title->size());
      // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A title 100 px
      // wide at x 484 in a 600 px content has right() 583, and 600 - 583 - 1 gives 16, the same as
      // a left edge at 16 in the other direction.
      return world.page->content()->layoutDirection() == Qt::RightToLeft
                 ? world.page->content()->width() - r.right() - 1
                 : r.left();
    };
    // Several pages with a title can exist at once, since a nested page lies over the list that
    // opened it; the first visible title is the one on show.
    auto shownTitle = [&world] {
      for (auto* title : world.page->content()->findChildren<QLabel*>(QStringLiteral("settingsPageTitle"))) {
        if (title->isVisible()) return title;
      }
      // The cast gives both return statements the type QLabel*, which the lambda's deduced return
      // type requires.
      return static_cast<QLabel*>(nullptr);
    };
    world.click(SettingsPage::speeds);
    ASSERT_NE(shownTitle(), nullptr);
    // The speeds page sets the measure for the advanced list; the next line pins it to 16 px, so
    // both cannot drift together.
    const int expected = indent(shownTitle());
    EXPECT_EQ(expected, 16);
    world.click(SettingsPage::advanced);
    // The new content has to be laid out before its positions mean anything.
    QApplication::processEvents();
    ASSERT_NE(shownTitle(), nullptr);
    EXPECT_EQ(indent(shownTitle()), expected);

    // A tile is found by its object name, the prefix settingsTile_ followed by the route without
    // its slash.
    QTest::mouseClick(world.page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_dwell_time")),
                      Qt::LeftButton);
    QApplication::processEvents();
    auto* sub = qobject_cast<SettingsSubPage*>(world.page->advancedNavigator()->currentPage());
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->header()->backButton()->isVisible());
    // With the arrow shown ahead of it, the title must start further in than on a page without
    // one.
    EXPECT_GT(indent(sub->header()->titleLabel()), expected);
  }
}

TEST(SettingsPage, TheSubPagesBackAndThePagesBackShareOneDialog) {
  PageWorld world;
  world.makePage();
  world.click(SettingsPage::advanced);
  QTest::mouseClick(world.page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_dwell_time")), Qt::LeftButton);
  auto* sub = qobject_cast<SettingsSubPage*>(world.page->advancedNavigator()->currentPage());
  ASSERT_NE(sub, nullptr);
  auto* dwell = sub->findChild<DwellTimePage*>();
  // The typed value becomes a pending edit in the shared editor, so both back buttons have
  // something to ask about.
  typeInto(dwell->maximumField(), QStringLiteral("12"));
  QTest::mouseClick(sub->header()->backButton(), Qt::LeftButton);
  ASSERT_EQ(world.openDiscardDialogs(), 1);
  // While it is open, the page's back and the menu are ignored.
  QTest::mouseClick(world.page->appBar()->backButton(), Qt::LeftButton);
  // Goes through the usual helper, yet neither a second dialog nor a changed selection may follow.
  world.click(SettingsPage::wifi);
  EXPECT_EQ(world.openDiscardDialogs(), 1);
  EXPECT_EQ(world.page->selectedEntry(), SettingsPage::advanced);
  world.answerDiscard("cancelButton");
  EXPECT_EQ(world.stack.pops, 0);
  // Cancelling answers for the sub-page's back as well: the nested page stays on top of the list,
  // and the root stack has not been touched.
  EXPECT_EQ(world.page->advancedNavigator()->routes(), (QStringList{"/", "/dwell_time"}));

  // The page's back asks the same question; discarding leaves the page.
  QTest::mouseClick(world.page->appBar()->backButton(), Qt::LeftButton);
  ASSERT_EQ(world.openDiscardDialogs(), 1);
  world.answerDiscard("discardButton");
  // The root stack is popped once although a nested page was open, so the page's back leaves the
  // settings as a whole instead of going up one nested level.
  EXPECT_EQ(world.stack.pops, 1);
  EXPECT_FALSE(world.editor.hasUnsavedChanges());
}

TEST(SettingsPage, WithoutEditsBackLeavesAtOnce) {
  PageWorld world;
  world.makePage();
  QTest::mouseClick(world.page->appBar()->backButton(), Qt::LeftButton);
  EXPECT_EQ(world.openDiscardDialogs(), 0);
  EXPECT_EQ(world.stack.pops, 1);
  // Possible after leaving only because the counting stack keeps the page; the logs route goes to
  // that same root stack.
  QTest::mouseClick(world.page->appBar()->logsButton(), Qt::LeftButton);
  EXPECT_EQ(world.stack.pushed, QStringList{"/logs"});
}

TEST(AdvancedSettings, ListsTheServiceEntriesOnlyInServiceModeAndServixModeLast) {
  PageWorld world;
  world.makePage();
  world.click(SettingsPage::advanced);
  // Looks the list up on every call, so it does not hold on to a widget that a change of mode may
  // have replaced.
  auto routes = [&] {
    QStringList out;
    for (CardTile* tile : world.page->content()->findChild<AdvancedSettingsList*>()->tiles()) out << tile->route();
    return out;
  };
  // Order matters here, as the whole lists are compared: the fixed entries first, the service
  // entry behind them, and the service mode entry at the end in both states.
  const QStringList fixed = {"/dwell_time",           "/uv_intensity",   "/beeper_len",    "/laser_offset",
                             "/disconnect_behaviour", "/ink_shot_count", "/wheel_diameter"};
  EXPECT_EQ(routes(), fixed + QStringList{"/servix_mode"});
  world.settings().setServixMode(true);
  flushDeletes();
  EXPECT_EQ(routes(), fixed + (QStringList{"/problemsolving", "/servix_mode"}));
  QTest::mouseClick(world.page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_problemsolving")),
                    Qt::LeftButton);
  auto* sub = qobject_cast<SettingsSubPage*>(world.page->advancedNavigator()->currentPage());
  ASSERT_NE(sub, nullptr);
  // The page id is the route without its leading slash.
  EXPECT_EQ(sub->pageId(), "problemsolving");
  EXPECT_EQ(sub->header()->titleLabel()->text(), "Problem solving");
  EXPECT_EQ(sub->header()->infoButton(), nullptr);  // a title only
}

TEST(AdvancedSettings, AnUnknownRouteIsTheDefaultPlaceholder) {
  PageWorld world;
  world.makePage();
  world.click(SettingsPage::advanced);
  // The menu's own pages are no nested routes either.
  for (const QString& route : {QStringLiteral("/nowhere"), QStringLiteral("/speed"), QStringLiteral("/Dwell_time")}) {
    SCOPED_TRACE(route.toStdString());
    // An unknown route is still pushed and reported as a success; what tells it apart is the
    // placeholder page on top. "/Dwell_time" differs from a known route only in its capital, so
    // the lookup is case-sensitive.
    ASSERT_TRUE(world.page->advancedNavigator()->pushNamed(route));
    auto* sub = qobject_cast<SettingsSubPage*>(world.page->advancedNavigator()->currentPage());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->pageId(), "default");
    EXPECT_EQ(sub->header()->titleLabel()->text(), "default");
    EXPECT_EQ(sub->header()->infoButton(), nullptr);
    EXPECT_NE(sub->findChild<QWidget*>(QStringLiteral("defaultPlaceholder")), nullptr);
    // Goes back to the list, so that each route is tried from the same starting stack.
    QTest::mouseClick(sub->header()->backButton(), Qt::LeftButton);
    flushDeletes();
  }
}

TEST(AdvancedSettings, StartsAgainAtTheListWhenSelectedAfterAnotherEntry) {
  PageWorld world;
  world.makePage();
  world.click(SettingsPage::advanced);
  QTest::mouseClick(world.page->findChild<QAbstractButton*>(QStringLiteral("settingsTile_beeper_len")), Qt::LeftButton);
  EXPECT_EQ(world.page->advancedNavigator()->routes(), (QStringList{"/", "/beeper_len"}));
  world.click(SettingsPage::advanced);  // the same entry again keeps the stack
  EXPECT_EQ(world.page->advancedNavigator()->routes(), (QStringList{"/", "/beeper_len"}));
  world.click(SettingsPage::wifi);
  // Coming from another entry builds the nested navigator anew, so only its root is left. The
  // navigator is fetched again for each check for the same reason.
  world.click(SettingsPage::advanced);
  EXPECT_EQ(world.page->advancedNavigator()->routes(), QStringList{"/"});
}

TEST(SettingsPage, Below600TheMenuIsADrawerThatClosesOnSelection) {
  {
    // This world has its own scope because its destructor clears the root stack. If it lived on
    // beside the second world, it could clear the pointer that one had set. 600 is the narrowest
    // width that keeps the panel.
    PageWorld world(600);
    world.makePage();
    EXPECT_FALSE(world.page->narrow());
    EXPECT_TRUE(world.page->menuPanel()->isVisible());
    EXPECT_EQ(world.page->menuPanel()->width(), 270);
    EXPECT_FALSE(world.page->appBar()->drawerButton()->isVisible());
    EXPECT_TRUE(world.page->appBar()->backButton()->isVisible());
  }
  // One pixel less, and the menu moves into the drawer, which starts closed.
  PageWorld world(599);
  world.makePage();
  EXPECT_TRUE(world.page->narrow());
  EXPECT_FALSE(world.page->menuPanel()->isVisible());
  EXPECT_FALSE(world.page->drawerOpen());
  ASSERT_TRUE(world.page->appBar()->drawerButton()->isVisible());
  QTest::mouseClick(world.page->appBar()->drawerButton(), Qt::LeftButton);
  ASSERT_TRUE(world.page->drawerOpen());
  EXPECT_TRUE(world.page->menuEntries()[0]->isVisible());
  // A press beside the drawer closes it.
  QTest::mouseClick(world.page->drawer()->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(590, 300));
  EXPECT_FALSE(world.page->drawerOpen());
  // Chosen by keys: the drawer closes once the entry is selected.
  QTest::mouseClick(world.page->appBar()->drawerButton(), Qt::LeftButton);
  // The entry can take the focus only while the drawer is open, so the drawer button is pressed
  // first.
  world.page->menuEntries()[SettingsPage::calibration]->setFocus();
  QTest::keyClick(world.page->menuEntries()[SettingsPage::calibration], Qt::Key_Space);
  flushDeletes();
  EXPECT_EQ(world.page->selectedEntry(), SettingsPage::calibration);
  EXPECT_FALSE(world.page->drawerOpen());

  // With edits, a cancelled switch leaves the drawer open.
  world.editor.setBeeperInterval(7);
  // The edit was made straight in the editor, with no field of the shown page involved; that is
  // enough to raise the question on the next switch.
  QTest::mouseClick(world.page->appBar()->drawerButton(), Qt::LeftButton);
  world.click(SettingsPage::wifi);
  world.answerDiscard("cancelButton");
  EXPECT_TRUE(world.page->drawerOpen());
  EXPECT_EQ(world.page->selectedEntry(), SettingsPage::calibration);

  // Widening the window brings the panel back and the drawer away.
  world.page->resize(800, 700);
  // The page is resized directly and not through the host, so its own width is what decides.
  EXPECT_FALSE(world.page->narrow());
  EXPECT_FALSE(world.page->drawerOpen());
  EXPECT_TRUE(world.page->menuPanel()->isVisible());
}

// The second address is usable in every case. Its click shows that the opener works, so a missing
// first address in the list means the disabled button did nothing. The refused addresses include
// an https one without a host.
TEST(ProblemSolvingPage, OnlyAnHttpsAddressEnablesItsButtonWhichOpensIt) {
  struct Case {
    const char* address;
    bool usable;
  };
  const Case cases[] = {
      {"", false},         {"http://desk.example.org", false}, {"ftp://desk.example.org", false},
      {"https://", false}, {"not an address", false},          {"https://desk.example.org/help", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    QWidget host;
    QList<QUrl> opened;
    ProblemSolvingPage page(
        {QString::fromLatin1(c.address), QStringLiteral("https://hub.example.org")},
        [&](const QUrl& url) {
          // Records the address in place of opening a browser, and reports that it was opened.
          opened << url;
          return true;
        },
        &host);
    host.show();
    EXPECT_EQ(page.serviceDeskButton()->text(), "Open KorVane Servicedesk");
    EXPECT_EQ(page.hubButton()->text(), "Open KorVane Hub");
    EXPECT_EQ(page.serviceDeskButton()->isEnabled(), c.usable);
    QTest::mouseClick(page.serviceDeskButton(), Qt::LeftButton);
    QTest::mouseClick(page.hubButton(), Qt::LeftButton);
    // The order is part of the check: the service desk's address, if usable, comes before the
    // hub's, as the buttons were clicked.
    QList<QUrl> expected;
    if (c.usable) expected << QUrl(QString::fromLatin1(c.address));
    expected << QUrl(QStringLiteral("https://hub.example.org"));
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(page.layout()->contentsMargins(), QMargins(44, 44, 44, 44));
    EXPECT_EQ(page.layout()->spacing(), 16);
  }
}

// At 640 px the page beside the menu is about 370 px: every entry's page fits it in the languages
// with the longest words, wrapping or eliding instead of scrolling sideways.
TEST(SettingsPage, NoEntryScrollsSidewaysAt640InAnyLanguage) {
  for (const char* language : {"pt", "es", "fr", "it", "de", "ja", "ar"}) {
    SCOPED_TRACE(language);
    PageWorld world(640);
    // Has to exist before makePage, so that the page is built with these texts. The host is its
    // parent and deletes it.
    new AppLocalizationsScope(QString::fromLatin1(language), &world.host);
    world.makePage();
    for (int entry = SettingsPage::appSettings; entry < SettingsPage::entryCount; ++entry) {
      world.click(entry);
      QApplication::processEvents();
      for (QAbstractScrollArea* area : world.page->content()->findChildren<QAbstractScrollArea*>()) {
        // Areas hidden within the page are skipped, since their stale sizes say nothing about what
        // the user sees.
        if (!area->isVisibleTo(world.page)) continue;
        const QScrollBar* bar = area->horizontalScrollBar();
        // Sideways scrolling needs both a bar that is shown and a range to move in.
        EXPECT_FALSE(bar->isVisibleTo(world.page) && bar->maximum() > bar->minimum())
            << "entry " << entry << " scrolls " << bar->maximum() << " px sideways in a " << area->viewport()->width()
            << " px view";
      }
    }
  }
}

// A sub-page's back arrow points where the previous page lies, as the page header's does: left
// in a left-to-right window, right in a right-to-left one.
TEST(SettingsPage, ASubPagesBackArrowPointsTheWayBack) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    QWidget host;
    host.setLayoutDirection(direction);
    SettingsPageHeader header(QStringLiteral("Servix"), QString(), false, &host);
    auto* back = header.findChild<QToolButton*>(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    // The arrow is a text glyph, which Qt does not mirror by itself, so each direction must choose
    // its own character.
    EXPECT_EQ(back->text(), QString(QChar(direction == Qt::RightToLeft ? 0xE5C8 : 0xE5C4)));
  }
}

// A menu entry's focus ring reads against the surface around it in both themes, selected or not
// (the lime accent on white was 1.5:1).
TEST(SettingsPage, AMenuEntrysFocusRingReadsInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    const ColorScheme& colors = AppTheme::current().colors();
    for (const bool selected : {false, true}) {
      QWidget window;
      window.resize(300, 100);
      auto* entry = new SettingsMenuEntry(selected, QStringLiteral("Calibration"), QIcon(), &window);
      entry->setGeometry(10, 20, 260, 56);
      window.show();
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      // An activated window may hand its focus to the entry, and the first picture has to be taken
      // without the ring.
      entry->clearFocus();
      // Both pictures get the same format without alpha, so their pixels can be compared as plain
      // colours.
      const QImage without = entry->grab().toImage().convertToFormat(QImage::Format_RGB32);
      entry->setFocus(Qt::TabFocusReason);
      QApplication::processEvents();
      ASSERT_TRUE(entry->hasFocus());
      const QImage with = entry->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // Counts the colours of the pixels that the focus changed. Smoothed edges give several mixed
      // colours with few pixels each, so the most frequent one stands for the ring.
      std::map<QRgb, int> ring;
      for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
          if (with.pixel(x, y) != without.pixel(x, y)) ++ring[with.pixel(x, y)];
        }
      }
      ASSERT_FALSE(ring.empty()) << "the focus shows";
      const QRgb most =
          std::max_element(ring.begin(), ring.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      // 3:1 is the contrast that WCAG asks of parts that are not text. The ring is measured
      // against the surface and not against the entry's own fill.
      EXPECT_GE(contrastRatio(QColor(most), colors.surface), 3.0)
          << (brightness == Brightness::light ? "light" : "dark") << (selected ? " selected " : " ")
          << QColor(most).name().toStdString();
    }
  }
}

// At 640 px a tile of the Advanced page whose title wraps ("Comportamento em caso de perda de
// ligação") is as tall as its lines: the second line's letters are not cut at their foot.
TEST(SettingsPage, AWrappedAdvancedTileIsAsTallAsItsLinesAt640) {
  for (const char* language : {"pt", "de", "ja"}) {
    SCOPED_TRACE(language);
    PageWorld world(640);
    new AppLocalizationsScope(QString::fromLatin1(language), &world.host);
    world.makePage();
    world.click(SettingsPage::advanced);
    QApplication::processEvents();
    auto* list = world.page->content()->findChild<AdvancedSettingsList*>();
    ASSERT_NE(list, nullptr);
    int wrapped = 0;
    for (CardTile* tile : list->tiles()) {
      for (QLabel* label : tile->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        // The height this text needs once it is wrapped at the label's present width.
        const int needed = label->heightForWidth(label->width());
        // A label counts as wrapped when it needs clearly more than one line: with a 20 px font
        // height, 40 for two lines passes the limit of 22, and 20 or 21 for one line does not.
        if (needed > label->fontMetrics().height() + 2) ++wrapped;
        EXPECT_GE(label->height(), needed) << label->text().toStdString();
        // bottom() is the last row inside the label, so in a tile 56 px high it may be 55 at most.
        EXPECT_LE(label->geometry().bottom(), tile->height() - 1) << label->text().toStdString();
      }
    }
    // Without a wrapped title the height checks would only have seen single lines. This is asked
    // of pt alone, the language of the title named above.
    if (QString::fromLatin1(language) == QLatin1String("pt")) {
      EXPECT_GE(wrapped, 1);
    }
  }
}

// The profile drop-down has the room of the narrow page before any gap beside its buttons: its
// hint ("No profile selected") stands whole at 640 px.
TEST(SettingsPage, TheCalibrationProfileHintStandsWholeAt640) {
  for (const char* language : {"en", "de", "pt", "ar"}) {
    SCOPED_TRACE(language);
    PageWorld world(640);
    new AppLocalizationsScope(QString::fromLatin1(language), &world.host);
    world.makePage();
    world.click(SettingsPage::calibration);
    QApplication::processEvents();
    auto* menu = world.page->content()->findChild<DropdownField*>(QStringLiteral("calibrationProfileMenu"));
    ASSERT_NE(menu, nullptr);
    QComboBox* combo = menu->comboBox();
    // QComboBox keeps its own initStyleOption protected, so the parts that matter for the field's
    // size are filled in by hand.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The field is the room left beside the arrow. 2 px are held back from it, so a hint 150 px
    // wide needs a field of at least 152.
    EXPECT_GE(field.width() - 2, combo->fontMetrics().horizontalAdvance(combo->placeholderText()))
        << combo->placeholderText().toStdString();
  }
}

}  // namespace
}  // namespace kv::test
