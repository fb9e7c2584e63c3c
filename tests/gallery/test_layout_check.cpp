// The gallery's layout rules, each on a small window of its own: the fault is flagged, the sound
// form of the same widget is not.
#include "gallery.h"

#include "foundation/bidi_text.h"
#include "foundation/log.h"
#include "foundation/theme.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/dialog_style.h"
#include "settings/tutorial/coach_mark_overlay.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace kv::test {
namespace {

struct Window {
  std::unique_ptr<QWidget> top = std::make_unique<QWidget>();

  explicit Window(Qt::LayoutDirection direction = Qt::LeftToRight) {
    top->setObjectName(QStringLiteral("top"));
    top->setStyleSheet(QStringLiteral("QWidget#top { background: white; }"));
    top->setLayoutDirection(direction);
    top->resize(420, 300);
  }
  bool show() {
    top->show();
    return QTest::qWaitForWindowExposed(top.get());
  }
  QImage image() { return top->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

bool mentions(const QStringList& problems, const QString& what) {
  for (const QString& p : problems) {
    if (p.contains(what)) return true;
  }
  return false;
}

struct Case {
  const char* name;
  std::function<void(Window&)> arrange;
  bool flagged;
};

// Each case arranges a widget named "subject" in the window; `rule` finds it or not.
void runCases(const std::vector<Case>& cases, const std::function<QStringList(Window&)>& rule,
              Qt::LayoutDirection direction = Qt::LeftToRight) {
  for (const Case& c : cases) {
    Window w(direction);
    c.arrange(w);
    ASSERT_TRUE(w.show()) << c.name;
    const QStringList problems = rule(w);
    EXPECT_EQ(mentions(problems, QStringLiteral("subject")), c.flagged)
        << c.name << ": " << problems.join('\n').toStdString();
  }
}

// A scroll area over content `width` px wide, the content a row of text.
void scrollOver(Window& w, int width) {
  auto* scroll = new QScrollArea(w.top.get());
  scroll->setObjectName(QStringLiteral("subject"));
  scroll->setGeometry(0, 0, 300, 200);
  scroll->setWidgetResizable(true);
  auto* content = new QLabel(QStringLiteral("Calibration profiles of the printer, one per paper"));
  content->setWordWrap(width == 0);
  if (width > 0) content->setMinimumWidth(width);
  scroll->setWidget(content);
}

TEST(GalleryLayoutCheck, FlagsAHorizontalScrollBarWhereTheContentCouldWrap) {
  runCases(
      {
          {"content wider than the area", [](Window& w) { scrollOver(w, 800); }, true},
          {"content that wraps", [](Window& w) { scrollOver(w, 0); }, false},
          {"a picture wider than its view",
           [](Window& w) {
             auto* view = new QGraphicsView(w.top.get());
             view->setObjectName(QStringLiteral("subject"));
             view->setGeometry(0, 0, 200, 200);
             view->setSceneRect(0, 0, 900, 100);
           },
           false},
      },
      [](Window& w) { return gallery::checkScrollBars(w.top.get()); });
}

QWidget* place(Window& w, QWidget* subject, int width) {
  subject->setParent(w.top.get());
  subject->setObjectName(QStringLiteral("subject"));
  subject->setGeometry(20, 20, width, subject->sizeHint().height());
  return subject;
}

// A button of an overlay laid over a dialog (the tutorial's skip button over its title) covers
// what a user reads there; in a free corner, or over what its shade blocks on purpose (a disabled
// page), it covers nothing.
TEST(GalleryLayoutCheck, FlagsAnOverlaysButtonOverAControlBeneathIt) {
  struct Case {
    const char* name;
    QPoint skipAt;
    bool titleEnabled;
    bool flagged;
  };
  const Case cases[] = {
      {"over the title", QPoint(10, 10), true, true},
      {"in a free corner", QPoint(300, 240), true, false},
      {"over a blocked title", QPoint(10, 10), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog dialog;
    dialog.resize(400, 300);
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("Start printing"), &dialog);
    title->setObjectName(QStringLiteral("title"));
    title->setEnabled(c.titleEnabled);
    layout->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
    auto* overlay = new QWidget(&dialog);
    overlay->setObjectName(QStringLiteral("coachMarks"));
    overlay->setAttribute(Qt::WA_NoSystemBackground);  // the dialog shows through, as under coach marks
    overlay->setGeometry(dialog.rect());
    auto* skip = new QPushButton(QStringLiteral("SKIP"), overlay);
    skip->setObjectName(QStringLiteral("skipButton"));
    skip->setGeometry(QRect(c.skipAt, QSize(80, 40)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    overlay->raise();
    const QStringList problems = gallery::checkCoveredControls(&dialog);
    EXPECT_EQ(problems.size(), c.flagged ? 1 : 0) << problems.join('\n').toStdString();
    if (c.flagged && !problems.isEmpty()) {
      EXPECT_TRUE(problems.front().startsWith(QStringLiteral("[covered] skipButton of coachMarks covers title")))
          << problems.front().toStdString();
    }
  }
}

TEST(GalleryLayoutCheck, FlagsASingleLineTextWiderThanItsBox) {
  const QString text = QStringLiteral("No profile selected");
  runCases(
      {
          {"label cut", [&](Window& w) { place(w, new QLabel(text), 60); }, true},
          {"label whole", [&](Window& w) { place(w, new QLabel(text), 300); }, false},
          {"label elided",
           [&](Window& w) {
             auto* label = new QLabel;
             label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 60));
             place(w, label, 60);
           },
           false},
          {"label that wraps",
           [&](Window& w) {
             auto* label = new QLabel(text);
             label->setWordWrap(true);
             place(w, label, 60);
           },
           false},
          {"drop-down cut",
           [&](Window& w) {
             auto* combo = new QComboBox;
             combo->addItem(text);
             place(w, combo, 90);
           },
           true},
          {"drop-down whole",
           [&](Window& w) {
             auto* combo = new QComboBox;
             combo->addItem(text);
             place(w, combo, 300);
           },
           false},
          {"button cut", [&](Window& w) { place(w, new QPushButton(text), 60); }, true},
          {"button whole", [&](Window& w) { place(w, new QPushButton(text), 300); }, false},
      },
      [](Window& w) { return gallery::checkCutTexts(w.top.get()); });
}

TEST(GalleryLayoutCheck, FlagsLeftToRightTextInARightToLeftWindow) {
  const auto label = [](const QString& text) { return [text](Window& w) { place(w, new QLabel(text), 380); }; };
  // A selectable or rich label lays its text out itself, by its first strong letter; the
  // application's style draws a plain one in the window's direction.
  const auto selectable = [](const QString& text) {
    return [text](Window& w) {
      auto* subject = new QLabel(text);
      subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
      place(w, subject, 380);
    };
  };
  const std::vector<Case> rightToLeft{
      {"Hebrew after a Latin word, selectable", selectable(QStringLiteral("IP של korVane")), true},
      {"Hebrew after a Latin word, rich", label(QStringLiteral("<b>IP</b> של korVane")), true},
      {"Hebrew after a Latin word, plain", label(QStringLiteral("IP של korVane")), false},
      {"Hebrew after a Latin word, aligned absolutely",
       [](Window& w) {
         auto* subject = new QLabel(QStringLiteral("IP של korVane"));
         subject->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
         place(w, subject, 380);
       },
       true},
      {"the Latin word isolated", selectable(QStringLiteral("\u2066IP\u2069 של \u2066korVane\u2069")), false},
      {"Hebrew first", selectable(QStringLiteral("כתובת IP")), false},
      {"English prose, selectable", selectable(QStringLiteral("Tutorial is only available in Simulation.")), true},
      {"English prose, plain", label(QStringLiteral("Tutorial is only available in Simulation.")), false},
      {"a file name", selectable(QStringLiteral("Strawberry Snail.korvane")), false},
      {"a number with its unit", selectable(QStringLiteral("282 x 212 mm")), false},
      {"an address", selectable(QStringLiteral("127.0.0.1")), false},
      {"one name", selectable(QStringLiteral("korVane")), false},
      {"a button laid out left to right",
       [](Window& w) { place(w, new QPushButton(QStringLiteral("שמירה")), 200)->setLayoutDirection(Qt::LeftToRight); },
       true},
      {"a button in the window's direction", [](Window& w) { place(w, new QPushButton(QStringLiteral("שמירה")), 200); },
       false},
  };
  runCases(
      rightToLeft, [](Window& w) { return gallery::checkTextDirection(w.top.get()); }, Qt::RightToLeft);
  // Left to right windows are not read.
  runCases({{"left to right window", selectable(QStringLiteral("IP של korVane")), false}},
           [](Window& w) { return gallery::checkTextDirection(w.top.get()); });
}

// A neutral character of a Latin run left outside its isolate takes the right-to-left side: the
// dot of ".korVane" lands after the name, the brackets of "(.tif .png .jpg)" around the wrong ends.
TEST(GalleryLayoutCheck, FlagsANeutralOfALatinRunLeftOutsideItsIsolate) {
  QGuiApplication::setLayoutDirection(Qt::RightToLeft);
  const auto selectable = [](const QString& text) {
    return [text](Window& w) {
      auto* subject = new QLabel(text);
      subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
      place(w, subject, 380);
    };
  };
  const auto label = [](const QString& text) { return [text](Window& w) { place(w, new QLabel(text), 380); }; };
  // A closed drop-down showing item `current`: its list draws the other items when it opens.
  const auto dropdown = [](const QStringList& items, int current) {
    return [items, current](Window& w) {
      auto* subject = new QComboBox;
      subject->addItems(items);
      subject->setCurrentIndex(current);
      place(w, subject, 380);
    };
  };
  const QString library =
      QStringLiteral("\u05e1\u05e4\u05e8\u05d9\u05d9\u05ea \u05e7\u05d5\u05d1\u05e6\u05d9 .korVane");
  const QString hint = QStringLiteral("\u05d2\u05e8\u05d5\u05e8 \u05ea\u05de\u05d5\u05e0\u05d4 (.tif .png .jpg)");
  const QString fsi(QChar(0x2068));
  const QString pdi(QChar(0x2069));
  runCases(
      {
          {"the file type's dot outside", selectable(library), true},
          {"the file type's dot inside", selectable(bidi::inAppDirection(library)), false},
          {"brackets outside", selectable(hint), true},
          {"each file type isolated, the brackets outside",
           selectable(QStringLiteral("\u05d2\u05e8\u05d5\u05e8 (") + fsi + QStringLiteral(".tif") + pdi + u' ' + fsi +
                      QStringLiteral(".png") + pdi + u')'),
           true},
          {"brackets inside", selectable(bidi::inAppDirection(hint)), false},
          {"a path's slash outside", selectable(QStringLiteral("\u05e0\u05e9\u05de\u05e8 /Users/anna")), true},
          {"a tilde outside",
           selectable(QStringLiteral("\u05d3\u05d9\u05d5: ~") + fsi + QStringLiteral("9.2 ml") + pdi), true},
          {"plain labels through the style", label(library), false},
          {"plain labels through the style, brackets", label(hint), false},
          {"a sentence's full stop after a name", selectable(QStringLiteral("\u05dc\u05d0 korVane.")), false},
          {"a hyphen after a prefix", selectable(QStringLiteral("\u05d4-korVane")), false},
          {"English only, as one piece", selectable(bidi::inAppDirection(QStringLiteral("(.tif .png .jpg)"))), false},
          {"a drop-down's item, its dot outside",
           dropdown({QStringLiteral("\u05e2\u05d1\u05e8\u05d9\u05ea"), library}, 0), true},
          {"a drop-down's item, brackets outside",
           dropdown({QStringLiteral("\u05e2\u05d1\u05e8\u05d9\u05ea"), hint}, 0), true},
          {"a drop-down's items isolated", dropdown({bidi::inAppDirection(library), bidi::inAppDirection(hint)}, 1),
           false},
      },
      [](Window& w) { return gallery::checkTextDirection(w.top.get()); }, Qt::RightToLeft);
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A check box, radio button or line edit whose outline is drawn in `colour` on white.
template <typename T>
std::function<void(Window&)> outlined(const char* colour) {
  return [colour](Window& w) {
    auto* subject = new T(QStringLiteral("Save as default"));
    subject->setStyleSheet(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px;"
                                          " border: 2px solid %1; background: white; }")
                               .arg(QLatin1String(colour)));
    place(w, subject, 300);
  };
}

std::function<void(Window&)> focusRing(const char* colour) {
  return [colour](Window& w) {
    auto* field = new QLineEdit(QStringLiteral("12"));
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid white; background: white; padding: 4px; }"
                                        " QLineEdit:focus { border: 2px solid %1; }")
                             .arg(QLatin1String(colour)));
    place(w, field, 200);
    field->setFocus();
  };
}

// The indicator rule on the window made active, so that its focused widget shows the focus.
QStringList indicatorsInActiveWindow(Window& w) {
  w.top->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
  return gallery::checkIndicators(w.top.get(), w.image());
}

TEST(GalleryLayoutCheck, FlagsIndicatorsAndFocusRingsBelowThreeToOne) {
  runCases(
      {
          {"pale check box", outlined<QCheckBox>("#E0E0E0"), true},
          {"check box", outlined<QCheckBox>("#616161"), false},
          {"pale radio button", outlined<QRadioButton>("#E6E6E6"), true},
          {"radio button", outlined<QRadioButton>("#5F5F5F"), false},
          {"pale focus ring", focusRing("#D6D6D6"), true},
          {"focus ring", focusRing("#1565C0"), false},
      },
      indicatorsInActiveWindow);
  // Under a popup or dialog drawn over the window an indicator is not seen.
  runCases({{"pale check box under a popup", outlined<QCheckBox>("#E0E0E0"), false},
            {"pale focus ring under a popup", focusRing("#D6D6D6"), false}},
           [](Window& w) {
             w.top->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
             return gallery::checkIndicators(w.top.get(), w.image(), {}, {w.top->rect()});
           });
}

// Under the tutorial's shade a focus ring is not seen as it is drawn; in the shade's hole it is.
TEST(GalleryLayoutCheck, LeavesOutIndicatorsUnderTheTutorialsShade) {
  const kv::Logger logger(QStringLiteral("test"));
  runCases({{"pale focus ring under the shade", focusRing("#D6D6D6"), false}}, [&](Window& w) {
    auto* other = new QPushButton(QStringLiteral("Settings"), w.top.get());
    other->setGeometry(10, 10, 80, 30);
    kv::setTutorialTarget(other, kv::TutorialTarget::settingsButton);
    other->show();
    kv::TutorialStep step;
    step.key = kv::TutorialTarget::settingsButton;
    auto* overlay = new kv::CoachMarkOverlay(
        {step}, logger, [](bool) {}, [] {});
    w.top->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
    overlay->begin();
    QApplication::processEvents();
    const QStringList problems = gallery::checkIndicators(w.top.get(), w.image());
    overlay->skip();
    return problems;
  });
}

// A lime button on a window of `ground`, focused, its ring drawn on its edge in `ring`.
std::function<void(Window&)> focusedButton(const char* ground, const char* ring) {
  return [ground, ring](Window& w) {
    w.top->setStyleSheet(QStringLiteral("QWidget#top { background: %1; }").arg(QLatin1String(ground)));
    auto* button = new QPushButton(QStringLiteral("Start"));
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: #BFD730; color: black; border: none;"
                                         " padding: 16px; }"
                                         " QPushButton:focus { border: 3px solid %1; padding: 13px; }")
                              .arg(QLatin1String(ring)));
    place(w, button, 200);
    button->setFocus();
  };
}

TEST(GalleryLayoutCheck, FlagsAFocusRingThatMergesWithWhatLiesBesideIt) {
  runCases(
      {
          // The dark ring on the dark surface: the button only looks smaller (1.2:1 beside it).
          {"dark ring on the dark surface", focusedButton("#2F3234", "#323E48"), true},
          {"dark ring on white", focusedButton("#FFFFFF", "#323E48"), false},
      },
      indicatorsInActiveWindow);
}

// A Tab stop that paints a lime face, and a dark ring on it while it has the focus when `shows`.
class Stop : public QWidget {
 public:
  explicit Stop(bool shows) : shows_(shows) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(120, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xBF, 0xD7, 0x30));
    if (shows_ && hasFocus()) {
      p.setPen(QPen(Qt::black, 2));
      p.drawRect(rect().adjusted(5, 5, -6, -6));
    }
  }

 private:
  bool shows_;
};

std::function<void(Window&)> tabStops(bool shows) {
  return [shows](Window& w) {
    auto* row = new QWidget(w.top.get());
    row->setGeometry(20, 20, 300, 60);
    auto* layout = new QHBoxLayout(row);
    auto* first = new Stop(true);
    first->setObjectName(QStringLiteral("first"));
    layout->addWidget(first);
    auto* second = new Stop(shows);
    second->setObjectName(QStringLiteral("subject"));
    layout->addWidget(second);
  };
}

// With Tab from the first stop to the subject, so that the window shows the keyboard's focus.
QStringList tabbedIndicators(Window& w) {
  w.top->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
  auto* first = w.top->findChild<QWidget*>(QStringLiteral("first"));
  first->setFocus();
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_TRUE(w.top->findChild<QWidget*>(QStringLiteral("subject"))->hasFocus());
  return gallery::checkIndicators(w.top.get(), w.image());
}

TEST(GalleryLayoutCheck, FlagsAFocusReachedWithTabThatShowsNothing) {
  runCases(
      {
          {"focus that shows nothing", tabStops(false), true},
          {"focus with a ring", tabStops(true), false},
      },
      tabbedIndicators);
  // Focus set without the keyboard shows nothing by design.
  runCases({{"focus without Tab", tabStops(false), false}}, [](Window& w) {
    w.top->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
    w.top->findChild<QWidget*>(QStringLiteral("subject"))->setFocus();
    return gallery::checkIndicators(w.top.get(), w.image());
  });
}

// A list on the dark surface with its second row selected in `fill`.
std::function<void(Window&)> listSelecting(const char* fill) {
  return [fill](Window& w) {
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Basic settings"), QStringLiteral("Calibration"), QStringLiteral("WiFi")});
    list->setStyleSheet(QStringLiteral("QListWidget { background: #2F3234; color: white; border: none; }"
                                       " QListWidget::item { padding: 8px; }"
                                       " QListWidget::item:selected { background: %1; color: white; }")
                            .arg(QLatin1String(fill)));
    list->setCurrentRow(1);
    place(w, list, 240)->resize(240, 160);
  };
}

// An entry drawn by a widget of its own, marked as the selected one, filled in `fill` on the dark
// surface.
std::function<void(Window&)> markedEntry(const char* fill) {
  return [fill](Window& w) {
    w.top->setStyleSheet(QStringLiteral("QWidget#top { background: #2F3234; }"));
    auto* entry = new QWidget;
    entry->setProperty(kSelectedEntryProperty, true);
    entry->setStyleSheet(QStringLiteral("background: %1;").arg(QLatin1String(fill)));
    entry->setAttribute(Qt::WA_StyledBackground);
    place(w, entry, 240)->resize(240, 52);
  };
}

TEST(GalleryLayoutCheck, FlagsASelectedEntryBelowThreeToOneAgainstItsSurroundings) {
  runCases(
      {
          {"list row 1.2:1", listSelecting("#323E48"), true},
          {"list row in lime", listSelecting("#CEDC00"), false},
          {"own entry 1.2:1", markedEntry("#323E48"), true},
          {"own entry in lime", markedEntry("#CEDC00"), false},
      },
      [](Window& w) { return gallery::checkSelectedEntries(w.top.get(), w.image()); });
  // Under a popup or dialog drawn over the window an entry is not seen.
  runCases({{"list row under a popup", listSelecting("#323E48"), false}},
           [](Window& w) { return gallery::checkSelectedEntries(w.top.get(), w.image(), {}, {w.top->rect()}); });
}

// A dialog over a scroll area of content 300 x 600, itself 340 x `height`.
struct ScrollingDialog {
  std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
  explicit ScrollingDialog(int height, QSize maximum = {}) {
    dialog->setObjectName(QStringLiteral("subject"));
    auto* layout = new QVBoxLayout(dialog.get());
    auto* scroll = new QScrollArea;
    auto* content = new QWidget;
    content->setMinimumSize(280, 600);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    if (maximum.isValid()) dialog->setMaximumSize(maximum);
    dialog->resize(340, height);
    dialog->show();
  }
};

TEST(GalleryLayoutCheck, FlagsADialogThatScrollsOrCutsWhileTheWindowHasRoom) {
  {
    ScrollingDialog d(200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog.get()));
    EXPECT_TRUE(
        mentions(gallery::checkDialogRoom(d.dialog.get(), QSize(1280, 800)), QStringLiteral("subject scrolls")));
    // A window without the room: the dialog may scroll.
    EXPECT_TRUE(gallery::checkDialogRoom(d.dialog.get(), QSize(640, 400)).isEmpty());
  }
  {
    // A scroll area of a fixed height scrolls by design.
    ScrollingDialog d(200);
    auto* area = d.dialog->findChild<QScrollArea*>();
    area->setFixedHeight(120);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog.get()));
    EXPECT_TRUE(gallery::checkDialogRoom(d.dialog.get(), QSize(1280, 800)).isEmpty());
  }
  {
    ScrollingDialog d(680);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog.get()));
    EXPECT_TRUE(gallery::checkDialogRoom(d.dialog.get(), QSize(1280, 800)).isEmpty());
  }
  {
    // Content that needs 500 px across, in a dialog whose layout does not hold it open.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("subject"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* wide = new QWidget;
    wide->setMinimumSize(500, 40);
    layout->addWidget(wide);
    dialog.resize(200, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(mentions(gallery::checkDialogRoom(&dialog, QSize(1280, 800)), QStringLiteral("cuts its content")));
    dialog.resize(540, 80);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gallery::checkDialogRoom(&dialog, QSize(1280, 800)).isEmpty());
  }
}

// A label at `px` pixels; `reason` marks a size fixed smaller by design.
std::function<void(Window&)> labelAt(int px, const QString& reason = {}) {
  return [=](Window& w) {
    auto* label = new QLabel(QStringLiteral("Unidirectional"));
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    if (!reason.isEmpty()) label->setProperty(kSmallTextReasonProperty, reason);
    place(w, label, 300);
  };
}

TEST(GalleryLayoutCheck, FlagsATextDrawnSmallerThanTheBodyText) {
  runCases(
      {
          {"label below the body size", labelAt(10), true},
          {"label at the body size", labelAt(14), false},
          {"label above the body size", labelAt(18), false},
          {"label marked with its reason", labelAt(10, QStringLiteral("the machine's own scale")), false},
          // The toggle that fitted its text by shrinking its own style sheet's size.
          {"button shrunk by its style sheet",
           [](Window& w) {
             auto* button = new QPushButton(QStringLiteral("Jednokierunkowo"));
             button->setStyleSheet(QStringLiteral("font-size: 9px;"));
             place(w, button, 120);
           },
           true},
          {"icon-only tool button",
           [](Window& w) {
             auto* tool = new QToolButton;
             tool->setText(QString(QChar(0xE5D8)));
             QFont font = tool->font();
             font.setPixelSize(10);
             tool->setFont(font);
             place(w, tool, 40);
           },
           false},
      },
      [](Window& w) { return gallery::checkSmallTexts(w.top.get(), 14); });
}

// A tab bar 400 wide whose tabs are `tabWidth` px wide (0: as wide as their titles need).
std::function<void(Window&)> tabBar(int tabWidth) {
  return [=](Window& w) {
    auto* bar = new QTabBar(w.top.get());
    bar->setObjectName(QStringLiteral("subject"));
    bar->setElideMode(Qt::ElideRight);
    bar->setExpanding(false);
    if (tabWidth > 0) bar->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; }").arg(tabWidth));
    bar->addTab(QStringLiteral("Progreso de la impresión"));
    bar->addTab(QStringLiteral("Posición"));
    bar->setGeometry(0, 0, 400, bar->sizeHint().height());
  };
}

// A widget that draws its tabs itself and lists them: one titled tab of `width` needing `needed`
// in a bar `barWidth` wide.
std::function<void(Window&)> listedTabs(int barWidth, int width, int needed) {
  return [=](Window& w) {
    auto* bar = new QWidget(w.top.get());
    bar->setObjectName(QStringLiteral("subject"));
    bar->setGeometry(0, 0, barWidth, 48);
    bar->setProperty(kTabTitlesProperty, QVariantList{QVariantMap{{QStringLiteral("text"), QStringLiteral("Print")},
                                                                  {QStringLiteral("width"), width},
                                                                  {QStringLiteral("needed"), needed}}});
  };
}

TEST(GalleryLayoutCheck, FlagsATabElidedWhileItsBarHasRoom) {
  runCases(
      {
          {"tab bar with a narrow tab and room beside it", tabBar(60), true},
          {"tab bar with whole tabs", tabBar(0), false},
          {"listed tab elided beside free room", listedTabs(400, 150, 240), true},
          {"listed tab that took the room", listedTabs(400, 240, 240), false},
          {"listed tab elided in a full bar", listedTabs(150, 150, 240), false},
      },
      [](Window& w) { return gallery::checkTabs(w.top.get()); });
}

// A notice with the dialogs' padding: a title, a text and an OK at the end of the row.
struct Notice {
  std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
  QLabel* text;
  explicit Notice(const QString& body, bool wrap = true) {
    dialog->setObjectName(QStringLiteral("subject"));
    auto* layout = new QVBoxLayout(dialog.get());
    setDialogPadding(layout);
    layout->addWidget(new QLabel(QStringLiteral("Notice")));
    text = new QLabel(body);
    text->setWordWrap(wrap);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new QPushButton(QStringLiteral("OK")));
    layout->addLayout(row);
  }
  QStringList shownAt(int width) {
    dialog->resize(width, dialog->sizeHint().height());
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return {QStringLiteral("not shown")};
    dialog->layout()->activate();
    return gallery::checkDialogWidth(dialog.get());
  }
};

// A title given just too little of a row that has room wraps, its button between its lines.
TEST(GalleryLayoutCheck, FlagsATextThatWrapsWhileItsRowHasRoom) {
  const QString title = QStringLiteral("Vertical speed");
  // A row of the title, an info button and the row's stretch.
  const auto row = [&](Window& w, const std::function<void(QLabel*, QHBoxLayout*)>& fit) {
    auto* layout = new QHBoxLayout(w.top.get());
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("subject"));
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(new QToolButton);
    fit(label, layout);
  };
  const auto oneLine = [&](QLabel* label) { return label->fontMetrics().horizontalAdvance(title); };
  const auto cases = [&](Qt::LayoutDirection) {
    return std::vector<Case>{
        {"wraps beside the stretch",
         [&](Window& w) {
           row(w, [&](QLabel* label, QHBoxLayout* layout) {
             label->setFixedWidth(oneLine(label) * 2 / 3);
             layout->addStretch(1);
           });
         },
         true},
        {"one pixel too few",
         [&](Window& w) {
           row(w, [&](QLabel* label, QHBoxLayout* layout) {
             label->setFixedWidth(oneLine(label) - 1);
             layout->addStretch(1);
           });
         },
         true},
        {"on one line",
         [&](Window& w) {
           row(w, [&](QLabel* label, QHBoxLayout* layout) {
             label->setFixedWidth(oneLine(label) + 1);
             layout->addStretch(1);
           });
         },
         false},
        {"wraps in a full row",
         [&](Window& w) {
           w.top->resize(160, 300);
           row(w, [&](QLabel* label, QHBoxLayout* layout) {
             label->setText(title + QStringLiteral(" of the printer's carriage on the wall"));
             layout->setStretchFactor(label, 1);
           });
         },
         false},
        {"wraps in a column",
         [&](Window& w) {
           auto* column = new QVBoxLayout(w.top.get());
           auto* label = new QLabel(title);
           label->setObjectName(QStringLiteral("subject"));
           label->setWordWrap(true);
           label->setFixedWidth(oneLine(label) * 2 / 3);
           column->addWidget(label);
         },
         false},
    };
  };
  const auto rule = [](Window& w) { return gallery::checkWrappedTexts(w.top.get()); };
  runCases(cases(Qt::LeftToRight), rule);
  runCases(cases(Qt::RightToLeft), rule, Qt::RightToLeft);
}

TEST(GalleryLayoutCheck, FlagsADialogWiderThanItsContentNeedsByMoreThanItsPadding) {
  const QString line = QStringLiteral("The file was deleted.");
  {
    Notice n(line);
    const int needed = n.text->fontMetrics().horizontalAdvance(line) + 2 * kDialogPadding;
    EXPECT_TRUE(mentions(n.shownAt(needed + kDialogPadding + 40), QStringLiteral("subject is")));
  }
  {
    Notice n(line);
    const int needed = n.text->fontMetrics().horizontalAdvance(line) + 2 * kDialogPadding;
    EXPECT_TRUE(n.shownAt(needed + kDialogPadding - 4).isEmpty());
  }
  {
    // A text that wraps fills its lines: the dialog is as wide as it reads.
    Notice n(
        QStringLiteral("A long explanation of what happened to the file, and what the printer will do "
                       "next, which takes several lines in a dialog of a comfortable reading width."));
    EXPECT_TRUE(n.shownAt(420).isEmpty());
  }
  {
    // A document box of a fixed width holding one short line is as wide as that line needs.
    Notice n(line);
    auto* view = new QTextEdit;
    view->setObjectName(QStringLiteral("document"));
    view->setPlainText(line);
    view->setFixedSize(500, 200);
    n.dialog->layout()->addWidget(view);
    EXPECT_TRUE(mentions(n.shownAt(548), QStringLiteral("subject is")));
  }
  {
    // The buttons' row needs its buttons side by side.
    Notice n(line);
    auto* row = n.dialog->findChild<QHBoxLayout*>();
    for (const char* text : {"Discard the changes", "Keep editing", "Save and close"}) {
      row->addWidget(new QPushButton(QString::fromLatin1(text)));
    }
    EXPECT_TRUE(n.shownAt(n.dialog->sizeHint().width()).isEmpty());
  }
}

TEST(GalleryLayoutCheck, FlagsADialogWithoutTheDialogsPadding) {
  Notice n(QStringLiteral("Saved."));
  EXPECT_TRUE(gallery::checkDialogPadding(n.dialog.get()).isEmpty());
  n.dialog->layout()->setContentsMargins(24, 24, 24, 16);
  EXPECT_TRUE(mentions(gallery::checkDialogPadding(n.dialog.get()), QStringLiteral("[padding] subject")));
}

}  // namespace
}  // namespace kv::test
