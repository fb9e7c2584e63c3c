/*
 * Exercises a split button and the popups that open from it and from a dropdown field. Buttons are
 * built from options() with a Recorder, whose lists and counters show which callbacks ran, while
 * the label, highlight and menu state are read from the button itself. Choosing an entry reports
 * its value, whereas moving the highlight changes only the shown label. The placement tests first
 * check the position arithmetic on fixed rectangles, then open real popups at the bottom edge of
 * the available screen. Label escaping is tested both on the button and as a plain function.
 */
#include "foundation/widgets/split_button.h"

#include "foundation/theme.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/popup_placement.h"
#include "support/widget_test_support.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The callbacks made by options() hold a reference to this object, so it must be declared before
// the button and outlive it.
struct Recorder {
  std::vector<std::optional<QVariant>> selected;
  int pressed = 0;
};

// The enabled flag concerns the main part; a button built with false can still open its menu and
// choose.
SplitButtonOptions options(Recorder& r, std::vector<SplitButtonItem> entries, QVariant initial, bool enabled = true) {
  SplitButtonOptions o;
  o.enabled = enabled;
  o.initialValue = std::move(initial);
  o.entries = std::move(entries);
  o.onSelected = [&r](const std::optional<QVariant>& v) { r.selected.push_back(v); };
  o.onPressed = [&r] { ++r.pressed; };
  return o;
}

// Each value is the entry's index plus one, so a test that mixes up index and value fails: "Save"
// is index 1 with value 2.
std::vector<SplitButtonItem> threeEntries() {
  return {{QStringLiteral("Print"), 1}, {QStringLiteral("Save"), 2}, {QStringLiteral("Upload"), 3}};
}

TEST(SplitButton, ShowsTheInitialValuesEntry) {
  Recorder r;
  SplitButton button(options(r, threeEntries(), 2));
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Save"));
  EXPECT_EQ(button.controller().text(), QStringLiteral("Save"));
  // The cursor stands behind the last character of "Save", which has four.
  EXPECT_EQ(button.controller().cursor(), 4);
  EXPECT_EQ(button.size(), QSize(266, 50));

  Recorder none;
  SplitButton unknown(options(none, threeEntries(), 9));
  EXPECT_EQ(unknown.mainButton()->text(), QStringLiteral("Print"));  // no match: the first entry's label
  // The two texts differ for an unknown value: the main button falls back to the first label, but
  // the controller stays empty because nothing is selected.
  EXPECT_TRUE(unknown.controller().text().isEmpty());
}

TEST(SplitButton, PaintsItsSurfaceUnderANameGivenByItsScreen) {
  ScopedTheme theme(Brightness::dark);
  Recorder r;
  QWidget window;
  auto* button = new SplitButton(options(r, threeEntries(), 2), &window);
  // A style rule bound to a fixed object name would stop matching once a screen renames the
  // button. The pixel check below would then find another colour.
  button->setObjectName(QStringLiteral("processButton"));
  window.resize(400, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shot = button->grab().toImage();
  // A point of the surface beside the label, clear of the rounded corners.
  EXPECT_EQ(QColor(shot.pixel(8, shot.height() / 2)), QColor::fromRgba(kButtonColor));
}

TEST(SplitButton, ArrowKeysMoveAndWrapWhileTheMenuIsOpen) {
  Recorder r;
  SplitButton button(options(r, threeEntries(), 2));
  button.show();
  // Closed: the keys do nothing.
  QTest::keyClick(&button, Qt::Key_Down);
  // The label is still that of value 2, so the key sent before opening neither moved the highlight
  // nor changed the text.
  EXPECT_EQ(button.shownLabel(), QStringLiteral("Save"));

  QTest::mouseClick(button.arrowButton(), Qt::LeftButton);
  ASSERT_TRUE(button.isMenuOpen());
  // Opening highlights the entry already shown: value 2 sits at index 1.
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(1));
  // Once the menu is open the keys are sent to it and no longer to the button.
  QTest::keyClick(button.menu(), Qt::Key_Down);
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(2));
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Upload"));
  EXPECT_EQ(button.controller().text(), QStringLiteral("Upload"));
  QTest::keyClick(button.menu(), Qt::Key_Down);  // from the last to the first
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(0));
  QTest::keyClick(button.menu(), Qt::Key_Up);  // from the first to the last
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(2));
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Upload"));
  EXPECT_TRUE(r.selected.empty());  // moving is not choosing

  QTest::keyClick(button.menu(), Qt::Key_Return);
  // Return commits the highlighted entry and closes the menu. Index 2 carries value 3, and that
  // value is what the callback receives, exactly once.
  EXPECT_FALSE(button.isMenuOpen());
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0], std::optional<QVariant>(3));
}

TEST(SplitButton, FromNoHighlightDownGoesToTheFirstAndUpToTheLast) {
  Recorder r;
  // An invalid QVariant matches none of the entries, so the menu opens without a highlight.
  SplitButton down(options(r, threeEntries(), QVariant()));
  down.show();
  down.toggleMenu();
  EXPECT_FALSE(down.highlightedIndex().has_value());
  QTest::keyClick(down.menu(), Qt::Key_Down);
  EXPECT_EQ(down.highlightedIndex(), std::optional<int>(0));

  // A second button is needed because the first now has a highlight, and Up from index 0 would
  // test wrapping instead.
  SplitButton up(options(r, threeEntries(), QVariant()));
  up.show();
  up.toggleMenu();
  QTest::keyClick(up.menu(), Qt::Key_Up);
  EXPECT_EQ(up.highlightedIndex(), std::optional<int>(2));
  EXPECT_EQ(up.mainButton()->text(), QStringLiteral("Upload"));
}

TEST(SplitButton, ClickingAnItemChoosesItAndClosesTheMenu) {
  Recorder r;
  SplitButton button(options(r, threeEntries(), 1));
  button.show();
  QTest::mouseClick(button.arrowButton(), Qt::LeftButton);
  ASSERT_TRUE(button.isMenuOpen());
  QListWidget* list = button.menuList();
  // visualItemRect answers in viewport coordinates, so the click is sent to the viewport and not
  // to the list widget.
  const QRect item = list->visualItemRect(list->item(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
  EXPECT_FALSE(button.isMenuOpen());
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Upload"));
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0], std::optional<QVariant>(3));
  // The arrow toggles: open again, then closed with the highlight cleared.
  button.toggleMenu();
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(2));
  button.toggleMenu();
  EXPECT_FALSE(button.isMenuOpen());
  // Closing drops the highlight but keeps the shown entry, so the label stays "Upload" and
  // reopening can highlight it again.
  EXPECT_FALSE(button.highlightedIndex().has_value());
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Upload"));
}

TEST(SplitButton, ShowsTheChosenEntryEvenWhenAnEarlierLabelContainsIt) {
  Recorder r;
  // "save" also occurs inside "Print and save". Looking the entry up by partial text would find
  // index 0, while the chosen entry is index 1.
  SplitButton button(options(r, {{QStringLiteral("Print and save"), 1}, {QStringLiteral("save"), 2}}, 1));
  button.show();
  button.toggleMenu();
  button.choose(1);
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("save"));
  EXPECT_EQ(button.shownIndex(), 1);
  button.toggleMenu();
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(1));
}

TEST(SplitButton, DisabledMainPartDoesNothingButTheMenuStillChooses) {
  Recorder r;
  SplitButton button(options(r, threeEntries(), 1, false));
  button.show();
  QTest::mouseClick(button.mainButton(), Qt::LeftButton);
  EXPECT_EQ(r.pressed, 0);
  QTest::mouseClick(button.arrowButton(), Qt::LeftButton);
  ASSERT_TRUE(button.isMenuOpen());
  // choose() takes an index, not a value: index 1 reports value 2.
  button.choose(1);
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0], std::optional<QVariant>(2));

  // The click before this call left the counter at 0, so a count of 1 afterwards comes from the
  // newly enabled main part alone.
  button.setEnabledState(true);
  QTest::mouseClick(button.mainButton(), Qt::LeftButton);
  EXPECT_EQ(r.pressed, 1);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Each expected point is the menu's top left. Below an anchor at y 100 and 50 high it is 150; at y
// 830 the menu would end at 830 + 50 + 132 = 1012, past 900, so it goes to 830 - 132 = 698. Right
// to left the right edges align: 500 + 200 - 266 = 434. Too far right, x becomes 1440 - 266 =
// 1174; too far left, 100 - 266 = -166 becomes 0.
TEST(PopupPlacement, OpensBelowWhenThereIsRoomElseAboveAndAlwaysOnTheScreen) {
  const QRect screen(0, 0, 1440, 900);
  const QSize menu(266, 132);
  struct Case {
    const char* name;
    QRect anchor;
    bool rtl;
    QPoint expected;
  };
  const std::vector<Case> cases{
      {"room below", QRect(100, 100, 266, 50), false, QPoint(100, 150)},
      {"at the bottom: above", QRect(100, 830, 266, 50), false, QPoint(100, 698)},
      {"flush with the bottom edge", QRect(100, 850, 266, 50), false, QPoint(100, 718)},
      {"right to left: flush with the right edge", QRect(500, 100, 200, 50), true, QPoint(434, 100 + 50)},
      {"past the right edge: pulled in", QRect(1300, 100, 266, 50), false, QPoint(1174, 150)},
      {"past the left edge in rtl: pulled in", QRect(0, 100, 100, 50), true, QPoint(0, 150)},
  };
  for (const Case& c : cases) {
    const QPoint at = popupPosition(c.anchor, menu, screen, c.rtl);
    EXPECT_EQ(at, c.expected) << c.name;
    EXPECT_TRUE(screen.contains(QRect(at, menu))) << c.name;
  }
  // Taller than either side: inside the screen all the same.
  const QPoint tall = popupPosition(QRect(0, 400, 266, 50), QSize(266, 880), screen, false);
  // Only 450 px lie below this anchor and 400 above, so a height of 880 fits neither side. Any top
  // from 0 to 20 keeps it on the screen, even though it then covers the anchor.
  EXPECT_TRUE(screen.contains(QRect(tall, QSize(266, 880))));
}

TEST(SplitButton, ItsMenuOpenedAtTheBottomOfTheScreenLiesOnTheScreen) {
  Recorder r;
  QWidget window;
  const QRect area = availableScreenArea(&window);
  ASSERT_GT(area.height(), 300);
  // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. The 120
  // px window then ends flush with the available area.
  window.setGeometry(area.left(), area.bottom() + 1 - 120, 400, 120);
  auto* button = new SplitButton(options(r, threeEntries(), 2), &window);
  button->move(20, 60);  // its bottom edge 10 above the screen's
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(button->arrowButton(), Qt::LeftButton);
  ASSERT_TRUE(button->isMenuOpen());
  // The frame geometry of a top-level popup is in global coordinates, the same system as the
  // screen area.
  const QRect menu = button->menu()->frameGeometry();
  EXPECT_TRUE(area.contains(menu)) << menu.y() << "+" << menu.height() << " in " << area.height();
  EXPECT_LE(menu.bottom(), button->mapToGlobal(QPoint(0, 0)).y()) << "above the button";
  for (int i = 0; i < button->menuList()->count(); ++i) {
    const QRect item = button->menuList()->visualItemRect(button->menuList()->item(i));
    // Each entry is checked as well as the menu's frame, because an entry scrolled out of the list
    // could lie off the screen while the frame fits.
    EXPECT_TRUE(area.contains(QRect(button->menuList()->viewport()->mapToGlobal(item.topLeft()), item.size())))
        << "entry " << i << " reachable by pointer";
  }
}

TEST(SplitButton, AnAmpersandInALabelIsShownAsWrittenAndADisabledButtonLooksDisabled) {
  ScopedTheme theme;
  Recorder r;
  SplitButton button(options(r, {{QStringLiteral("Save & upload"), 1}, {QStringLiteral("Save"), 2}}, 1));
  // A push button reads a single ampersand as a shortcut marker, so its raw text holds a doubled
  // one. shownLabel() gives the text as the user sees it.
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Save && upload"));
  EXPECT_EQ(button.shownLabel(), QStringLiteral("Save & upload"));
  EXPECT_EQ(button.menuList()->item(0)->text(), QStringLiteral("Save & upload")) << "list items take no mnemonics";
  EXPECT_EQ(shownTextColour(button.mainButton()), QColor(Qt::black));
  // This disables the whole widget through QWidget, unlike setEnabledState(), and the child button
  // must take on the disabled look with it. The expected colour is black at alpha 0x61, or 97 of
  // 255.
  button.setEnabled(false);
  EXPECT_EQ(shownTextColour(button.mainButton()), QColor::fromRgba(0x61000000))
      << "disabled as a whole, it looks disabled";
}

TEST(EscapeMnemonics, DoublesEveryAmpersand) {
  EXPECT_EQ(escapeMnemonics("Save & upload"), "Save && upload");
  // A pair is not taken as already escaped: each of the two is doubled, giving four. Escaping a
  // label twice would therefore show extra ampersands.
  EXPECT_EQ(escapeMnemonics("&&"), "&&&&");
  EXPECT_EQ(escapeMnemonics("plain"), "plain");
}

}  // namespace
}  // namespace kv::test

#include "foundation/widgets/dropdown_field.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace kv::test {
namespace {

TEST(DropdownField, ItsListOpenedAtTheBottomOfTheScreenLiesOnTheScreen) {
  QWidget window;
  const QRect area = availableScreenArea(&window);
  // The window is 80 px high and flush with the bottom of the area, so a list of seven entries has
  // almost no room below the field.
  window.setGeometry(area.left(), area.bottom() + 1 - 80, 300, 80);
  std::vector<DropdownEntry> entries;
  for (int v : {300, 600, 720, 800, 1000, 1200, 2000}) entries.push_back({v, QString::number(v)});
  auto* field = new DropdownField(entries, 600, {}, {}, &window);
  field->setGeometry(10, 20, 110, 50);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* combo = field->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  // The view is embedded in a separate top-level container, and window() reaches that container,
  // whose frame is what must fit.
  QWidget* popup = combo->view()->window();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_TRUE(area.contains(popup->frameGeometry())) << popup->y() << "+" << popup->height();
  combo->hidePopup();
}

}  // namespace
}  // namespace kv::test
