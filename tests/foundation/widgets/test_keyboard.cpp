#include "foundation/navigator.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/focus_ring.h"
#include "foundation/widgets/page_keys.h"
#include "support/widget_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QFrame>
#include <QWidgetAction>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

constexpr int kDeadlineMs = 30000;

// A notice with a default OK, as the application's notices are built.
QDialog* notice(const QString& name) {
  auto* dialog = new QDialog;
  dialog->setObjectName(name);
  auto* layout = new QVBoxLayout(dialog);
  auto* other = new QPushButton(QStringLiteral("Cancel"), dialog);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  layout->addWidget(other);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return dialog;
}

QPushButton* focusedButton(QWidget* in) {
  auto* w = qobject_cast<QPushButton*>(QApplication::focusWidget());
  return w != nullptr && (in == nullptr || in->isAncestorOf(w)) ? w : nullptr;
}

TEST(DialogFocus, ANoticeTakesTheFocusAndHandsItBackToItsOpener) {
  NavigatorWindow host;
  auto* opener = new QPushButton(QStringLiteral("Open"), &host.window);
  opener->show();
  host.window.activateWindow();
  opener->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(opener->hasFocus(), kDeadlineMs);

  QPointer<QDialog> dialog = notice(QStringLiteral("notice"));
  ASSERT_TRUE(host.navigator.openDialog(dialog));
  // The default button, so that Enter answers the notice at once.
  QTRY_COMPARE_WITH_TIMEOUT(focusedButton(dialog), dialog->findChild<QPushButton*>("ok"), kDeadlineMs);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), kDeadlineMs);
  QTRY_VERIFY_WITH_TIMEOUT(opener->hasFocus(), kDeadlineMs);
}

// Opened with the keys (the opener was reached with Tab), the dialog shows its focus where it lands;
// and when its action took the opener away (a print that started), the focus goes to the window's
// first Tab stop, never to nothing.
TEST(DialogFocus, OpenedWithTheKeysItShowsItsFocusAndAGoneOpenerHandsItOn) {
  NavigatorWindow host;
  auto* first = new QPushButton(QStringLiteral("First"), &host.window);
  auto* opener = new QPushButton(QStringLiteral("Print"), &host.window);
  first->move(0, 0);
  opener->move(0, 60);
  first->show();
  opener->show();
  host.window.activateWindow();
  opener->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(opener->hasFocus(), kDeadlineMs);
  host.window.setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab

  QPointer<QDialog> dialog = notice(QStringLiteral("printStart"));
  ASSERT_TRUE(host.navigator.openDialog(dialog));
  QTRY_VERIFY_WITH_TIMEOUT(focusedButton(dialog) != nullptr, kDeadlineMs);
  EXPECT_TRUE(showsKeyboardFocus(focusedButton(dialog)));
  opener->hide();  // the page the print button stood on goes
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), kDeadlineMs);
  QTRY_VERIFY_WITH_TIMEOUT(first->hasFocus(), kDeadlineMs);
  EXPECT_TRUE(showsKeyboardFocus(first));
}

// A dialog that opens on its own while nothing had the focus yet (an update found at the start)
// shows its focus where it lands; one opened with a click does not.
TEST(DialogFocus, ADialogOpenedWhileNothingHadTheFocusShowsIt) {
  for (const bool clicked : {false, true}) {
    SCOPED_TRACE(clicked ? "opened with a click" : "opened on its own");
    NavigatorWindow host;
    auto* opener = new QPushButton(QStringLiteral("Open"), &host.window);
    opener->show();
    host.window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(host.window.isActiveWindow(), kDeadlineMs);
    if (clicked) {
      opener->setFocus(Qt::MouseFocusReason);
      QTRY_VERIFY_WITH_TIMEOUT(opener->hasFocus(), kDeadlineMs);
    } else if (QWidget* focus = QApplication::focusWidget()) {
      focus->clearFocus();
    }
    QPointer<QDialog> dialog = notice(QStringLiteral("update"));
    ASSERT_TRUE(host.navigator.openDialog(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(focusedButton(dialog) != nullptr, kDeadlineMs);
    EXPECT_EQ(showsKeyboardFocus(focusedButton(dialog)), !clicked);
    dialog->reject();
  }
}

// A menu opens with its first entry that can be chosen highlighted: a rule (an action without a
// text) and a disabled entry are passed over. From a window that shows the keyboard's focus, the
// menu shows it too.
TEST(MenuFocus, AMenuOpensWithItsFirstEnabledEntryHighlighted) {
  for (const bool keys : {false, true}) {
    QWidget window;
    auto* button = new QToolButton(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setAttribute(Qt::WA_KeyboardFocusChange, keys);
    auto* menu = new QMenu(&window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* rule = new QWidgetAction(menu);
    rule->setDefaultWidget(new QFrame);
    menu->addAction(rule);
    menu->addAction(QStringLiteral("Shutdown"))->setEnabled(false);
    QAction* about = menu->addAction(QStringLiteral("About"));
    menu->addAction(QStringLiteral("Logs"));
    popupWithFirstEntry(menu, window.mapToGlobal(QPoint(0, 40)), button);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kDeadlineMs);
    EXPECT_EQ(menu->activeAction(), about);
    EXPECT_EQ(menu->testAttribute(Qt::WA_KeyboardFocusChange), keys);
    menu->close();
  }
}

TEST(DialogFocus, ADialogOpenedFromADialogHandsTheFocusBackToTheFirstDialog) {
  NavigatorWindow host;
  host.window.activateWindow();
  QPointer<QDialog> about = notice(QStringLiteral("about"));
  auto* document = new QPushButton(QStringLiteral("Licences"), about);
  about->layout()->addWidget(document);
  ASSERT_TRUE(host.navigator.openDialog(about));
  QTRY_VERIFY_WITH_TIMEOUT(focusedButton(about) != nullptr, kDeadlineMs);
  document->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(document->hasFocus(), kDeadlineMs);

  QPointer<QDialog> shown = notice(QStringLiteral("document"));
  ASSERT_TRUE(host.navigator.openDialog(shown));
  QTRY_VERIFY_WITH_TIMEOUT(focusedButton(shown) != nullptr, kDeadlineMs);
  shown->reject();
  QTRY_VERIFY_WITH_TIMEOUT(document->hasFocus(), kDeadlineMs);
  EXPECT_TRUE(about->isVisible());
}

// Never a button that may act: two buttons of no role leave the focus on the dialog, where Enter
// presses nothing.
TEST(DialogFocus, TheTargetIsTheDialogsChoiceThenAFieldThenItsCancelThenItsDefaultButtonElseTheDialog) {
  QDialog plain;
  EXPECT_EQ(dialogFocusTarget(&plain), &plain) << "nothing to focus: the dialog itself";
  auto* first = new QPushButton(QStringLiteral("first"), &plain);
  auto* second = new QPushButton(QStringLiteral("second"), &plain);
  EXPECT_EQ(dialogFocusTarget(&plain), &plain);
  second->setDefault(true);
  EXPECT_EQ(dialogFocusTarget(&plain), second);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &plain);
  setButtonRole(cancel, ButtonRole::secondary);
  EXPECT_EQ(dialogFocusTarget(&plain), cancel) << "the cancel before a default";
  // A field before the buttons takes what is typed.
  auto* field = new QLineEdit(&plain);
  QWidget::setTabOrder(field, first);
  EXPECT_EQ(dialogFocusTarget(&plain), field);
  // The dialog's own choice first.
  setDialogSafeFocus(&plain, first);
  EXPECT_EQ(dialogFocusTarget(&plain), first);
  EXPECT_EQ(dialogFocusTarget(nullptr), nullptr);
}

TEST(PageKeys, EnterPressesTheFocusedButtonOnAPageButNotInADialog) {
  ScopedTheme theme;  // the theme installs the rule
  QWidget page;
  auto* push = new QPushButton(QStringLiteral("Load image"), &page);
  auto* tool = new QToolButton(&page);
  tool->setFocusPolicy(Qt::StrongFocus);
  tool->move(0, 60);
  page.show();
  page.activateWindow();
  QDialog dialog;
  auto* inDialog = new QPushButton(QStringLiteral("Other"), &dialog);
  inDialog->setAutoDefault(false);  // the toolkit's rule then presses the default button
  auto* chosen = new QPushButton(QStringLiteral("OK"), &dialog);
  chosen->move(0, 60);
  chosen->setDefault(true);
  const struct {
    QAbstractButton* button;
    QAbstractButton* pressed;  // what Enter presses
  } cases[] = {{push, push}, {tool, tool}, {inDialog, chosen}};
  for (const auto& c : cases) {
    QWidget* window = c.button->window();
    window->show();
    window->activateWindow();
    c.button->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.button->hasFocus(); }, kDeadlineMs)) << c.button->text().toStdString();
    QSignalSpy clicked(c.pressed, &QAbstractButton::clicked);
    QSignalSpy focusedClicked(c.button, &QAbstractButton::clicked);
    QTest::keyClick(c.button, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.size() == 1; }, kDeadlineMs)) << c.button->text().toStdString();
    if (c.pressed != c.button) {
      EXPECT_EQ(focusedClicked.size(), 0) << "the dialog's default button answers";
    }
  }
  EXPECT_FALSE(enterPresses(nullptr));
  // The rows of a menu answer their own keys.
  QWidget popup(nullptr, Qt::Popup);
  auto* row = new QToolButton(&popup);
  popup.show();
  EXPECT_FALSE(enterPresses(row));
}

TEST(PageKeys, TabPassesOverTheStopsOfAPageSlidOutOfTheWindow) {
  ScopedTheme theme;
  QWidget window;
  window.resize(300, 200);
  auto* before = new QPushButton(QStringLiteral("before"), &window);
  // A pager's neighbour page: shown, but laid beside the view, which clips it.
  auto* view = new QWidget(&window);
  view->setGeometry(0, 50, 300, 100);
  auto* page = new QWidget(view);
  page->setGeometry(-300, 0, 300, 100);
  auto* hidden = new QPushButton(QStringLiteral("hidden"), page);
  auto* hiddenToo = new QPushButton(QStringLiteral("hidden too"), page);
  hiddenToo->move(0, 40);
  auto* after = new QPushButton(QStringLiteral("after"), &window);
  after->move(0, 160);
  window.show();
  window.activateWindow();
  before->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, kDeadlineMs));
  QTest::keyClick(before, Qt::Key_Tab);
  QTRY_VERIFY_WITH_TIMEOUT(after->hasFocus(), kDeadlineMs);
  QTest::keyClick(after, Qt::Key_Backtab);
  QTRY_VERIFY_WITH_TIMEOUT(before->hasFocus(), kDeadlineMs);
  EXPECT_FALSE(hidden->hasFocus());
}

// A list whose viewport covers it whole (no frame, no scroll bar) is in sight: Tab stops on it.
TEST(PageKeys, TabStopsOnAListCoveredByItsOwnViewport) {
  ScopedTheme theme;
  QWidget window;
  window.resize(300, 300);
  auto* before = new QPushButton(QStringLiteral("before"), &window);
  auto* list = new QListWidget(&window);
  list->setFrameShape(QFrame::NoFrame);
  list->addItems({QStringLiteral("first"), QStringLiteral("second")});
  list->setGeometry(0, 50, 300, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  before->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, kDeadlineMs));
  QTest::keyClick(before, Qt::Key_Tab);
  QTRY_VERIFY_WITH_TIMEOUT(list->hasFocus(), kDeadlineMs);
  // Not hopped on: the list keeps the focus once the events queued by Tab ran.
  QCoreApplication::processEvents();
  EXPECT_TRUE(list->hasFocus());
}

// A stop Tab reaches inside a scroll area is scrolled clear of the area's edges, where a fade may
// lie over it, also when it already lay whole in the viewport.
TEST(PageKeys, TabScrollsAStopClearOfTheScrollAreasEdges) {
  ScopedTheme theme;
  QWidget window;
  window.resize(300, 260);
  auto* area = new QScrollArea(&window);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setGeometry(0, 0, 300, 200);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QList<QPushButton*> stops;
  for (int i = 0; i < 10; ++i) {
    auto* stop = new QPushButton(QStringLiteral("stop %1").arg(i), content);
    stop->setFixedHeight(40);
    column->addWidget(stop);
    stops << stop;
  }
  area->setWidget(content);
  area->setWidgetResizable(true);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto clear = [&](QWidget* stop) {
    const int top = stop->mapTo(area->viewport(), QPoint(0, 0)).y();
    return top >= 50 && top + stop->height() <= area->viewport()->height() - 50;
  };
  // From the second stop, the third lies whole in sight, in the lowest 80 pixels.
  stops[2]->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stops[2]->hasFocus(); }, kDeadlineMs));
  ASSERT_EQ(area->verticalScrollBar()->value(), 0);
  QTest::keyClick(stops[2], Qt::Key_Tab);
  QTRY_VERIFY_WITH_TIMEOUT(stops[3]->hasFocus(), kDeadlineMs);
  EXPECT_TRUE(clear(stops[3])) << area->verticalScrollBar()->value();
  // Back up: the stop above lies whole in sight near the top edge.
  area->verticalScrollBar()->setValue(80);
  stops[3]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(stops[3], Qt::Key_Backtab);
  QTRY_VERIFY_WITH_TIMEOUT(stops[2]->hasFocus(), kDeadlineMs);
  EXPECT_TRUE(clear(stops[2])) << area->verticalScrollBar()->value();
}

}  // namespace
}  // namespace kv::test
