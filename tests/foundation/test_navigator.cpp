#include "foundation/navigator.h"
#include "support/widget_test_support.h"

#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// A turn that opens a dialog named `name` over the context and records that it ran.
RootNavigator::Turn dialogTurn(RootNavigator& navigator, QStringList& ran, const QString& name) {
  return [&navigator, &ran, name](QWidget*) -> QDialog* {
    ran << name;
    auto* dialog = new QDialog;
    dialog->setObjectName(name);
    return navigator.openDialog(dialog) ? dialog : nullptr;
  };
}

QStringList visibleDialogs(QWidget& root) {
  QStringList names;
  for (QDialog* d : root.findChildren<QDialog*>()) {
    if (d->isVisible()) names << d->objectName();
  }
  return names;
}

TEST(RootNavigatorTurns, DialogsOpenOneAfterAnotherInTheOrderTheyWereQueued) {
  RootNavigator navigator;
  QStringList ran;
  // Queued before there is a window, as the settings load does.
  navigator.openInTurn(dialogTurn(navigator, ran, "terms"), 60);
  navigator.openInTurn(dialogTurn(navigator, ran, "changelog"), 60);
  QTest::qWait(150);  // over two turn polls, in which no turn may run without a window
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_TRUE(navigator.turnsPending());

  QWidget root;
  root.show();
  navigator.setContext(&root);
  // A turn queued later, once the window is up, still waits for the earlier ones.
  navigator.openInTurn(dialogTurn(navigator, ran, "welcome"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 30000));
  QTest::qWait(150);  // over two turn polls, in which no later turn may run while the terms are open
  EXPECT_EQ(ran, QStringList{"terms"});
  EXPECT_EQ(visibleDialogs(root), QStringList{"terms"});

  root.findChild<QDialog*>("terms")->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 30000));
  QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs(root), QStringList{"changelog"}, 30000);

  // A dialog that goes away without being closed hands on as well.
  delete root.findChild<QDialog*>("changelog");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 30000));
  EXPECT_EQ(ran, (QStringList{"terms", "changelog", "welcome"}));
  EXPECT_EQ(visibleDialogs(root), QStringList{"welcome"});
  root.findChild<QDialog*>("welcome")->reject();
  QTRY_VERIFY_WITH_TIMEOUT(!navigator.turnsPending(), 30000);
  navigator.setContext(nullptr);
}

TEST(RootNavigatorTurns, ATurnWithoutADialogHandsOnAtOnceAndAnIdleNavigatorRunsATurnAtOnce) {
  RootNavigator navigator;
  QWidget root;
  root.show();
  navigator.setContext(&root);
  QStringList ran;
  navigator.openInTurn([&ran](QWidget*) -> QDialog* {
    ran << "nothing to show";
    return nullptr;
  });
  EXPECT_EQ(ran, QStringList{"nothing to show"});
  navigator.openInTurn(dialogTurn(navigator, ran, "welcome"));
  EXPECT_EQ(ran, (QStringList{"nothing to show", "welcome"}));
  EXPECT_EQ(visibleDialogs(root), QStringList{"welcome"});
  root.findChild<QDialog*>("welcome")->reject();
  navigator.setContext(nullptr);
}

// A dialog takes the size its scrolled content needs, up to the window less a margin: a scroll
// area's own size hint is capped far below a window, so without growing it the dialog scrolls.
struct FitCase {
  const char* name;
  QSize content;          // the scrolled content's fixed size; empty: a text document instead
  bool scrollsUpAndDown;  // whether the content is taller than the window
};

struct ResizeCounter : QObject {
  int resizes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) ++resizes;
    return false;
  }
};

// A shown 1000 x 900 window as the navigator's context, for the fit tests.
struct FitWindow {
  FitWindow() {
    root.resize(1000, 900);
    root.show();
    navigator.setContext(&root);
  }
  ~FitWindow() { navigator.setContext(nullptr); }
  RootNavigator navigator;
  QWidget root;
};

class RootNavigatorFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(RootNavigatorFit, ADialogGrowsToItsScrolledContentUpToTheWindow) {
  const FitCase& c = GetParam();
  FitWindow window;
  RootNavigator& navigator = window.navigator;
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QStringLiteral("Details"), dialog));
  QAbstractScrollArea* area = nullptr;
  if (c.content.isEmpty()) {
    auto* edit = new QTextEdit(dialog);
    edit->setReadOnly(true);
    QString text;
    for (int i = 0; i < 12; ++i) text += QStringLiteral("<p>A paragraph of a licence that runs on for a while.</p>");
    edit->setHtml(text);
    area = edit;
  } else {
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    auto* box = new QWidget(inner);
    box->setFixedSize(c.content);
    column->addWidget(box);
    scroll->setWidget(inner);
    area = scroll;
  }
  layout->addWidget(area, 1);
  ASSERT_TRUE(navigator.openDialog(dialog));
  ASSERT_TRUE(waitForLayouts(dialog));
  // Settled: no further rounds of fitting, over a time in which a fitting loop would resize it.
  ResizeCounter counter;
  dialog->installEventFilter(&counter);
  QTest::qWait(100);
  EXPECT_EQ(counter.resizes, 0);
  EXPECT_LE(dialog->width(), 1000 - 32);
  EXPECT_LE(dialog->height(), 900 - 32);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << dialog->width() << " x " << dialog->height();
  EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrollsUpAndDown) << dialog->width() << " x " << dialog->height();
  if (c.scrollsUpAndDown) {
    EXPECT_EQ(dialog->height(), 900 - 32);
  }
  dialog->reject();
}

// A table whose rows run a little past its least height (a list of codes): the dialog grows by
// the rest too, which the table tells only once it is laid out at the dialog's new size.
TEST(RootNavigatorFitTable, ADialogGrowsToATablesRows) {
  for (const int rows : {14, 20}) {
    FitWindow window;
    auto* dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Codes"), dialog));
    auto* table = new QTableWidget(rows, 2, dialog);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int row = 0; row < rows; ++row) {
      table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("2026-12-17")));
      table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("ABCDEF123456")));
    }
    table->setMinimumSize(320, 360);
    layout->addWidget(table);
    ASSERT_TRUE(window.navigator.openDialog(dialog));
    ASSERT_TRUE(waitForLayouts(dialog));
    EXPECT_FALSE(table->verticalScrollBar()->isVisible())
        << rows << " rows: " << dialog->width() << " x " << dialog->height() << ", scrolls "
        << table->verticalScrollBar()->maximum();
    dialog->reject();
  }
}

// A wrapped text in a column of fixed width that cannot break its word wants more width however
// wide the dialog grows: the dialog keeps its width and grows taller for the rest of the column.
TEST(RootNavigatorFitColumn, ATextThatWidthCannotHelpDoesNotKeepTheDialogFromGrowingTaller) {
  FitWindow window;
  auto* dialog = new QDialog;
  auto* layout = new QHBoxLayout(dialog);
  auto* scroll = new QScrollArea(dialog);
  scroll->setFixedWidth(220);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  auto* name = new QLabel(QStringLiteral("A_profile_name_without_any_blank_at_all.icc"), inner);
  name->setWordWrap(true);
  column->addWidget(name);
  auto* box = new QWidget(inner);
  box->setFixedSize(150, 600);
  column->addWidget(box);
  scroll->setWidget(inner);
  layout->addWidget(scroll);
  layout->addWidget(new QLabel(QStringLiteral("Preview"), dialog), 1);
  ASSERT_TRUE(window.navigator.openDialog(dialog));
  ASSERT_TRUE(waitForLayouts(dialog));
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << dialog->width() << " x " << dialog->height();
  EXPECT_LT(dialog->width(), 600);
  // Settled: no further rounds of fitting, over a time in which a fitting loop would resize it.
  ResizeCounter counter;
  dialog->installEventFilter(&counter);
  QTest::qWait(100);
  EXPECT_EQ(counter.resizes, 0);
  dialog->reject();
}

// A wrapped label's own size hint is a few words wide: a short title stands on one line and a
// long text wraps at a reading width, not in a column of a few words.
TEST(RootNavigatorFitText, ADialogIsWideEnoughForItsTitleOnOneLineAndItsTextAtAReadingWidth) {
  FitWindow window;
  RootNavigator& navigator = window.navigator;
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new QLabel(QStringLiteral("Firmware update finished successfully"), dialog);
  title->setWordWrap(true);
  layout->addWidget(title);
  QString words;
  for (int i = 0; i < 40; ++i) words += QStringLiteral("word ");
  auto* text = new QLabel(words, dialog);
  text->setWordWrap(true);
  layout->addWidget(text);
  ASSERT_TRUE(navigator.openDialog(dialog));
  ASSERT_TRUE(waitForLayouts(dialog));
  EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << dialog->width();
  EXPECT_EQ(title->height(), title->heightForWidth(100000)) << "the title wraps";
  EXPECT_GE(text->width(), 400);
  dialog->reject();
}

// A document box of a fixed size scrolls by design: the dialog stays as tall as its layout needs
// instead of growing space around its title.
TEST(RootNavigatorFitFixed, ADialogDoesNotGrowForAScrollAreaOfAFixedSize) {
  FitWindow window;
  auto* dialog = new QDialog;
  auto* layout = new QVBoxLayout(dialog);
  auto* title = new QLabel(QStringLiteral("Privacy Policy"), dialog);
  layout->addWidget(title);
  auto* edit = new QTextEdit(dialog);
  QString text;
  for (int i = 0; i < 40; ++i) text += QStringLiteral("<p>A paragraph of a policy that runs on for a while.</p>");
  edit->setHtml(text);
  edit->setFixedSize(300, 200);
  layout->addWidget(edit);
  ASSERT_TRUE(window.navigator.openDialog(dialog));
  ASSERT_TRUE(waitForLayouts(dialog));
  EXPECT_TRUE(edit->verticalScrollBar()->isVisible());
  EXPECT_EQ(dialog->height(), layout->totalSizeHint().height());
  EXPECT_EQ(title->height(), title->sizeHint().height());
  dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Contents, RootNavigatorFit,
                         ::testing::Values(FitCase{"WiderAndTallerThanAScrollAreasHint", QSize(600, 700), false},
                                           FitCase{"TallerThanTheWindow", QSize(300, 2000), true},
                                           FitCase{"ATextDocument", QSize(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
