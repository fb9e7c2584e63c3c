#pragma once
// The tutorial: TutorialView wraps every route's page; only the one on "/" offers the tutorial
// by itself (once, with the simulated printer, until it was completed or declined). The
// overlay walks through ten steps, each highlighting a control by its TutorialTarget key.
#include "foundation/log.h"
#include "foundation/widgets/page_frame.h"
#include "settings/tutorial/coach_mark_overlay.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class QDialog;

namespace kv {

class AppSettings;
class AppState;
class PrinterModel;
class PrintOptionsModel;
class RootNavigator;

// Runs `task` after `delayMs` unless `context` is gone by then; tests hand in their own.
using TutorialScheduler = std::function<void(int delayMs, QObject* context, std::function<void()> task)>;

struct TutorialViewStores {
  AppSettings* settings = nullptr;            // null: looked up
  AppState* appState = nullptr;               // null: looked up when a step needs it
  PrinterModel* printer = nullptr;            // null: looked up when a step needs it
  PrintOptionsModel* printOptions = nullptr;  // null: looked up when a step needs it
  RootNavigator* navigator = nullptr;         // null: navigatorKey()
  TutorialScheduler schedule;                 // empty: a timer
  // Whether the printer in use is the simulated printer; empty: whether the printer model (the
  // given or the registered one) is simulated.
  std::function<bool()> simulatedPrinter;
};

class TutorialView;

class TutorialViewState : public QObject {
  Q_OBJECT
 public:
  TutorialViewState(TutorialView& view, TutorialViewStores stores);
  ~TutorialViewState() override;

  void maybeAutoStart();
  void start();
  std::vector<TutorialStep> buildSteps();
  CoachMarkOverlay* overlay() const { return overlay_; }
  const std::vector<TutorialStep>& steps() const { return steps_; }
  const Logger& logger() const { return logger_; }
  void schedule(int delayMs, std::function<void()> task);

  // The overlay of the tutorial that runs, in any view; null when none runs.
  static CoachMarkOverlay* runningOverlay();

 private:
  void openWelcome();
  // The tutorial ended because the controls of its remaining steps did not come on screen.
  void tellEndedEarly();
  // Opens the welcome dialog at once; returns it, or null when none opened.
  QDialog* openWelcomeNow();
  AppSettings& settings() const;
  RootNavigator& navigator() const;
  // The printer model in use is the simulated printer. The usePrinterMock setting alone says
  // nothing: a changed setting takes effect only at the next start.
  bool simulatedPrinterInUse() const;

  TutorialView& view_;
  TutorialViewStores stores_;
  Logger logger_{QStringLiteral("TutorialViewState")};
  QPointer<CoachMarkOverlay> overlay_;
  std::vector<TutorialStep> steps_;
};

// Starts the tutorial of `state` on the next turn of the event loop.
void scheduleTutorialStart(TutorialViewState& state);

class TutorialView : public PageFrame {
  Q_OBJECT
 public:
  explicit TutorialView(QWidget* parent = nullptr, TutorialViewStores stores = {});
  TutorialViewState& state() { return *state_; }
  // The state of the tutorial view that holds `widget`, or null.
  static TutorialViewState* stateOf(QWidget* widget);

 private:
  TutorialViewState* state_;
};

// The first-start question; no marks the tutorial completed, yes starts it.
class TutorialWelcomeDialog : public QDialog {
  Q_OBJECT
 public:
  TutorialWelcomeDialog(TutorialViewState& state, AppSettings& settings, QWidget* parent = nullptr);
};

}  // namespace kv
