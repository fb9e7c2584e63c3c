/*
 * Covers Markdown shown in dialogs, from the view that renders it to the buttons that open and
 * close it. A NavigatorWindow supplies the navigator with a context; without one
 * showDocumentDialog() returns null, while an InfoButton opens over its own window. Tests that
 * check a dialog's deletion hold it in a QPointer and call flushDeletes() after closing it. Other
 * tests drive a MarkdownView alone to check which resources, links and HTML it accepts and how it
 * draws.
 */
#include "foundation/navigator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/document_dialog.h"
#include "foundation/widgets/info_dialog.h"
#include "support/widget_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

TEST(DocumentDialog, ShowsTheDocumentAndClosesByItsOwnButton) {
  test::NavigatorWindow root;
  DocumentDialog* dialog =
      showDocumentDialog(QStringLiteral("Changelog"),
                         QStringLiteral("# Version 1.2\n\n- Faster *uploads*\n- Fixed a crash\n"), &root.navigator);
  ASSERT_NE(dialog, nullptr);
  // A QPointer turns null when its object is destroyed, so the last check can tell a deleted
  // dialog from one that is only hidden.
  QPointer<DocumentDialog> watched = dialog;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
  EXPECT_EQ(dialog->parentWidget(), &root.window);
  EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Changelog"));
  // The 500 x 500 box, also for a short document, which does not scroll.
  EXPECT_EQ(dialog->view()->size(), QSize(500, 500));
  EXPECT_FALSE(dialog->view()->verticalScrollBar()->isVisible());
  const QString shown = dialog->view()->document()->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("Version 1.2")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Faster uploads")));
  EXPECT_FALSE(shown.contains(QLatin1Char('#')));  // rendered, not shown as source
  EXPECT_EQ(dialog->view()->document()->firstBlock().blockFormat().headingLevel(), 1);
  // The document cannot be selected with the mouse, unlike the explanation in an InfoDialog
  // further down.
  EXPECT_FALSE(dialog->view()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Close"));

  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  // A widget released with deleteLater() lives on until its deferred delete is handled, so the
  // pointer is checked only after this call.
  test::flushDeletes();
  EXPECT_TRUE(watched.isNull());
}

TEST(DocumentDialog, WithoutANavigatorContextNothingOpens) {
  RootNavigator navigator;
  EXPECT_EQ(showDocumentDialog(QStringLiteral("t"), QStringLiteral("x"), &navigator), nullptr);
}

TEST(DocumentDialog, EmptyDocumentGivesAnEmptyContent) {
  // Built directly, without a navigator and never shown: a null QString must give an empty
  // document.
  DocumentDialog dialog(QStringLiteral("Empty"), QString());
  EXPECT_TRUE(dialog.view()->document()->toPlainText().isEmpty());
}

TEST(MarkdownView, LoadsNothingFromOutsideAndOpensLinksOnlyWhenClicked) {
  const QString tmp = qEnvironmentVariable("KV_TEST_TMP", QDir::tempPath());
  // mkpath() also succeeds when the directory exists. It is needed because QTemporaryDir does not
  // create missing parents of its template path.
  ASSERT_TRUE(QDir().mkpath(tmp));
  QTemporaryDir dir(tmp + QStringLiteral("/mdXXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString base = dir.path();
  // The file really exists and can be read, so a null resource below means that the view refused
  // it, not that nothing was found. It goes away with `dir` at the end of the test.
  const QString image = base + QStringLiteral("/secret.png");
  QFile file(image);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not really a picture");
  file.close();

  // Declared before the view because the link handler holds a reference to it and must not outlive
  // it.
  std::vector<QUrl> opened;
  MarkdownView view;
  view.setLinkHandler([&](const QUrl& url) { opened.push_back(url); });
  view.resize(400, 300);
  // One text with three ways out: a local image, a remote image and a web link. The images are
  // asked for during layout, the link only on a click.
  view.setMarkdownText(
      QStringLiteral("![pic](%1) ![remote](http://127.0.0.1:1/x.png)\n\n[docs](https://example.invalid/a)")
          .arg(QUrl::fromLocalFile(image).toString()));
  view.show();
  view.document()->documentLayout()->documentSize();  // lays out, which asks for the images
  EXPECT_GT(view.markdownDocument()->refusedResources(), 0);
  EXPECT_TRUE(view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(image)).isNull());
  EXPECT_TRUE(opened.empty());  // showing opens nothing

  // Emitting the signal stands in for a click and saves finding the link's place on screen.
  emit view.anchorClicked(QUrl(QStringLiteral("https://example.invalid/a")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.invalid/a")));
  // With openLinks() on, QTextBrowser would follow a clicked link itself, past the handler.
  EXPECT_FALSE(view.openLinks());
  EXPECT_FALSE(view.openExternalLinks());

  // Only web and mail links leave the application.
  emit view.anchorClicked(QUrl::fromLocalFile(image));
  emit view.anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
  emit view.anchorClicked(QUrl(QStringLiteral("mailto:service@example.invalid")));
  // Three more links were clicked but only one was added: the file and javascript links never
  // reach the handler, so the second entry is the mail link.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
}

TEST(MarkdownView, RawHtmlStaysText) {
  MarkdownView view;
  // The tags must appear as characters. A renderer that honoured the span's style would drop the
  // word inside it, which the second check would notice.
  view.setMarkdownText(QStringLiteral("Hello <b>bold</b> <span style=\"display:none\">hidden</span>"));
  const QString shown = view.document()->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("<b>bold</b>")));
  EXPECT_TRUE(shown.contains(QStringLiteral("hidden")));
}

TEST(MarkdownView, HeadingsTakeTheThemesStyles) {
  MarkdownView view;
  view.setMarkdownText(QStringLiteral("# Title\n\nBody"));
  const QTextBlock heading = view.document()->firstBlock();
  ASSERT_EQ(heading.blockFormat().headingLevel(), 1);
  // The first fragment is the first run of equally formatted text in the block. It exists only
  // because the heading has text; an empty block has no fragment to read.
  const QTextCharFormat format = heading.begin().fragment().charFormat();
  // The font as the layout resolves it, after the document's default font.
  const QFont expected = AppTheme::current().font(TextRole::headlineSmall);
  EXPECT_EQ(format.font().pixelSize(), expected.pixelSize());
  EXPECT_EQ(format.font().weight(), expected.weight());
  const QTextCharFormat body = view.document()->lastBlock().begin().fragment().charFormat();
  EXPECT_EQ(body.font().pixelSize(), AppTheme::current().font(TextRole::bodyMedium).pixelSize());
}

// A document is read, never typed into: with the focus in it, a right-to-left document drew
// its cursor's direction flag as a small arrow at its first heading. It draws as without the
// focus; a selection still shows.
TEST(MarkdownView, TheFocusDrawsNoCaretInARightToLeftDocument) {
  QWidget window;
  window.setLayoutDirection(Qt::RightToLeft);
  window.resize(500, 300);
  // Something else has to hold the focus for the first picture. The button lies at y = 260, below
  // the view's 250 pixels, so its own focus frame cannot enter the grab.
  auto* other = new QPushButton(QStringLiteral("x"), &window);
  other->move(0, 260);
  auto* view = new MarkdownView(&window);
  view->setGeometry(0, 0, 500, 250);
  view->setMarkdownText(
      QStringLiteral("# \u0634\u0631\u0648\u0637 \u0627\u0644\u0627\u0633\u062a\u062e\u062f\u0627\u0645\n\n"
                     "\u062a\u0633\u0631\u064a \u0647\u0630\u0647 korVane."));
  window.show();
  window.activateWindow();
  // A widget gets the keyboard focus only in an active window, so hasFocus() would stay false
  // without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 30000));
  const QImage unfocused = view->grab().toImage();
  view->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 30000));
  // A selection would change the picture by itself and make the comparison meaningless.
  ASSERT_FALSE(view->textCursor().hasSelection());
  EXPECT_EQ(view->grab().toImage(), unfocused);
  // The counter-check: a selection must change the picture, which shows that the comparison can
  // notice a difference and that selections are still drawn.
  view->selectAll();
  EXPECT_NE(view->grab().toImage(), unfocused);
}

TEST(DocumentDialog, KeepsItsBoxOf500By500WhateverTheDocumentsLength) {
  struct Case {
    const char* name;
    int paragraphs;
    int words;
    bool scrolls;
  };
  // The sizes lie well apart, so that font differences do not tip a case over: the first two have
  // 4 and 80 words, the last 60 * 30 = 1800 words in separate paragraphs.
  const std::vector<Case> cases = {
      {"one short line", 1, 4, false},
      {"a paragraph that wraps", 1, 80, false},
      {"a document longer than the box", 60, 30, true},
  };
  for (const bool padded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (padded ? ", padded 16" : ""));
      QString text;
      for (int p = 0; p < c.paragraphs; ++p) {
        for (int w = 0; w < c.words; ++w) text += QStringLiteral("word ");
        // The blank line ends the paragraph; with a single line break Markdown would join the text
        // into one.
        text += QStringLiteral("\n\n");
      }
      // Larger than the 500 x 500 box in both directions, so the window does not limit the dialog.
      test::NavigatorWindow root(QSize(1280, 900));
      DocumentDialog* dialog = showDocumentDialog(QStringLiteral("Notes"), text, &root.navigator);
      ASSERT_NE(dialog, nullptr);
      // The margin changes on a dialog that is already open, so the wait for the layouts has to
      // follow it.
      if (padded) dialog->setDocumentMargin(16);
      ASSERT_TRUE(test::waitForLayouts(dialog));
      MarkdownView* view = dialog->view();
      EXPECT_EQ(view->size(), QSize(500, 500));
      EXPECT_EQ(view->verticalScrollBar()->isVisible(), c.scrolls);
      // Each pass closes its dialog and lets it be deleted while `root`, which it was opened over,
      // still exists.
      dialog->reject();
      test::flushDeletes();
    }
  }
}

// A heading that says the dialog's title again is part of the document and stays.
TEST(DocumentDialog, RendersTheWholeDocumentAHeadingThatRepeatsTheTitleIncluded) {
  struct Case {
    const char* title;
    const char* markdown;
    const char* firstLine;
  };
  // The first and third cases repeat the title exactly, the second only in part, and the last has
  // its heading after other text. In the third, the indent and the closing # are Markdown syntax,
  // so the first line reads "Privacy Policy".
  const std::vector<Case> cases = {
      {"Known Limitations", "# Known Limitations\n\n- slow\n", "Known Limitations"},
      {"App Changelog", "# Changelog\n\n## 0.1.0\n", "Changelog"},
      {"Privacy Policy", "  # Privacy Policy #\nWhat we keep.\n", "Privacy Policy"},
      {"App Changelog", "Intro\n\n# Changelog\n", "Intro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    DocumentDialog dialog(QString::fromUtf8(c.title), QString::fromUtf8(c.markdown));
    const QTextDocument* document = dialog.view()->document();
    EXPECT_EQ(document->firstBlock().text(), QString::fromUtf8(c.firstLine));
    // The source is returned unchanged, with the indent and the closing # that the rendering
    // drops.
    EXPECT_EQ(dialog.view()->markdownText(), QString::fromUtf8(c.markdown));
    // A plain QTextDocument serves as the reference, so a block left out by the view shows up as a
    // difference. This works because no case contains HTML, which the view keeps as text and
    // setMarkdown() would interpret by default.
    QTextDocument whole;
    whole.setMarkdown(QString::fromUtf8(c.markdown));
    EXPECT_EQ(document->toPlainText(), whole.toPlainText());
  }
}

TEST(InfoButton, OpensInfoDialogWithItsTitleAndSelectableExplanation) {
  test::NavigatorWindow root;
  auto* button =
      new InfoButton(QStringLiteral("Dwell time"), QStringLiteral("The **pause** after each swath."), &root.window);
  // Has to come before the click, since the button opens its dialog through this navigator.
  button->setNavigator(&root.navigator);
  button->show();
  QTest::mouseClick(button, Qt::LeftButton);
  // Despite its name this opens nothing: it returns the dialog that the click has opened.
  InfoDialog* dialog = button->openDialog();
  ASSERT_NE(dialog, nullptr);
  QPointer<InfoDialog> watched = dialog;
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Dwell time"));
  EXPECT_EQ(dialog->view()->document()->toPlainText(), QStringLiteral("The pause after each swath."));
  // 500 wide, also for one short line, and as tall as the explanation.
  EXPECT_EQ(dialog->view()->width(), 500);
  // At least as tall as its document, so nothing is cut off; the limit of 200 rules out the fixed
  // height of 500 that a DocumentDialog has.
  EXPECT_GE(dialog->view()->height(), dialog->view()->documentHeight());
  EXPECT_LT(dialog->view()->height(), 200);
  EXPECT_TRUE(dialog->view()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Close"));
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  test::flushDeletes();
  EXPECT_TRUE(watched.isNull());
}

// A screen whose dialog closes with a localized label gives it to its button.
TEST(InfoButton, ItsDialogTakesTheCloseLabelItIsGiven) {
  test::NavigatorWindow root;
  auto* button = new InfoButton(QStringLiteral("Hinweis"), QStringLiteral("Text"), &root.window);
  button->setNavigator(&root.navigator);
  button->setCloseText(QStringLiteral("Schlie\u00dfen & gut"));
  button->click();
  ASSERT_NE(button->openDialog(), nullptr);
  // A single & in a Qt button's text marks a shortcut letter and is not drawn. The caller passes
  // plain text and the dialog doubles the &, so that one is shown.
  EXPECT_EQ(button->openDialog()->closeButton()->text(), QStringLiteral("Schlie\u00dfen && gut"));
  button->openDialog()->close();
}

TEST(InfoButton, WithoutANavigatorContextOpensOverItsWindow) {
  RootNavigator navigator;  // no context
  QWidget window;
  window.show();
  auto* button = new InfoButton(QStringLiteral("t"), QStringLiteral("x"), &window);
  button->setNavigator(&navigator);
  button->click();
  ASSERT_NE(button->openDialog(), nullptr);
  // Here the button's window takes the place of the missing context.
  EXPECT_EQ(button->openDialog()->parentWidget(), &window);
  button->openDialog()->close();
}

TEST(CloseAction, ClosesTheDialogTheButtonLiesIn) {
  QDialog dialog;
  // The button lies one level below the dialog, so the action has to climb past its direct parent
  // to find it.
  auto* inner = new QWidget(&dialog);
  auto* button = new QPushButton(inner);
  connectCloseAction(button, QDialog::Accepted);
  // open() returns at once, where exec() would block before the click.
  dialog.open();
  button->click();
  EXPECT_FALSE(dialog.isVisible());
  // The code given to connectCloseAction() must arrive as the result; a plain close() would leave
  // Rejected.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  QWidget loose;
  // No dialog lies above this widget, so there is nothing to close and the call says so by
  // returning false.
  EXPECT_FALSE(closeOwningDialog(&loose));
}

}  // namespace
}  // namespace kv::test
