// The tutorial by clicks: the welcome question, the simulation-only answer, and the coach marks
// over keyed controls, with a scheduler the test runs by hand.
#include "support/page_fixture.h"
#include "foundation/widgets/dialog_style.h"
#include "support/printer_test_support.h"
#include "support/widget_test_support.h"

#include "foundation/route_stack.h"
#include "foundation/tutorial_target.h"
#include "foundation/widgets/paged_view.h"
#include "l10n/app_localizations_scope.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "settings/tutorial/coach_mark_overlay.h"
#include "settings/tutorial/tutorial_view.h"

#include <algorithm>
#include <cstdlib>

#include <QPushButton>
#include <QTextEdit>
#include <QTest>

namespace kv::test {
namespace {

class FakeRoutes : public kv::RouteStack {
 public:
  void pushNamed(const QString& name) override { routes << name; }
  bool pop() override {
    if (routes.size() <= 1) return false;
    routes.removeLast();
    return true;
  }
  std::optional<QString> topRouteName() const override { return routes.last(); }
  QStringList routes{"/"};
};

struct ManualScheduler {
  struct Task {
    int delayMs;
    QPointer<QObject> context;
    std::function<void()> run;
  };
  kv::TutorialScheduler scheduler() {
    return [this](int delayMs, QObject* context, std::function<void()> run) {
      tasks.push_back({delayMs, context, std::move(run)});
    };
  }
  // Runs what is due, as the timers would, skipping tasks whose context is gone.
  int runAll() {
    int ran = 0;
    while (!tasks.empty()) {
      Task task = tasks.front();
      tasks.erase(tasks.begin());
      if (!task.context) continue;
      task.run();
      ++ran;
    }
    return ran;
  }
  std::vector<Task> tasks;
};

class Tutorial : public ::testing::Test {
 protected:
  Tutorial() {
    window = std::make_unique<QWidget>();
    new kv::AppLocalizationsScope(QStringLiteral("en"), window.get());
    window->resize(900, 600);
    kv::setRootRouteStack(&routes);
    navigator.setContext(window.get());
  }
  ~Tutorial() override {
    window.reset();
    kv::setRootRouteStack(nullptr);
  }
  // `mock`: the setting; `simulated`: whether the model in use is the simulated printer.
  kv::TutorialView* view(bool mock = true, std::optional<bool> simulated = std::nullopt) {
    loaded->settings->setUsePrinterMock(mock);
    const bool inUse = simulated.value_or(mock);
    auto* v = new kv::TutorialView(window.get(), {.settings = loaded->settings.get(),
                                                  .appState = &appState,
                                                  .printer = &printer,
                                                  .printOptions = nullptr,
                                                  .navigator = &navigator,
                                                  .schedule = scheduler.scheduler(),
                                                  .simulatedPrinter = [inUse] { return inUse; }});
    v->resize(window->size());
    return v;
  }
  QDialog* visible(const QString& name) const {
    for (QDialog* dialog : window->findChildren<QDialog*>(name)) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  QPushButton* keyed(kv::TutorialTarget target, const QString& text, QPoint at) {
    auto* button = new QPushButton(text, window.get());
    button->move(at);
    kv::setTutorialTarget(button, target);
    return button;
  }
  // Shows the window with the step pages, which the current index follows; false when the
  // first step does not become current.
  bool showWithStepPages() {
    auto* pages = new kv::PagedView(window.get());
    for (int i = 0; i < 4; ++i) pages->addPage(new QWidget);
    pages->setGeometry(0, 100, 900, 400);
    pages->lower();
    pages->setController(appState.pageController());
    window->show();
    return QTest::qWaitFor([&] { return appState.currentIndex() == 0; }, 30000);
  }
  static void clickTarget(kv::CoachMarkOverlay* overlay) {
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->hole().center());
  }

  std::unique_ptr<LoadedSettings> loaded = std::make_unique<LoadedSettings>();
  std::unique_ptr<QWidget> window;
  FakeRoutes routes;
  kv::RootNavigator navigator;
  kv::AppState appState;
  RecordingPrinterModel printer;
  ManualScheduler scheduler;
  LogCapture log;
};

TEST_F(Tutorial, TheWelcomeOpensOnceOnTheMainRouteAndNoMarksItCompleted) {
  window->show();
  view();
  EXPECT_EQ(log.count("tutorialCompletedVersion: null"), 1);
  ASSERT_EQ(scheduler.tasks.size(), 1u);
  EXPECT_EQ(scheduler.tasks[0].delayMs, 10);
  view();  // a second view does not open a second dialog
  scheduler.runAll();
  ASSERT_EQ(window->findChildren<QDialog*>("tutorialWelcomeDialog").size(), 1);
  QDialog* welcome = visible("tutorialWelcomeDialog");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->windowTitle(), "Welcome to the korVane App");
  QTest::mouseClick(welcome->findChild<QPushButton*>("noButton"), Qt::LeftButton);
  EXPECT_EQ(loaded->settings->tutorialCompletedVersion().value_or(QString()), "1.0.0");
  EXPECT_EQ(loaded->prefs->values.value("tutorialCompletedVersion").toString(), "1.0.0");
  flushDeletes();
  view();
  EXPECT_EQ(scheduler.runAll(), 0);
  EXPECT_EQ(visible("tutorialWelcomeDialog"), nullptr);
}

// The welcome and the simulation-only notice keep the dialogs' padding; the welcome's "No" and "Yes"
// stand in the kit's row.
TEST_F(Tutorial, TheWelcomeAndTheNoticeKeepTheDialogsPadding) {
  window->show();
  view();
  scheduler.runAll();
  QDialog* welcome = visible("tutorialWelcomeDialog");
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(hasDialogPadding(welcome));
  EXPECT_TRUE(hasKitButtonRow(welcome));
  QTest::mouseClick(welcome->findChild<QPushButton*>("noButton"), Qt::LeftButton);
  flushDeletes();
  kv::scheduleTutorialStart(view(false)->state());
  scheduler.runAll();
  QDialog* notice = visible("tutorialSimulationOnlyDialog");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(hasDialogPadding(notice));
}

TEST_F(Tutorial, OtherRoutesAndTheRealPrinterOfferNothing) {
  routes.routes << "/settings";
  view();
  EXPECT_EQ(log.count("currentPath: /settings"), 1);
  EXPECT_TRUE(scheduler.tasks.empty());
  routes.routes = {"/"};
  view(false);
  EXPECT_TRUE(scheduler.tasks.empty());
}

TEST_F(Tutorial, AViewGoneWithinTheDelayOpensNothing) {
  delete view();
  scheduler.runAll();
  EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());
}

TEST_F(Tutorial, WithTheRealPrinterStartShowsTheSimulationOnlyDialog) {
  window->show();
  auto* v = view(false);
  kv::scheduleTutorialStart(v->state());
  scheduler.runAll();
  QDialog* dialog = visible("tutorialSimulationOnlyDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Tutorial");
  EXPECT_EQ(dialog->findChild<QLabel*>("text")->text(), "Tutorial is only available in Simulation.");
  EXPECT_EQ(kv::TutorialViewState::runningOverlay(), nullptr);
}

// Simulation switched on without the restart: the setting says simulated, the model in use is real.
TEST_F(Tutorial, TheSettingAloneOffersNothingAndStartsNothing) {
  window->show();
  auto* v = view(true, false);
  EXPECT_TRUE(scheduler.tasks.empty());
  EXPECT_EQ(visible("tutorialWelcomeDialog"), nullptr);
  kv::scheduleTutorialStart(v->state());
  scheduler.runAll();
  QDialog* dialog = visible("tutorialSimulationOnlyDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("text")->text(), "Tutorial is only available in Simulation.");
  EXPECT_EQ(kv::TutorialViewState::runningOverlay(), nullptr);
  EXPECT_TRUE(printer.commands.empty());
}

// Every step keeps the skip button in the bottom right corner, but the print step, whose
// control stands there: its skip button stands at the bottom left.
TEST_F(Tutorial, EachStepHasItsSkipCorner) {
  loaded->settings->markTutorialCompleted();
  auto* v = view();
  const std::vector<kv::TutorialStep> steps = v->state().buildSteps();
  ASSERT_EQ(steps.size(), 10u);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Qt::Alignment corner = i == 7 ? (Qt::AlignBottom | Qt::AlignLeft) : (Qt::AlignBottom | Qt::AlignRight);
    EXPECT_EQ(steps[i].skipAlignment, corner);
  }
}

TEST_F(Tutorial, StepsRunByClicksOnTheirControlsAndMissingOnesArePassedOver) {
  keyed(kv::TutorialTarget::machineStep, "Position", {20, 10});
  keyed(kv::TutorialTarget::printStep, "Print", {140, 10});
  keyed(kv::TutorialTarget::settingsButton, "Settings", {800, 10});
  loaded->settings->markTutorialCompleted();  // no welcome
  ASSERT_TRUE(showWithStepPages());
  auto* v = view();
  v->state().start();
  v->state().start();  // a second start gives no second overlay
  kv::CoachMarkOverlay* overlay = kv::TutorialViewState::runningOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(window->findChildren<kv::CoachMarkOverlay*>().size(), 1);
  EXPECT_EQ(v->state().steps().size(), 10u);
  EXPECT_EQ(overlay->currentStep(), 4);  // the first four controls are not on this screen
  EXPECT_EQ(log.count("Tutorial target not on screen, step skipped: openFile"), 1);
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(450, 400));  // the shade does nothing
  drainEvents();
  EXPECT_EQ(overlay->currentStep(), 4);
  EXPECT_EQ(appState.currentIndex(), 0);
  clickTarget(overlay);
  QTRY_COMPARE_WITH_TIMEOUT(overlay->currentStep(), 6, 30000);  // no initialization dialog here
  EXPECT_EQ(appState.currentIndex(), 1);
  clickTarget(overlay);
  QTRY_COMPARE_WITH_TIMEOUT(overlay->currentStep(), 9, 30000);
  EXPECT_EQ(appState.currentIndex(), 2);
  QPointer<kv::CoachMarkOverlay> guard(overlay);
  clickTarget(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
  EXPECT_EQ(routes.routes.last(), "/settings");
  EXPECT_EQ(log.count("finish"), 1);
}

// In de a tap on the seventh step ended the tutorial without a word when the controls of the
// remaining steps did not come on screen; it now says that it ended early.
TEST_F(Tutorial, AnEarlyEndSaysSo) {
  keyed(kv::TutorialTarget::machineStep, "Position", {20, 10});
  loaded->settings->markTutorialCompleted();  // no welcome
  ASSERT_TRUE(showWithStepPages());
  auto* v = view();
  v->state().start();
  QPointer<kv::CoachMarkOverlay> overlay = kv::TutorialViewState::runningOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->currentStep(), 4);
  clickTarget(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(overlay.isNull(), 30000);
  QDialog* notice = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((notice = visible("tutorialEndedEarlyDialog")) != nullptr, 30000);
  QString shown;
  for (QTextEdit* text : notice->findChildren<QTextEdit*>()) shown += text->toPlainText();
  EXPECT_TRUE(shown.contains(u"ended early")) << shown.toStdString();
  EXPECT_EQ(log.count("finish"), 1);
}

// A callout's box hides what lies under it: the title and tabs of the file list did not stay
// readable through it, and made its own text hard to read.
TEST(CoachMarks, ACalloutHidesTheTextUnderIt) {
  QWidget window;
  window.resize(600, 400);
  auto* target = new QPushButton(QStringLiteral("Load"), &window);
  target->setGeometry(250, 40, 100, 40);
  kv::setTutorialTarget(target, kv::TutorialTarget::openFile);
  auto* under = new QWidget(&window);
  under->setGeometry(0, 80, 600, 320);
  under->setStyleSheet(QStringLiteral("background: black;"));
  under->setAttribute(Qt::WA_StyledBackground);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const kv::Logger logger(QStringLiteral("test"));
  kv::TutorialStep step;
  step.key = kv::TutorialTarget::openFile;
  step.text = [] { return QStringLiteral("Load an image"); };
  step.textPosition = kv::TutorialStep::TextPosition::below;
  auto* overlay = new kv::CoachMarkOverlay(
      {step}, logger, [](bool) {}, [] {});
  overlay->begin();
  QApplication::processEvents();
  const QRect box = overlay->textBox() & under->geometry();
  ASSERT_FALSE(box.isEmpty());
  const QImage dark = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  under->hide();
  const QImage light = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  int most = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor a = dark.pixelColor(x, y), b = light.pixelColor(x, y);
      most =
          std::max({most, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
  }
  EXPECT_LE(most, 40) << "what lies under the callout shows through it";
  overlay->skip();
}

TEST_F(Tutorial, SkipMarksItCompletedAndCloses) {
  keyed(kv::TutorialTarget::machineStep, "Position", {20, 10});
  window->show();
  auto* v = view();
  scheduler.tasks.clear();
  v->state().start();
  QPointer<kv::CoachMarkOverlay> overlay = kv::TutorialViewState::runningOverlay();
  ASSERT_NE(overlay, nullptr);
  QTest::mouseClick(overlay->skipButton(), Qt::LeftButton);
  flushDeletes();
  EXPECT_TRUE(overlay.isNull());
  EXPECT_EQ(log.count("skip"), 1);
  EXPECT_EQ(loaded->settings->tutorialCompletedVersion().value_or(QString()), "1.0.0");
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

kv::TutorialStep keyedStep(kv::TutorialTarget key, QString text) {
  kv::TutorialStep step;
  step.key = key;
  step.text = [text] { return text; };
  return step;
}

// In pt the about entry's text filled the small menu: it covered the entry and the skip button
// stood on the text. The text now stands beside the menu, in the main window, and the skip
// button in a corner that holds neither.
TEST(CoachMarks, InASmallWindowTheTextStandsBesideItAndSkipCoversNothing) {
  QWidget main;
  main.resize(640, 900);
  new kv::AppLocalizationsScope(QStringLiteral("pt"), &main);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  auto* menu = new QWidget(&main, Qt::Tool);
  menu->setGeometry(main.geometry().x() + 280, main.geometry().y() + 56, 300, 380);
  auto* entry = new QPushButton(QStringLiteral("Acerca de"), menu);
  entry->setGeometry(0, 290, 300, 48);
  kv::setTutorialTarget(entry, kv::TutorialTarget::aboutEntry);
  menu->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const kv::Logger logger(QStringLiteral("test"));
  kv::TutorialStep step = keyedStep(kv::TutorialTarget::aboutEntry,
                                    QStringLiteral("Pode passar o cursor sobre a maioria dos elementos da app ou "
                                                   "mantê-los premidos para saber mais."));
  step.shape = kv::TutorialStep::Shape::roundedRectangle;
  auto* overlay = new kv::CoachMarkOverlay(
      {step}, logger, [](bool) {}, [] {});
  overlay->begin();
  QApplication::processEvents();
  ASSERT_EQ(overlay->currentStep(), 0);
  ASSERT_EQ(overlay->window(), menu);
  const QRect hole = overlay->hole();
  EXPECT_FALSE(overlay->textBox().intersects(hole));
  const QRect skip = overlay->skipButton()->geometry();
  EXPECT_FALSE(skip.intersects(hole));
  EXPECT_FALSE(skip.intersects(overlay->textBox()));
  if (overlay->textBox().isEmpty()) {
    ASSERT_NE(overlay->callout(), nullptr);
    const QRect menuInMain(main.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->size());
    const QRect box = overlay->calloutBox();
    EXPECT_FALSE(box.isEmpty());
    EXPECT_FALSE(box.intersects(menuInMain));
    EXPECT_TRUE(main.rect().contains(box));
  }
  overlay->skip();
}

// The skip button stands in the step's corner, its sides mirrored in a right-to-left window as
// the controls are. In Hebrew it stood on the print start dialog's title: the start button held
// the bottom corner, the cancel button the other one, and the search went on to the top right.
TEST(CoachMarks, SkipStandsInTheStepsCorner) {
  struct Case {
    const char* what;
    Qt::LayoutDirection direction;
    Qt::Alignment skipAlignment;
    bool inDialog;   // the control lies in a dialog over the window: title, cancel and start
    QPoint control;  // where the control stands in its window; start side first in a dialog
    bool left, top;  // the corner the skip button takes, as seen
  };
  const Qt::Alignment byDefault = kv::TutorialStep{}.skipAlignment;
  const Qt::Alignment bottomLeft = Qt::AlignBottom | Qt::AlignLeft;
  const Case cases[] = {
      {"default", Qt::LeftToRight, byDefault, false, {400, 250}, false, false},
      {"default, right to left", Qt::RightToLeft, byDefault, false, {400, 250}, true, false},
      {"print button at the end", Qt::LeftToRight, bottomLeft, false, {820, 520}, true, false},
      {"print button at the end, right to left", Qt::RightToLeft, bottomLeft, false, {20, 520}, false, false},
      {"start dialog", Qt::LeftToRight, byDefault, true, {220, 270}, false, true},
      {"start dialog, right to left", Qt::RightToLeft, byDefault, true, {20, 270}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget main;
    main.setLayoutDirection(c.direction);
    main.resize(900, 600);
    QWidget* window = &main;
    QLabel* title = nullptr;
    if (c.inDialog) {
      // A window of its own takes the application's direction, not its parent's.
      window = new QWidget(&main, Qt::Tool);
      window->setLayoutDirection(c.direction);
      window->setGeometry(300, 130, 320, 330);
      title = new QLabel(QStringLiteral("Confirm"), window);
      const bool rightToLeft = c.direction == Qt::RightToLeft;
      title->setGeometry(rightToLeft ? 180 : 24, 24, 116, 40);
      auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
      cancel->setGeometry(rightToLeft ? 220 : 20, 270, 80, 40);
    }
    auto* control = new QPushButton(QStringLiteral("Print"), window);
    control->setGeometry(QRect(c.control, QSize(80, 40)));
    kv::setTutorialTarget(control, kv::TutorialTarget::printStartButton);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    if (window != &main) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    const kv::Logger logger(QStringLiteral("test"));
    kv::TutorialStep step = keyedStep(kv::TutorialTarget::printStartButton, QStringLiteral("Go"));
    step.skipAlignment = c.skipAlignment;
    auto* overlay = new kv::CoachMarkOverlay(
        {step}, logger, [](bool) {}, [] {});
    overlay->begin();
    QApplication::processEvents();
    ASSERT_EQ(overlay->currentStep(), 0);
    ASSERT_EQ(overlay->window(), window);
    const QRect skip = overlay->skipButton()->geometry();
    EXPECT_EQ(skip.center().x() < overlay->width() / 2, c.left) << skip.x() << " of " << overlay->width();
    EXPECT_EQ(skip.center().y() < overlay->height() / 2, c.top) << skip.y() << " of " << overlay->height();
    EXPECT_FALSE(skip.intersects(overlay->hole()));
    if (title != nullptr) {
      EXPECT_FALSE(skip.intersects(title->geometry()));
    }
    overlay->skip();
  }
}

// After the ninth step the warning about distance control stood over the tenth coach mark and
// took every press; the coach mark now comes once the question is answered.
TEST(CoachMarks, TheNextStepWaitsUntilAnOpenQuestionIsAnswered) {
  QWidget main;
  main.resize(900, 600);
  auto* settings = new QPushButton(QStringLiteral("Settings"), &main);
  settings->move(800, 10);
  kv::setTutorialTarget(settings, kv::TutorialTarget::settingsButton);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  auto* question = new QDialog(&main);
  question->resize(300, 150);
  question->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(question));
  const kv::Logger logger(QStringLiteral("test"));
  auto* overlay = new kv::CoachMarkOverlay(
      {keyedStep(kv::TutorialTarget::settingsButton, QStringLiteral("Settings"))}, logger, [](bool) {}, [] {});
  overlay->begin();
  QApplication::processEvents();
  EXPECT_TRUE(overlay->waitingForQuestion());
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_EQ(overlay->currentStep(), -1);
  question->done(QDialog::Rejected);
  QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 30000);
  EXPECT_EQ(overlay->currentStep(), 0);
  EXPECT_EQ(overlay->window(), &main);
  overlay->skip();
}

// The print step's control, then the settings button, in a shown window.
class TwoSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    main.resize(900, 600);
    auto* first = new QPushButton(QStringLiteral("Print"), &main);
    first->move(140, 10);
    kv::setTutorialTarget(first, kv::TutorialTarget::printStep);
    auto* second = new QPushButton(QStringLiteral("Settings"), &main);
    second->move(800, 10);
    kv::setTutorialTarget(second, kv::TutorialTarget::settingsButton);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  }
  // Begins the two steps, the first doing `action`.
  kv::CoachMarkOverlay* begin(kv::TutorialStep::Action action) {
    kv::TutorialStep first = keyedStep(kv::TutorialTarget::printStep, QStringLiteral("Print"));
    first.action = std::move(action);
    auto* overlay = new kv::CoachMarkOverlay(
        {first, keyedStep(kv::TutorialTarget::settingsButton, QStringLiteral("Settings"))}, logger,
        [this](bool) { finished = true; }, [] {});
    overlay->begin();
    return overlay;
  }
  static void tap(kv::CoachMarkOverlay* overlay) {
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->hole().center());
  }

  QWidget main;
  const kv::Logger logger{QStringLiteral("test")};
  bool finished = false;
};

// A step whose work never reports its end (a page move that another one replaced) left the
// tutorial hidden for good; after a while the next step comes.
TEST_F(TwoSteps, AStepWhoseWorkNeverEndsDoesNotHideTheTutorial) {
  kv::CoachMarkOverlay* overlay = begin([](QWidget*, kv::TutorialStep::Done) {});  // never reports
  ASSERT_EQ(overlay->currentStep(), 0);
  tap(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible() && overlay->currentStep() == 1, 30000);
  EXPECT_FALSE(finished);
  overlay->skip();
}

// A step whose work did not happen comes again instead of moving on.
TEST_F(TwoSteps, AStepWhoseWorkDidNotHappenComesAgain) {
  int tries = 0;
  kv::CoachMarkOverlay* overlay = begin([&tries](QWidget*, kv::TutorialStep::Done done) { done(++tries > 1); });
  tap(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(tries == 1 && overlay->isVisible(), 30000);
  EXPECT_EQ(overlay->currentStep(), 0);
  tap(overlay);
  QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible() && overlay->currentStep() == 1, 30000);
  overlay->skip();
}

}  // namespace
}  // namespace kv::test
