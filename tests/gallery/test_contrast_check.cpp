// The gallery's contrast check on a small window of its own: a pale label or tab in sight is
// flagged; the same label hidden, under an overlay, under a window drawn over it or scrolled out
// of its viewport is not read.
#include "gallery.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace kv::test {
namespace {

// #BDBDBD on white: 1.86:1.
const char* kPale = "color: #BDBDBD; background: transparent; font-size: 22px; font-weight: bold;";
// #212121 on white: about 16:1.
const char* kDark = "color: #212121; background: transparent; font-size: 22px; font-weight: bold;";

// `top` owns the label through Qt's parent tree. The raw pointer stays good when a case moves the
// label under another parent, as long as that parent also hangs under `top`.
struct Window {
  std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
  QLabel* label = nullptr;

  Window() {
    top->setObjectName(QStringLiteral("top"));
    top->setStyleSheet(QStringLiteral("QWidget#top { background: white; }"));
    top->resize(420, 300);
    label = new QLabel(QStringLiteral("Uploaded files"), top.get());
    label->setObjectName(QStringLiteral("paleLabel"));
    label->setStyleSheet(QString::fromLatin1(kPale));
    label->setGeometry(20, 20, 240, 40);
  }

  // Shows the window, takes its picture and hands both to the contrast check; `covered` lists
  // rectangles drawn over by other windows. Arrange the window first, because the picture is taken
  // here. A window that is not exposed gives one text of its own instead of findings, which then
  // appears in the message of a failed expectation.
  QStringList check(const QList<QRect>& covered = {}) {
    top->show();
    if (!QTest::qWaitForWindowExposed(top.get())) return {QStringLiteral("not exposed")};
    const QImage image = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return gallery::checkContrast(top.get(), image, QPoint(), covered);
  }
};

// Matches a part of a message, so the tests depend on the names in it and not on its full wording.
// An empty list mentions nothing.
bool mentions(const QStringList& problems, const QString& what) {
  for (const QString& p : problems) {
    if (p.contains(what)) return true;
  }
  return false;
}

// `arrange` changes the window before it is first shown; `flagged` says whether the check must
// then name the pale label.
struct Case {
  const char* name;
  std::function<void(Window&)> arrange;
  bool flagged;
};

// The label at label_y on white content 1 000 px tall, in a scroll area 200 px tall scrolled
// to 500.
void scrolledHalfway(Window& w, int label_y) {
  auto* scroll = new QScrollArea(w.top.get());
  scroll->setGeometry(0, 0, 420, 200);
  auto* content = new QWidget;
  content->setStyleSheet(QStringLiteral("background: white;"));
  content->setFixedSize(400, 1000);
  w.label->setParent(content);
  w.label->setGeometry(20, label_y, 240, 40);
  scroll->setWidget(content);
  // Set last: a scroll bar clamps its value to its range, and there is nothing to scroll before
  // the content is in. At 500 a label at y 20 lies at -480, above the viewport; one at 520 lies at
  // 20, inside its 200 px.
  scroll->verticalScrollBar()->setValue(500);
}

TEST(GalleryContrastCheck, ReadsOnlyTextsInSight) {
  const std::vector<Case> cases{
      {"in sight", [](Window&) {}, true},
      {"readable", [](Window& w) { w.label->setStyleSheet(QString::fromLatin1(kDark)); }, false},
      {"hidden", [](Window& w) { w.label->hide(); }, false},
      {"under a hidden parent",
       [](Window& w) {
         auto* box = new QWidget(w.top.get());
         box->setGeometry(w.label->geometry());
         w.label->setParent(box);
         w.label->move(0, 0);
         // Shown on its own account, so that only the hidden parent keeps the label out of sight.
         w.label->show();
         box->hide();
       },
       false},
      {"under a shade stacked above it",
       [](Window& w) {
         auto* shade = new QWidget(w.top.get());
         shade->setObjectName(QStringLiteral("shade"));
         shade->setStyleSheet(QStringLiteral("QWidget#shade { background: rgba(0, 0, 0, 128); }"));
         // Makes the plain widget draw its style sheet's background, here black at about half
         // opacity.
         shade->setAttribute(Qt::WA_StyledBackground);
         shade->setGeometry(w.top->rect());
         // The stacking order of siblings decides which lies on top, so the shade must come above
         // the label.
         shade->raise();
       },
       false},
      {"below a transparent container that paints nothing there",
       [](Window& w) {
         auto* container = new QWidget(w.top.get());
         container->setGeometry(w.top->rect());
         // The container spans the whole window, but its one text lies at y 220 to 259, well below
         // the pale label at 20 to 59. Covering by geometry alone must not count as hiding.
         auto* far = new QLabel(QStringLiteral("elsewhere"), container);
         far->setStyleSheet(QString::fromLatin1(kDark));
         far->setGeometry(20, 220, 200, 40);
         container->raise();
       },
       true},
      {"under a window drawn over it", [](Window& w) { w.label->setProperty("covered", QRect(0, 0, 300, 100)); },
       false},
      {"scrolled out of its viewport", [](Window& w) { scrolledHalfway(w, 20); }, false},
      {"inside a scroll area, in sight", [](Window& w) { scrolledHalfway(w, 520); }, true},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that no arrangement carries over to the next.
    Window w;
    c.arrange(w);
    // A case can only change the window, so it passes its covering rectangle as a property of the
    // label. The one used, 300 x 100 from the corner, holds the whole label; the other cases set
    // none and give an empty list.
    const QList<QRect> covered =
        w.label->property("covered").isValid() ? QList<QRect>{w.label->property("covered").toRect()} : QList<QRect>{};
    const QStringList problems = w.check(covered);
    EXPECT_EQ(mentions(problems, QStringLiteral("paleLabel")), c.flagged)
        << c.name << ": " << problems.join('\n').toStdString();
  }
}

TEST(GalleryContrastCheck, ReadsEachTabOfATabBar) {
  Window w;
  // Out of sight, so that the tabs are the texts left to read.
  w.label->hide();
  auto* tabs = new QTabBar(w.top.get());
  tabs->setObjectName(QStringLiteral("fileTabs"));
  tabs->setStyleSheet(QStringLiteral(
      "QTabBar::tab { background: white; color: #212121; padding: 8px 18px; font-size: 22px; font-weight: bold; }"
      "QTabBar::tab:!selected { color: #BDBDBD; }"));
  tabs->addTab(QStringLiteral("Printer"));
  tabs->addTab(QStringLiteral("Uploaded"));
  // The first tab is selected and takes the dark colour; "Uploaded" falls under the :!selected
  // rule and is pale. One bar thus holds a tab to flag and a tab to pass.
  tabs->setCurrentIndex(0);
  tabs->setUsesScrollButtons(false);
  tabs->setGeometry(20, 120, 380, 60);
  const QStringList problems = w.check();
  EXPECT_TRUE(mentions(problems, QStringLiteral("fileTabs tab \"Uploaded\""))) << problems.join('\n').toStdString();
  EXPECT_FALSE(mentions(problems, QStringLiteral("\"Printer\""))) << problems.join('\n').toStdString();
}

}  // namespace
}  // namespace kv::test
