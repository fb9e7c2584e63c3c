#include "foundation/widgets/split_button.h"

#include "foundation/theme.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv {
namespace {

struct Recorder {
  std::vector<std::optional<QVariant>> selected;
  int pressed = 0;
};

SplitButtonOptions options(Recorder& r, std::vector<SplitButtonItem> entries, QVariant initial, bool enabled = true) {
  SplitButtonOptions o;
  o.enabled = enabled;
  o.initialValue = std::move(initial);
  o.entries = std::move(entries);
  o.onSelected = [&r](const std::optional<QVariant>& v) { r.selected.push_back(v); };
  o.onPressed = [&r] { ++r.pressed; };
  return o;
}

std::vector<SplitButtonItem> threeEntries() {
  return {{QStringLiteral("Print"), 1}, {QStringLiteral("Save"), 2}, {QStringLiteral("Upload"), 3}};
}

TEST(SplitButton, ShowsTheInitialValuesEntry) {
  Recorder r;
  SplitButton button(options(r, threeEntries(), 2));
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Save"));
  EXPECT_EQ(button.controller().text(), QStringLiteral("Save"));
  EXPECT_EQ(button.controller().cursor(), 4);
  EXPECT_EQ(button.size(), QSize(266, 50));

  Recorder none;
  SplitButton unknown(options(none, threeEntries(), 9));
  EXPECT_EQ(unknown.mainButton()->text(), QStringLiteral("Print"));  // no match: the first entry's label
  EXPECT_TRUE(unknown.controller().text().isEmpty());
}

TEST(SplitButton, PaintsItsSurfaceUnderANameGivenByItsScreen) {
  Recorder r;
  QWidget window;
  window.setStyleSheet(QStringLiteral("QWidget { background-color: #2f3234; }"));
  auto* button = new SplitButton(options(r, threeEntries(), 2), &window);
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
  EXPECT_EQ(button.shownLabel(), QStringLiteral("Save"));

  QTest::mouseClick(button.arrowButton(), Qt::LeftButton);
  ASSERT_TRUE(button.isMenuOpen());
  EXPECT_EQ(button.highlightedIndex(), std::optional<int>(1));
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
  EXPECT_FALSE(button.isMenuOpen());
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0], std::optional<QVariant>(3));
}

TEST(SplitButton, FromNoHighlightDownGoesToTheFirstAndUpToTheLast) {
  Recorder r;
  SplitButton down(options(r, threeEntries(), QVariant()));
  down.show();
  down.toggleMenu();
  EXPECT_FALSE(down.highlightedIndex().has_value());
  QTest::keyClick(down.menu(), Qt::Key_Down);
  EXPECT_EQ(down.highlightedIndex(), std::optional<int>(0));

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
  EXPECT_FALSE(button.highlightedIndex().has_value());
  EXPECT_EQ(button.mainButton()->text(), QStringLiteral("Upload"));
}

TEST(SplitButton, ShowsTheChosenEntryEvenWhenAnEarlierLabelContainsIt) {
  Recorder r;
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
  button.choose(1);
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0], std::optional<QVariant>(2));

  button.setEnabledState(true);
  QTest::mouseClick(button.mainButton(), Qt::LeftButton);
  EXPECT_EQ(r.pressed, 1);
}

}  // namespace
}  // namespace kv
