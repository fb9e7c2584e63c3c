// The kit's pieces that screens build their texts, titles, button rows and questions from.
#include "foundation/theme.h"
#include "foundation/widgets/button_row.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_dialog.h"
#include "support/widget_test_support.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The buttons of `row` from its start.
QList<QPushButton*> buttonsOf(const QLayout* row) {
  QList<QPushButton*> buttons;
  for (int i = 0; i < row->count(); ++i) {
    // Spacers and nested layouts have no widget; the cast passes the null through and they are
    // left out, so the result holds just the buttons in layout order.
    if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget())) buttons << button;
  }
  return buttons;
}

TEST(KitText, ATextRoleGivesItsSizeAndWeightAndNothingElse) {
  const AppTheme& theme = AppTheme::current();
  QWidget window;
  for (TextRole role : {TextRole::headlineSmall, TextRole::titleLarge, TextRole::titleMedium, TextRole::labelSmall}) {
    SCOPED_TRACE(static_cast<int>(role));
    // The tags are there on purpose: a label left to detect its format would render them as bold
    // text, while this one has to show them literally.
    QLabel* label = makeTextLabel(role, QStringLiteral("<b>Text</b>"), &window, QStringLiteral("name"));
    EXPECT_EQ(label->font(), theme.font(role));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>Text</b>");
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->objectName(), "name");

    QPushButton button;
    setTextRole(&button, role);
    EXPECT_EQ(button.font(), theme.font(role));
    // The explicit weight replaces the role's own, while the pixel size still comes from the role.
    setTextRole(&button, role, QFont::Bold);
    EXPECT_EQ(button.font().weight(), QFont::Bold);
    EXPECT_EQ(button.font().pixelSize(), theme.font(role).pixelSize());
  }
}

// The setters run one after another on the same label, so one that started from a fresh font would
// lose what an earlier call had set. For example, the strike-out must survive the later change to
// 18 pixels.
TEST(KitText, TheSettersKeepTheRestOfTheFont) {
  const QFont large = AppTheme::current().font(TextRole::titleLarge);
  QLabel label;
  label.setFont(large);
  setTextWeight(&label, QFont::Bold);
  EXPECT_EQ(label.font().weight(), QFont::Bold);
  EXPECT_EQ(label.font().pixelSize(), large.pixelSize());
  setTextStrikeOut(&label, true);
  EXPECT_TRUE(label.font().strikeOut());
  EXPECT_EQ(label.font().weight(), QFont::Bold);
  setTextPixelSize(&label, 18);
  EXPECT_EQ(label.font().pixelSize(), 18);
  EXPECT_TRUE(label.font().strikeOut());
  // A null widget is no fault.
  setTextRole(nullptr, TextRole::bodyLarge);
  setTextWeight(nullptr, QFont::Bold);
}

// A title made by the kit and a plain label marked afterwards must carry the same `role` property,
// so that either way of building one gets the same style.
TEST(KitTitle, ADialogsTitleIsTheOneTitleStyleAndWraps) {
  QWidget window;
  QLabel* made = makeDialogTitle(QStringLiteral("Delete?"), &window, QStringLiteral("title"));
  QLabel marked(QStringLiteral("Delete?"));
  markDialogTitle(&marked);
  EXPECT_EQ(made->property("role"), marked.property("role"));
  EXPECT_TRUE(made->wordWrap());
  EXPECT_EQ(made->textFormat(), Qt::PlainText);
  EXPECT_EQ(made->objectName(), "title");
}

TEST(KitTitle, APagesTitleTakesItsSizeRoleAndAsksForItsLine) {
  QWidget window;
  for (TextRole size : {TextRole::titleLarge, TextRole::headlineSmall}) {
    QLabel* title = makePageTitle(QStringLiteral("Vertical speed"), size, &window, QStringLiteral("pageTitle"));
    EXPECT_EQ(title->font(), AppTheme::current().font(size));
    EXPECT_TRUE(title->wordWrap());
    // A wrapping label normally hints at a narrower, multi-line shape. The title must ask for the
    // full advance of its text, so that it wraps when space is short and not before.
    EXPECT_GE(title->sizeHint().width(), title->fontMetrics().horizontalAdvance(title->text()));
    EXPECT_EQ(title->objectName(), "pageTitle");
  }
}

// Each dialog's order is its own: the row keeps the caller's, a confirmation first too.
TEST(KitButtonRow, KeepsTheCallersOrderAndGivesEachItsRole) {
  QWidget window;
  auto* confirm = new QPushButton(QStringLiteral("Confirm"), &window);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
  auto* remove = new QPushButton(QStringLiteral("Delete"), &window);
  // The row is never installed on a widget, so the test owns it. Deleting a layout leaves its
  // buttons alone; they belong to `window`, which is declared earlier and therefore outlives the
  // row.
  std::unique_ptr<QHBoxLayout> row(makeButtonRow({{confirm, ButtonRole::confirm},
                                                  {nullptr, ButtonRole::primary},
                                                  {cancel, ButtonRole::secondary},
                                                  {remove, ButtonRole::destructive}}));
  // Four entries give three buttons: the null one is skipped without leaving a gap or shifting the
  // order of the others.
  EXPECT_EQ(buttonsOf(row.get()), (QList<QPushButton*>{confirm, cancel, remove}));
  EXPECT_EQ(buttonRole(confirm), ButtonRole::confirm);
  EXPECT_EQ(buttonRole(cancel), ButtonRole::secondary);
  EXPECT_EQ(buttonRole(remove), ButtonRole::destructive);
  // The buttons stand at the row's end.
  EXPECT_NE(row->itemAt(0)->spacerItem(), nullptr);
}

TEST(KitMessageDialog, TitleMessageAndButtonsInTheCallersOrder) {
  QWidget window;
  // The dialog is declared after its parent, so it is destroyed first and has left the window's
  // children by the time the window deletes them.
  MessageDialog dialog(&window, QStringLiteral("question"), QStringLiteral("Delete the file?"),
                       QStringLiteral("It cannot be restored."));
  QPushButton* remove =
      dialog.addButton(QStringLiteral("Delete"), QStringLiteral("deleteButton"), ButtonRole::destructive);
  QPushButton* cancel =
      dialog.addButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), ButtonRole::secondary);
  EXPECT_EQ(dialog.objectName(), "question");
  // The title text serves twice, as the window's title and in the label inside the dialog.
  EXPECT_EQ(dialog.windowTitle(), "Delete the file?");
  ASSERT_NE(dialog.titleLabel(), nullptr);
  EXPECT_EQ(dialog.titleLabel()->objectName(), "dialogTitle");
  EXPECT_EQ(dialog.titleLabel()->property("role"), QVariant(QStringLiteral("dialogTitle")));
  ASSERT_NE(dialog.messageLabel(), nullptr);
  EXPECT_EQ(dialog.messageLabel()->text(), "It cannot be restored.");
  EXPECT_TRUE(dialog.messageLabel()->wordWrap());
  EXPECT_EQ(dialog.messageLabel()->textFormat(), Qt::PlainText);
  // The dialogs' one padding on every side.
  EXPECT_EQ(dialog.layout()->contentsMargins(),
            QMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding));
  // Title, message, then the row with the buttons as added.
  auto* column = dialog.column();
  // The buttons share one nested layout, so two of them still count as a single item, after the
  // title at 0 and the message at 1.
  ASSERT_EQ(column->count(), 3);
  EXPECT_EQ(column->itemAt(0)->widget(), dialog.titleLabel());
  EXPECT_EQ(column->itemAt(1)->widget(), dialog.messageLabel());
  EXPECT_EQ(buttonsOf(column->itemAt(2)->layout()), (QList<QPushButton*>{remove, cancel}));
  EXPECT_EQ(buttonRole(remove), ButtonRole::destructive);
  EXPECT_EQ(buttonRole(cancel), ButtonRole::secondary);
  // Enter presses the focused button only.
  EXPECT_FALSE(remove->autoDefault());
  EXPECT_FALSE(cancel->autoDefault());
  // A field goes between the message and the row.
  auto* field = new QLabel(QStringLiteral("field"), &dialog);
  // Content is inserted ahead of the button row: the field takes index 2, where the row stood, and
  // the row moves on to 3.
  dialog.addContent(field);
  EXPECT_EQ(column->itemAt(2)->widget(), field);
}

// An empty title or an omitted message gives a null accessor. Counting the child labels also rules
// out an empty label that stays in the layout and takes up space.
TEST(KitMessageDialog, AQuestionWithoutTitleOrMessageLeavesItOut) {
  MessageDialog question(nullptr, QStringLiteral("shutdown"), QString(), QStringLiteral("Shut down?"));
  EXPECT_EQ(question.titleLabel(), nullptr);
  EXPECT_EQ(question.findChildren<QLabel*>().size(), 1);
  MessageDialog notice(nullptr, QStringLiteral("notice"), QStringLiteral("Done"));
  EXPECT_EQ(notice.messageLabel(), nullptr);
  EXPECT_EQ(notice.findChildren<QLabel*>().size(), 1);
}

TEST(KitMessageDialog, TheShortFormCancelsAndConfirms) {
  for (bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel ? "with cancel" : "without");
    int confirmed = 0;
    // An empty cancel text means no cancel button at all. The returned dialog is owned by the
    // test, and the callback refers to `confirmed`, which is declared before the dialog and so
    // outlives it.
    std::unique_ptr<QDialog> dialog(makeMessageDialog(
        nullptr, QStringLiteral("ask"), QStringLiteral("Title"), QStringLiteral("Message"),
        withCancel ? QStringLiteral("Cancel") : QString(), QStringLiteral("OK"), [&confirmed] { ++confirmed; }));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("okButton"));
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(cancel != nullptr, withCancel);
    // The helper is held as a plain `QDialog`, so the cast is needed to reach the column.
    auto* message = qobject_cast<MessageDialog*>(dialog.get());
    ASSERT_NE(message, nullptr);
    // The row is taken as the last item of the column, which holds however many labels stand above
    // it.
    const QLayout* row = message->column()->itemAt(message->column()->count() - 1)->layout();
    // Cancel before OK, from the row's start.
    EXPECT_EQ(buttonsOf(row), withCancel ? (QList<QPushButton*>{cancel, ok}) : (QList<QPushButton*>{ok}));
    if (cancel != nullptr) {
      EXPECT_EQ(buttonRole(cancel), ButtonRole::secondary);
    }
    // Unlike `exec()`, `open()` returns at once, so the test can go on to click the button itself.
    dialog->open();
    // The spy has to be in place before the click, since it records just the signals sent after
    // its construction.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ok->click();
    EXPECT_EQ(accepted.count(), 1);
    // One click must both accept the dialog and run the callback, each exactly once, with or
    // without a cancel button beside it.
    EXPECT_EQ(confirmed, 1);
  }
}

}  // namespace
}  // namespace kv::test
