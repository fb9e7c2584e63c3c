/*
 * Decides whether the tutorial may run, asks the user first, and describes its steps for the coach
 * mark overlay. A new view has its state check the settings, the printer and the route; the
 * welcome dialog follows, and its yes button schedules start(), which builds the steps and hands
 * them to the overlay. The overlay waits for each action to call `done` before it moves on, so an
 * action reports either at once or when the app has reached the state the next step needs. The
 * welcome dialog and the running overlay are tracked for the whole process, so two views cannot
 * show two of them.
 */
#include "settings/tutorial/tutorial_view.h"

#include "foundation/app_settings.h"
#include "foundation/navigator.h"
#include "foundation/route_stack.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/info_dialog.h"
#include "foundation/widgets/label.h"
#include "foundation/widgets/message_dialog.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printer/protocol/vertical_limits.h"
#include "printing/app_state.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// One pointer for all views. It turns null by itself once the overlay is deleted, so the end of a
// tutorial needs no reset here.
QPointer<CoachMarkOverlay>& running() {
  static QPointer<CoachMarkOverlay> overlay;
  return overlay;
}

// Also shared by all views, and null again as soon as the dialog is deleted; openWelcomeNow clears
// it by hand only when the dialog did not open.
QPointer<QDialog>& welcome() {
  static QPointer<QDialog> dialog;
  return dialog;
}

// Presses the highlighted control as the user would have, after the current event.
TutorialStep::Action pressTarget() {
  // click() runs the connected slots before it returns, so `done` comes after their work. A target
  // that has gone or is no button is still reported as done, and the tutorial goes on.
  return [](QWidget* target, TutorialStep::Done done) {
    if (auto* button = qobject_cast<QAbstractButton*>(target)) button->click();
    done(true);
  };
}

// The page animation takes a fraction of this.
constexpr int kPageArrivalMs = 1500;

// Moves the step bar to `page`.
TutorialStep::Action goToPage(const TutorialViewStores& stores, int page) {
  return [stores, page](QWidget*, TutorialStep::Done done) {
    // The next step's control is on the page it arrives at, and shows once the page is the
    // current one: the animation of the first view can end before the step bar's.
    // A page that refuses to open (the print step without a printable file says why in a hint)
    // never arrives: after a while the step is shown again. Only the first answer counts.
    AppState* state = &storeOrLocated(stores.appState);
    // The callback can find the app on another page than the one asked for, so the index is
    // compared before success is reported.
    state->goToPage(page, [state, page, done] {
      if (state->currentIndex() == page) {
        done(true);
        return;
      }
      // The slot has to disconnect itself, but its connection exists only after connect() has
      // returned; the shared pointer lets the lambda reach it then.
      auto connection = std::make_shared<QMetaObject::Connection>();
      *connection = QObject::connect(state, &AppState::changed, state, [state, page, done, connection] {
        // The signal also comes for other changes, and those must not end the step.
        if (state->currentIndex() != page) return;
        QObject::disconnect(*connection);
        done(true);
      });
    });
    // This answers at 1500 ms, ahead of the overlay's own limit of 3000 ms, which would count the
    // step as done. A false here shows the same step again. Whichever answer comes first raises
    // the overlay's generation, so later calls of `done` are dropped.
    QTimer::singleShot(kPageArrivalMs, state, [state, page, done] { done(state->currentIndex() == page); });
  };
}

// The preparation page: open a file, select a stored one, the menu and its about entry.
void appendPreparationSteps(std::vector<TutorialStep>& steps, const AppLocalizations* texts,
                            const TutorialViewStores& stores) {
  using Position = TutorialStep::TextPosition;
  using Shape = TutorialStep::Shape;
  // Without an action a press in the hole only moves the tutorial on; the control itself is not
  // pressed.
  steps.push_back({.key = TutorialTarget::openFile,
                   .text = [texts] { return texts->tutorial_step_select_load(); },
                   .textPosition = Position::above,
                   .textAlignment = Qt::AlignLeft | Qt::AlignVCenter,
                   .shape = Shape::roundedRectangle});
  // The width of 300 is that of the whole box: with the default padding of 8 on each side, 284
  // remain for the text.
  steps.push_back({.key = TutorialTarget::firstFile,
                   .text = [texts] { return texts->tutorial_step_select_select(); },
                   .action =
                       [stores](QWidget*, TutorialStep::Done done) {
                         // Selects a fixed file whatever entry is highlighted, so that the later
                         // print steps have a selection to work with.
                         storeOrLocated(stores.printOptions).setSelectedFile(QStringLiteral("rockeye"));
                         done(true);
                       },
                   .textPosition = Position::above,
                   .textAlignment = Qt::AlignRight | Qt::AlignVCenter,
                   .width = 300,
                   .shape = Shape::roundedRectangle});
  // The press has to be a real one, since the about entry comes on screen through it. If that
  // entry does not appear within 1500 ms, the overlay passes over it and no longer waits for the
  // steps that follow.
  steps.push_back({.key = TutorialTarget::menuButton,
                   .text = [texts] { return texts->tutorial_step_select_more(); },
                   .action = pressTarget()});
  // The overlay has left the entry's window before the action runs, so closing that window does
  // not take the overlay with it. The entry itself is not triggered.
  steps.push_back({.key = TutorialTarget::aboutEntry,
                   .text = [texts] { return texts->tutorial_step_about(); },
                   .action =
                       [](QWidget* target, TutorialStep::Done done) {
                         // The menu is the top of the window stack here: close it.
                         if (target && target->window()) target->window()->close();
                         done(true);
                       },
                   .shape = Shape::roundedRectangle});
}

// The machine page: its step and the rails.
void appendMachineSteps(std::vector<TutorialStep>& steps, const AppLocalizations* texts,
                        const TutorialViewStores& stores) {
  // The rails button of the next step is looked for once page 1 is the current one.
  steps.push_back({.key = TutorialTarget::machineStep,
                   .text = [texts] { return texts->tutorial_step_position(); },
                   .action = goToPage(stores, 1),
                   .textAlignment = Qt::AlignCenter});
  steps.push_back({.key = TutorialTarget::railsButton,
                   .text = [texts] { return texts->tutorial_step_rails(); },
                   .action =
                       [stores](QWidget* target, TutorialStep::Done done) {
                         PrinterModel* printer = &storeOrLocated(stores.printer);
                         printer->initializeForTutorial();
                         closeOwningDialog(target, QDialog::Accepted);
                         // The print step opens only with an upper limit: the next step waits
                         // until the printer has taken it.
                         if (protocol::effectiveUpperVerticalLimit(printer->driveParams())) {
                           // An upper limit that is already there is reported at once, as no
                           // further change signal may follow it.
                           done(true);
                           return;
                         }
                         // Nothing here gives up by itself: if the limit never comes, the overlay
                         // moves on after its 3000 ms. The connection is shared so that the slot
                         // can end it on the first change that brings a limit.
                         auto connection = std::make_shared<QMetaObject::Connection>();
                         *connection =
                             QObject::connect(printer, &PrinterModel::changed, printer, [printer, done, connection] {
                               if (!protocol::effectiveUpperVerticalLimit(printer->driveParams())) return;
                               QObject::disconnect(*connection);
                               done(true);
                             });
                       },
                   .textAlignment = Qt::AlignCenter});
}

// The print page: its step, the print button and the start dialog's button, on `viewContext`.
void appendPrintSteps(std::vector<TutorialStep>& steps, const AppLocalizations* texts, const TutorialViewStores& stores,
                      const QPointer<QWidget>& viewContext) {
  using Position = TutorialStep::TextPosition;
  // When page 2 refuses to open, goToPage answers false and this step is shown again.
  steps.push_back({.key = TutorialTarget::printStep,
                   .text = [texts] { return texts->tutorial_step_options(); },
                   .action = goToPage(stores, 2)});
  // The print start flow on the tutorial view's context, with the tutorial's stores.
  auto startServices = [stores] {
    // Built anew for each call from the captured copy of the stores, so the dialog and the print
    // start below work on the same ones.
    PrintStartStores services;
    services.options = stores.printOptions;
    services.printer = stores.printer;
    services.appState = stores.appState;
    services.navigator = stores.navigator;
    return services;
  };
  steps.push_back({.key = TutorialTarget::printButton,
                   .text = [texts] { return texts->tutorial_step_print(); },
                   .action =
                       [viewContext, startServices](QWidget*, TutorialStep::Done done) {
                         // The view is held by a guarded pointer; if it has gone, nothing opens,
                         // yet the step still reports its end.
                         if (viewContext) openPrintStartDialog(viewContext, startServices());
                         done(true);
                       },
                   .skipAlignment = Qt::AlignBottom | Qt::AlignLeft,
                   .textPosition = Position::above});
  // The padding moves the text away from the left and bottom edges: in a box of the default width
  // 520 the text gets 420, and 30 are added below its height.
  steps.push_back({.key = TutorialTarget::printStartButton,
                   .text = [texts] { return texts->tutorial_step_print_confirm(); },
                   .action =
                       [viewContext, startServices](QWidget* target, TutorialStep::Done done) {
                         // The start dialog ends as "ignore", then the print starts for real.
                         if (auto* dialog = qobject_cast<PrintFlowDialog*>(owningDialog(target))) {
                           // Closes the dialog with a result instead of clicking its button; the
                           // print is then started by the call below, so it does not depend on the
                           // dialog's own handling of the button.
                           dialog->closeWith(QStringLiteral("ignore"));
                         }
                         if (viewContext) startPrint(viewContext, false, startServices());
                         done(true);
                       },
                   .textPosition = Position::above,
                   .textAlignment = Qt::AlignCenter,
                   .padding = QMargins(100, 0, 0, 30)});
}

// The last of the ten steps. Its `done` sends the overlay to index 10 with no time waited, which
// counts as a complete tutorial; had this control been passed over, the index would be the same
// but the wait used up, and the tutorial would count as ended early.
TutorialStep settingsStep(const AppLocalizations* texts) {
  return {.key = TutorialTarget::settingsButton,
          .text = [texts] { return texts->tutorial_step_settings(); },
          .action =
              [](QWidget*, TutorialStep::Done done) {
                if (RouteStack* stack = rootRouteStack()) stack->pushNamed(QStringLiteral("/settings"));
                done(true);
              }};
}

}  // namespace

// Only the no button marks the tutorial as completed here. After a yes the mark is left to the
// overlay's callbacks, so a tutorial cut off before its end is not marked.
TutorialWelcomeDialog::TutorialWelcomeDialog(TutorialViewState& state, AppSettings& settings, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("tutorialWelcomeDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  setWindowTitle(texts.tutorial_title());
  auto* layout = new QVBoxLayout(this);
  setDialogPadding(layout);
  layout->addWidget(makeLabel(LabelRole::title, texts.tutorial_title(), this));
  // Three paragraphs in the larger body text.
  const QString paragraphs[] = {texts.tutorial_dia_thanksMessage(), texts.tutorial_dia_question(),
                                texts.tutorial_dia_reminder()};
  for (const QString& text : paragraphs) {
    // The loop variable refers to the array element itself, so its address equals the array's
    // start for the first paragraph only. Three paragraphs thus get two gaps of 16, and none above
    // the first.
    if (&text != paragraphs) layout->addSpacing(16);
    QLabel* paragraph = makeLabel(LabelRole::body, text, this);
    setTextRole(paragraph, TextRole::bodyLarge);
    layout->addWidget(paragraph);
  }
  auto* no = new QPushButton(escapeMnemonics(texts.general_no()), this);
  setButtonRole(no, ButtonRole::secondary);
  no->setObjectName(QStringLiteral("noButton"));
  auto* yes = new QPushButton(escapeMnemonics(texts.general_yes()), this);
  yes->setObjectName(QStringLiteral("yesButton"));
  layout->addLayout(makeDialogButtonRow({no, yes}));
  setMaximumWidth(560);
  connect(no, &QPushButton::clicked, this, [this, &settings] {
    reject();
    settings.markTutorialCompleted();
  });
  // The dialog may hang under the navigator's context instead of the view, so it can outlive the
  // state.
  QPointer<TutorialViewState> target(&state);
  connect(yes, &QPushButton::clicked, this, [this, target] {
    accept();
    if (target) scheduleTutorialStart(*target);
  });
}

// Being a child of the view, the state is deleted with it, which keeps the reference `view_`
// usable for the state's working life.
TutorialViewState::TutorialViewState(TutorialView& view, TutorialViewStores stores)
    : QObject(&view), view_(view), stores_(std::move(stores)) {}

// The overlay starts without a parent and later moves between windows, so the view does not own it
// and it must be deleted here. Its end callbacks do not run on this path, and the tutorial is not
// marked as completed.
TutorialViewState::~TutorialViewState() {
  if (overlay_) delete overlay_.data();
}

CoachMarkOverlay* TutorialViewState::runningOverlay() { return running().data(); }

AppSettings& TutorialViewState::settings() const { return storeOrLocated(stores_.settings); }
RootNavigator& TutorialViewState::navigator() const { return stores_.navigator ? *stores_.navigator : navigatorKey(); }

// A given function decides first, then the given printer, then the registered one. Without any
// printer the answer is false, which blocks both the automatic and the requested start.
bool TutorialViewState::simulatedPrinterInUse() const {
  if (stores_.simulatedPrinter) return stores_.simulatedPrinter();
  const PrinterModel* printer = stores_.printer;
  if (printer == nullptr && serviceLocator().isRegistered<PrinterModel>())
    printer = &serviceLocator().get<PrinterModel>();
  return printer != nullptr && printer->isSimulated();
}

// A schedule function from the stores replaces the timer and gets this state as its context.
// maybeAutoStart passes a task with a bare `this`, so such a function must drop the task once the
// state has gone.
void TutorialViewState::schedule(int delayMs, std::function<void()> task) {
  if (stores_.schedule) {
    stores_.schedule(delayMs, this, std::move(task));
  } else {
    // Dies with this state.
    QTimer::singleShot(delayMs, this, std::move(task));
  }
}

// Even a delay of 0 puts the start behind the current event, so the welcome dialog's click handler
// has finished before the overlay looks for its first control.
void scheduleTutorialStart(TutorialViewState& state) {
  QPointer<TutorialViewState> target(&state);
  state.schedule(0, [target] {
    if (target) target->start();
  });
}

void TutorialViewState::maybeAutoStart() {
  const AppSettings& appSettings = settings();
  const auto completed = appSettings.tutorialCompletedVersion();
  const bool mock = simulatedPrinterInUse();
  const RouteStack* stack = rootRouteStack();
  const auto route = stack ? stack->topRouteName() : std::nullopt;
  // An unknown route is only logged and the checks go on; a known route other than "/" ends them.
  if (!route) {
    logger_.warning(QStringLiteral("Could not read the current route name"));
  } else if (*route != QLatin1String("/")) {
    logger_.warning(QStringLiteral("currentPath: ") + *route);
    return;
  }
  logger_.info(QStringLiteral("tutorialCompletedVersion: ") + completed.value_or(QStringLiteral("null")));
  // Any stored version counts as completed; it is not compared with the current one.
  if (completed || !mock) return;
  // This runs inside the view's constructor, so the dialog has to wait until the event loop turns
  // and the view is built.
  schedule(10, [this] { openWelcome(); });
}

void TutorialViewState::openWelcome() {
  // Asked here and again in openWelcomeNow, because a tutorial or another welcome may have started
  // while this one waited for its turn.
  if (welcome() || running()) return;
  RootNavigator& root = navigator();
  if (!root.hasContext()) {
    openWelcomeNow();
    return;
  }
  // After the first-start dialogs (terms, changelog), never over them.
  QPointer<TutorialViewState> self(this);
  root.openInTurn([self](QWidget*) -> QDialog* { return self ? self->openWelcomeNow() : nullptr; });
}

QDialog* TutorialViewState::openWelcomeNow() {
  if (welcome() || running()) return nullptr;
  RootNavigator& root = navigator();
  QWidget* context = root.hasContext() ? root.context() : &view_;
  auto* dialog = new TutorialWelcomeDialog(*this, settings(), context);
  // Recorded before the dialog opens, so a request arriving meanwhile finds it; if opening fails,
  // the entry is cleared and a later request can try again.
  welcome() = dialog;
  if (!openDialogFrom(&view_, dialog, &root)) welcome().clear();
  return welcome().data();
}

// A start by request passes the same printer test as the automatic one, but neither the route nor
// an earlier completion matters here.
void TutorialViewState::start() {
  if (running()) return;  // one tutorial at a time
  if (!simulatedPrinterInUse()) {
    auto* dialog =
        new MessageDialog(nullptr, QStringLiteral("tutorialSimulationOnlyDialog"), QStringLiteral("Tutorial"),
                          QStringLiteral("Tutorial is only available in Simulation."));
    dialog->messageLabel()->setObjectName(QStringLiteral("text"));
    connectCloseAction(dialog->addButton(AppLocalizations::of(&view_).general_close(), QStringLiteral("closeButton"),
                                         ButtonRole::primary));
    openDialogFrom(&view_, dialog, &navigator());
    return;
  }
  steps_ = buildSteps();
  QPointer<TutorialViewState> self(this);
  // Taken as a plain pointer so that the callbacks can store the completion without the state; the
  // settings must therefore outlive the overlay.
  AppSettings* appSettings = &settings();
  overlay_ = new CoachMarkOverlay(
      steps_, logger_,
      [self, appSettings](bool complete) {
        if (self) self->logger_.info(QStringLiteral("finish"));
        // An early end is marked as completed too, as is a skip below, so the welcome does not
        // come by itself again.
        appSettings->markTutorialCompleted();
        // Ending before the last step without a word looked like a fault of the application.
        if (!complete && self) self->tellEndedEarly();
      },
      [self, appSettings] {
        if (self) self->logger_.info(QStringLiteral("skip"));
        appSettings->markTutorialCompleted();
      });
  running() = overlay_;
  // The overlay must be registered before this call: when no step's control is on screen, begin()
  // runs through all steps and calls the finish callback before it returns. The overlay deletes
  // itself only later, so `overlay_` is still valid then.
  overlay_->begin();
}

// Called from the overlay's finish(), after it has hidden itself, so the shade does not lie over
// the notice.
void TutorialViewState::tellEndedEarly() {
  const AppLocalizations& texts = AppLocalizations::of(&view_);
  RootNavigator& root = navigator();
  QWidget* context = root.hasContext() ? root.context() : &view_;
  // Titled as the tutorial's other notice, the simulation-only one.
  auto* dialog = new InfoDialog(QStringLiteral("Tutorial"), texts.tutorial_ended_early(), context);
  dialog->setObjectName(QStringLiteral("tutorialEndedEarlyDialog"));
  openDialogFrom(&view_, dialog, &root);
}

// The order is part of the behaviour, since a step often brings the next one's control on screen.
// The steps keep the pointer to the texts and read it whenever they are painted or measured, so
// the texts must outlive the overlay.
std::vector<TutorialStep> TutorialViewState::buildSteps() {
  const AppLocalizations* texts = &AppLocalizations::of(&view_);
  std::vector<TutorialStep> steps;
  appendPreparationSteps(steps, texts, stores_);
  appendMachineSteps(steps, texts, stores_);
  appendPrintSteps(steps, texts, stores_, QPointer<QWidget>(&view_));
  steps.push_back(settingsStep(texts));
  return steps;
}

TutorialView::TutorialView(QWidget* parent, TutorialViewStores stores) : PageFrame(parent) {
  setObjectName(QStringLiteral("tutorialView"));
  state_ = new TutorialViewState(*this, std::move(stores));
  // Comes last because the check needs the finished state with its stores.
  state_->maybeAutoStart();
}

// The search begins with the widget itself and also climbs out of dialogs, as parentWidget()
// crosses window borders. Null goes in and comes out as null.
TutorialViewState* TutorialView::stateOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* view = qobject_cast<TutorialView*>(w)) return &view->state();
  }
  return nullptr;
}

}  // namespace kv
