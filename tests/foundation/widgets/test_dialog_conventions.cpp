// The dialogs' shared look and behaviour: one button set, cancel before confirm, the
// application's layout direction, one title size, no caret in read-only text and a message bar
// that leaves the buttons along the window's bottom free.
#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_focus.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/message_bar.h"
#include "support/widget_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kv::test {
namespace {

// The colour of the button's face beside its label.
QColor face(QPushButton* button) {
  const QImage image = button->grab().toImage();
  return image.pixelColor(6, image.height() / 2);
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A dialog with a row of buttons, none taking the focus.
struct ButtonRow {
  QDialog dialog;
  QHBoxLayout* row = new QHBoxLayout(&dialog);
  QPushButton* add(ButtonRole role, bool enabled = true) {
    auto* b = new QPushButton(QStringLiteral("Cancel"), &dialog);
    b->setFocusPolicy(Qt::NoFocus);
    setButtonRole(b, role);
    b->setEnabled(enabled);
    row->addWidget(b);
    return b;
  }
};

TEST(DialogButtons, ThreeRolesShareOneShapeAndTakeTheirColoursInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    test::ScopedTheme themed(brightness);
    const ColorScheme& colors = AppTheme::current().colors();
    ButtonRow buttons;
    QDialog& dialog = buttons.dialog;
    QPushButton* primary = buttons.add(ButtonRole::primary);
    QPushButton* secondary = buttons.add(ButtonRole::secondary);
    QPushButton* destructive = buttons.add(ButtonRole::destructive);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_LE(distance(face(primary), QColor::fromRgba(kButtonColor)), 6);
    EXPECT_LE(distance(face(destructive), colors.error), 6);
    const QColor grey = face(secondary);
    EXPECT_LE(std::max({grey.red(), grey.green(), grey.blue()}) - std::min({grey.red(), grey.green(), grey.blue()}), 8);
    EXPECT_GT(distance(grey, colors.surface), 30);  // it stands out from the dialog
    // One shape and size: only the colours differ.
    EXPECT_EQ(secondary->size(), primary->size());
    EXPECT_EQ(destructive->size(), primary->size());
  }
}

// The kit's row keeps the order a dialog hands its buttons in (a warning may put its
// confirmation first), each in its own colours, and Enter and Escape keep the buttons they had.
TEST(DialogButtons, TheKitsRowKeepsTheCallersOrderAndColoursEachRoleOnce) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(testing::Message() << (brightness == Brightness::light ? "light" : "dark")
                                      << (direction == Qt::LeftToRight ? " ltr" : " rtl"));
      test::ScopedTheme themed(brightness, direction);
      const ColorScheme& colors = AppTheme::current().colors();
      test::NavigatorWindow root{QSize(900, 700)};
      auto* dialog = new QDialog;
      auto* layout = new QVBoxLayout(dialog);
      setDialogPadding(layout);
      layout->addWidget(new QLabel(QStringLiteral("Remove the profile?"), dialog));
      auto button = [&](const char* name, ButtonRole role) {
        // One label for all four: only the role may change the size.
        auto* b = new QPushButton(QStringLiteral("Remove"), dialog);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        setButtonRole(b, role);
        return b;
      };
      // An order no sorting by role gives.
      QPushButton* primary = button("primary", ButtonRole::primary);
      QPushButton* confirm = button("confirm", ButtonRole::confirm);
      QPushButton* cancel = button("cancel", ButtonRole::secondary);
      QPushButton* destructive = button("destructive", ButtonRole::destructive);
      primary->setDefault(true);
      QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
      layout->addLayout(makeDialogButtonRow({primary, cancel, destructive, confirm}));
      int pressed = 0;
      QObject::connect(primary, &QPushButton::clicked, dialog, [&pressed] { ++pressed; });
      ASSERT_TRUE(root.navigator.openDialog(dialog));
      QPointer<QDialog> watched(dialog);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      EXPECT_TRUE(test::hasDialogPadding(dialog));

      // As handed in from the row's start; all at its end.
      const QList<QPushButton*> order = {primary, cancel, destructive, confirm};
      for (int i = 0; i + 1 < order.size(); ++i) {
        const int here = order[i]->mapTo(dialog, QPoint(0, 0)).x();
        const int next = order[i + 1]->mapTo(dialog, QPoint(0, 0)).x();
        if (direction == Qt::LeftToRight) {
          EXPECT_LT(here, next) << order[i]->objectName().toStdString();
        } else {
          EXPECT_GT(here, next) << order[i]->objectName().toStdString();
        }
      }
      const QRect last = confirm->geometry();
      if (direction == Qt::LeftToRight) {
        EXPECT_EQ(last.right(), dialog->width() - 1 - kDialogPadding);
      } else {
        EXPECT_EQ(last.left(), kDialogPadding);
      }

      // One colour per role: lime, outlined surface, grey, red; no two alike.
      EXPECT_TRUE(test::closeColours(test::buttonFace(primary), QColor::fromRgba(kButtonColor)));
      EXPECT_TRUE(test::closeColours(test::buttonFace(confirm), colors.surface));
      EXPECT_TRUE(test::closeColours(test::buttonFace(destructive), colors.error));
      const QColor grey = test::buttonFace(cancel);
      EXPECT_LE(std::max({grey.red(), grey.green(), grey.blue()}) - std::min({grey.red(), grey.green(), grey.blue()}),
                8);
      const QList<QPushButton*> all = {primary, confirm, cancel, destructive};
      for (QPushButton* a : all) {
        EXPECT_EQ(buttonRole(a), a == primary   ? ButtonRole::primary
                                 : a == confirm ? ButtonRole::confirm
                                 : a == cancel  ? ButtonRole::secondary
                                                : ButtonRole::destructive);
        for (QPushButton* b : all) {
          if (a != b) {
            EXPECT_FALSE(test::closeColours(test::buttonFace(a), test::buttonFace(b), 40));
          }
        }
        EXPECT_EQ(a->size(), primary->size()) << a->objectName().toStdString();
      }
      // The confirmation's outline stands out from the surface it lies on.
      const QImage face = confirm->grab().toImage();
      EXPECT_GE(contrastRatio(face.pixelColor(face.width() / 2, 0), colors.surface), 3.0);

      // The focus opens on the cancel, not on the primary the dialog made its default: Enter there
      // cancels.
      ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->hasFocus(); }, 30000));
      EXPECT_FALSE(primary->isDefault());
      ASSERT_TRUE(test::pressWhenActive(dialog, Qt::Key_Return));
      EXPECT_EQ(pressed, 0);
      test::flushDeletes();
      EXPECT_TRUE(watched.isNull());
    }
  }
}

// What a dialog is built of for the key cases: every button counts its presses by name.
struct KeyDialog {
  QDialog* dialog = new QDialog;
  QVBoxLayout* layout = new QVBoxLayout(dialog);
  QStringList pressed;
  QPushButton* button(const char* name, std::optional<ButtonRole> role, bool autoDefault = false) {
    auto* b = new QPushButton(QString::fromLatin1(name), dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(autoDefault);
    if (role) setButtonRole(b, *role);
    QObject::connect(b, &QPushButton::clicked, dialog, [this, b] { pressed << b->objectName(); });
    layout->addWidget(b);
    return b;
  }
};

struct KeyCase {
  const char* name;
  std::function<void(KeyDialog&)> build;
  const char* safe;    // the object name of the control the focus opens on; "" the dialog itself
  const char* action;  // a button that acts, which Enter presses once the focus is on it
};

// The focus opens on a dialog's safe choice, and Enter and Space at open press nothing else: never
// a default the dialog chose, never an action or a motion. Enter on a button the user moved to
// presses that button, whether it answers Enter itself or not.
TEST(DialogKeys, TheFocusOpensOnTheSafeChoiceAndEnterPressesOnlyTheFocusedButton) {
  const KeyCase cases[] = {
      {"field before the buttons",
       [](KeyDialog& d) {
         d.layout->addWidget(new QLineEdit(d.dialog));
         d.dialog->findChild<QLineEdit*>()->setObjectName(QStringLiteral("field"));
         d.button("cancel", ButtonRole::secondary);
         d.button("action", ButtonRole::primary)->setDefault(true);
       },
       "field", "action"},
      {"grey cancel after a default action",
       [](KeyDialog& d) {
         d.button("action", ButtonRole::primary, true)->setDefault(true);
         d.button("cancel", ButtonRole::secondary, true);
       },
       "cancel", "action"},
      {"button box",
       [](KeyDialog& d) {
         auto* box = new QDialogButtonBox(d.dialog);
         QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
         ok->setObjectName(QStringLiteral("action"));
         QPushButton* no = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
         no->setObjectName(QStringLiteral("cancel"));
         for (QPushButton* b : {ok, no}) {
           QObject::connect(b, &QPushButton::clicked, d.dialog, [&d, b] { d.pressed << b->objectName(); });
         }
         d.layout->addWidget(box);
       },
       "cancel", "action"},
      {"a jog button before the close",
       [](KeyDialog& d) {
         auto* jog = new QToolButton(d.dialog);
         jog->setObjectName(QStringLiteral("jog"));
         jog->setFocusPolicy(Qt::StrongFocus);
         QObject::connect(jog, &QToolButton::clicked, d.dialog, [&d] { d.pressed << QStringLiteral("jog"); });
         d.layout->addWidget(jog);
         QPushButton* ok = d.button("ok", std::nullopt, true);
         setDialogSafeFocus(d.dialog, ok);
       },
       "ok", "jog"},
      {"one button that acts",
       [](KeyDialog& d) {
         d.button("upload", std::nullopt, true);
         setDialogSafeFocus(d.dialog, d.dialog);
       },
       "", "upload"},
  };
  for (const KeyCase& c : cases) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
      SCOPED_TRACE(testing::Message() << c.name << " key " << key);
      test::ScopedTheme themed;
      test::NavigatorWindow root{QSize(900, 700)};
      KeyDialog d;
      c.build(d);
      ASSERT_TRUE(root.navigator.openDialog(d.dialog));
      ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog));
      QWidget* safe = *c.safe ? d.dialog->findChild<QWidget*>(QString::fromLatin1(c.safe)) : d.dialog;
      ASSERT_NE(safe, nullptr);
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == safe; }, 30000));
      for (QPushButton* b : d.dialog->findChildren<QPushButton*>()) {
        EXPECT_TRUE(!b->isDefault() || b == safe) << b->objectName().toStdString();
      }
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d.dialog, key);
      // Only the safe choice itself may answer: the cancel cancels, the close closes.
      for (const QString& name : d.pressed) EXPECT_EQ(name, QString::fromLatin1(c.safe));
      QPointer<QDialog> watched(d.dialog);
      ASSERT_FALSE(watched.isNull());
      {
        d.pressed.clear();
        auto* action = d.dialog->findChild<QAbstractButton*>(QString::fromLatin1(c.action));
        action->setFocus(Qt::TabFocusReason);
        QTest::keyClick(action, key);
        EXPECT_EQ(d.pressed, QStringList{QString::fromLatin1(c.action)});
      }
      if (watched) watched->reject();
      test::flushDeletes();
    }
  }
}

// Escape does what the dialog's cancel does: it rejects, presses the cancel a dialog named where
// its cancel does more, and does nothing in a dialog only its own buttons close.
TEST(DialogKeys, EscapeDoesWhatTheCancelDoes) {
  enum class Kind { plain, namedCancel, notDismissible };
  for (const Kind kind : {Kind::plain, Kind::namedCancel, Kind::notDismissible}) {
    SCOPED_TRACE(static_cast<int>(kind));
    test::ScopedTheme themed;
    test::NavigatorWindow root{QSize(900, 700)};
    KeyDialog d;
    QPushButton* cancel = d.button("cancel", ButtonRole::secondary);
    d.button("action", ButtonRole::primary);
    if (kind == Kind::namedCancel) setDialogCancel(d.dialog, cancel);
    if (kind == Kind::notDismissible) setDialogDismissible(d.dialog, false);
    QPointer<QDialog> watched(d.dialog);
    ASSERT_TRUE(root.navigator.openDialog(d.dialog));
    ASSERT_TRUE(test::pressWhenActive(d.dialog, Qt::Key_Escape));
    test::flushDeletes();
    switch (kind) {
      case Kind::plain:
        EXPECT_TRUE(watched.isNull());
        EXPECT_TRUE(d.pressed.isEmpty());
        break;
      case Kind::namedCancel:
        EXPECT_EQ(d.pressed, QStringList{QStringLiteral("cancel")});
        break;
      case Kind::notDismissible:
        ASSERT_FALSE(watched.isNull());
        EXPECT_TRUE(watched->isVisible());
        EXPECT_TRUE(d.pressed.isEmpty());
        break;
    }
    if (watched) watched->done(QDialog::Rejected);
    test::flushDeletes();
  }
}

// A dialog that left its layout's margins to the style opens with the dialogs' padding; one that
// chose its margins keeps them.
TEST(Dialogs, OpenWithTheDialogsPaddingUnlessTheyChoseTheirMargins) {
  test::ScopedTheme themed;
  test::NavigatorWindow root{QSize(900, 700)};
  auto* plain = new QDialog;
  auto* plainLayout = new QVBoxLayout(plain);
  plainLayout->addWidget(new QLabel(QStringLiteral("Saved."), plain));
  ASSERT_NE(plainLayout->contentsMargins().left(), kDialogPadding);
  auto* chosen = new QDialog;
  auto* chosenLayout = new QVBoxLayout(chosen);
  chosenLayout->setContentsMargins(4, 4, 4, 4);
  chosenLayout->addWidget(new QLabel(QStringLiteral("Narrow."), chosen));
  ASSERT_TRUE(root.navigator.openDialog(plain));
  ASSERT_TRUE(root.navigator.openDialog(chosen));
  EXPECT_TRUE(test::hasDialogPadding(plain));
  EXPECT_EQ(chosenLayout->contentsMargins(), QMargins(4, 4, 4, 4));
  chosen->reject();
  plain->reject();
  test::flushDeletes();
}

// An enabled grey button is outlined: its fill alone was near the disabled grey, so that it read
// as disabled. Disabled buttons show no outline.
TEST(DialogButtons, AnEnabledGreyButtonDiffersAtAGlanceFromDisabledOnes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    test::ScopedTheme themed(brightness);
    ButtonRow row;
    QPushButton* grey = row.add(ButtonRole::secondary);
    QPushButton* greyOff = row.add(ButtonRole::secondary, false);
    QPushButton* primaryOff = row.add(ButtonRole::primary, false);
    row.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.dialog));
    // The start edge's middle against the dialog's surface.
    const auto edge = [](QPushButton* b) {
      const QImage image = b->grab().toImage();
      return contrastRatio(image.pixelColor(0, image.height() / 2), AppTheme::current().colors().surface);
    };
    const char* theme = brightness == Brightness::light ? "light" : "dark";
    EXPECT_GE(edge(grey), kMinIconContrast) << theme;
    EXPECT_LT(edge(greyOff), 2.0) << theme;
    EXPECT_LT(edge(primaryOff), 2.0) << theme;
    EXPECT_EQ(grey->size(), primaryOff->size()) << theme << ": one size for every role and state";
  }
}

TEST(DialogButtons, ButtonBoxesPutCancelBeforeConfirmInBothDirections) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "ltr" : "rtl");
    test::ScopedTheme themed(Brightness::light, direction);
    test::NavigatorWindow root{QSize(900, 700)};
    auto* dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Continue?"), dialog));
    auto* box = new QDialogButtonBox(dialog);
    // Added confirm first: the order on screen is the box's, not the code's.
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    ASSERT_TRUE(root.navigator.openDialog(dialog));
    QPointer<QDialog> watched(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (direction == Qt::LeftToRight) {
      EXPECT_LT(cancel->x(), ok->x());
    } else {
      EXPECT_GT(cancel->x(), ok->x());
    }
    // Beside a confirming button, cancel is the grey one.
    const QColor grey = face(cancel);
    EXPECT_GT(distance(grey, face(ok)), 60);
    EXPECT_LE(std::max({grey.red(), grey.green(), grey.blue()}) - std::min({grey.red(), grey.green(), grey.blue()}), 8);
    dialog->reject();
    test::flushDeletes();
    EXPECT_TRUE(watched.isNull());
  }
}

TEST(Dialogs, TakeTheApplicationsDirectionWithTitleAndCloseAtTheStart) {
  test::ScopedTheme themed(Brightness::light, Qt::RightToLeft);
  test::NavigatorWindow root{QSize(900, 700)};
  // A line longer than the title, so that the dialog is wider than the title's text.
  DocumentDialog* document = showDocumentDialog(
      QStringLiteral("App Changelog"),
      QStringLiteral("- Faster uploads, and the printer's files listed in the order of their dates\n"),
      &root.navigator);
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(document));
  EXPECT_EQ(document->layoutDirection(), Qt::RightToLeft);
  // "Close" stands at the start of the action row: on the right.
  const QPushButton* close = document->closeButton();
  EXPECT_GT(close->geometry().center().x(), document->width() / 2);
  // The title's text starts at the right edge.
  QLabel* title = document->titleLabel();
  const QImage image = title->grab().toImage();
  int leftmostInk = image.width();
  for (int x = 0; x < image.width() && leftmostInk == image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(x, y).lightness() < 128) {
        leftmostInk = x;
        break;
      }
    }
  }
  EXPECT_GT(leftmostInk, image.width() / 2);
  document->reject();
  test::flushDeletes();
}

TEST(Dialogs, MarkedTitlesTakeTheHeadlineSize) {
  test::ScopedTheme themed(Brightness::light);
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* title = new QLabel(QStringLiteral("Wall distance"), &dialog);
  markDialogTitle(title);
  layout->addWidget(title);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const TextStyle& headline = AppTheme::current().text()[TextRole::headlineSmall];
  EXPECT_EQ(QFontInfo(title->font()).pixelSize(), static_cast<int>(headline.size));
  EXPECT_EQ(title->font().weight(), headline.weight);
}

TEST(ReadOnlyText, ShowsNoCaretWhenFocused) {
  test::ScopedTheme themed(Brightness::light);
  test::NavigatorWindow root{QSize(900, 700)};
  auto* dialog = new InfoDialog(QStringLiteral("Dwell time"), QStringLiteral("The pause after each swath."));
  ASSERT_TRUE(root.navigator.openDialog(dialog));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  MarkdownView* view = dialog->view();
  // Opened while nothing had the focus, the dialog shows its focus ring; only the caret is read
  // here, so the ring is left aside.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); }, 30000));
  dialog->setAttribute(Qt::WA_KeyboardFocusChange, false);
  view->viewport()->update();
  QCoreApplication::processEvents();
  const QImage before = view->viewport()->grab().toImage();
  dialog->activateWindow();
  view->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 30000));
  // Keyboard selection stays; only the caret is gone.
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  EXPECT_EQ(view->viewport()->grab().toImage(), before);
  dialog->reject();
  test::flushDeletes();
}

TEST(MessageBar, StandsAboveTheButtonsAlongTheWindowsBottom) {
  test::ScopedTheme themed(Brightness::light);
  QWidget window;
  window.resize(800, 600);
  auto* load = new QPushButton(QStringLiteral("Load image"), &window);
  load->setGeometry(16, 536, 220, 52);
  auto* save = new QPushButton(QStringLiteral("Save"), &window);
  save->setGeometry(560, 536, 220, 52);
  auto* hidden = new QPushButton(QStringLiteral("Hidden"), &window);
  hidden->setGeometry(260, 300, 100, 40);
  window.show();
  hidden->hide();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(showMessageBar(load, QStringLiteral("Image loaded - now save it")));
  MessageBar* bar = MessageBar::of(&window);
  ASSERT_TRUE(bar->isShowing());
  EXPECT_FALSE(bar->geometry().intersects(load->geometry()));
  EXPECT_FALSE(bar->geometry().intersects(save->geometry()));
  EXPECT_LT(bar->geometry().bottom(), load->geometry().top());
  // Only buttons in sight move it: nothing hidden lifts it further than the two.
  EXPECT_GT(bar->geometry().bottom(), 400);
  // A press on either button reaches it while the message shows.
  EXPECT_EQ(window.childAt(save->geometry().center()), save);
  EXPECT_EQ(window.childAt(load->geometry().center()), load);
}

}  // namespace
}  // namespace kv::test
