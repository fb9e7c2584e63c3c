/*
 * Follows the page position to explain why printing is blocked, to open the print start dialog, or
 * to make a page that has come to rest the current step. The constructor registers onPosition() as
 * the AppState's listener, and the destructor removes it. Two flags in the AppState steer the
 * flow: printStartOpen suspends the print checks, and checkDialogOpen prevents a second hint. The
 * step bar shares the second flag, as it opens its hints through openPrintStepHint() too.
 */
#include "printing/home/print_step_checks.h"

#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/theme.h"
#include "foundation/widgets/dialog_actions.h"
#include "foundation/widgets/button_text.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/message_dialog.h"
#include "l10n/app_localizations.h"
#include "printer/printer_model.h"
#include "printing/app_state.h"
#include "printing/home/print_step_inputs.h"
#include "printing/print_options_model.h"
#include "printing/print_start.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kv {
namespace {

// The texts of the context, else of the application.
const AppLocalizations& textsOf(const QObject* context) {
  return AppLocalizations::of(context ? context : QCoreApplication::instance());
}

}  // namespace

QDialog* openPrintStepHint(const PrintStepHint& hint, AppState& appState, RootNavigator* navigator, QWidget* origin,
                           bool clearsPrintStart) {
  RootNavigator& nav = navigator ? *navigator : navigatorKey();
  const QObject* textContext = origin ? static_cast<const QObject*>(origin) : nav.context();
  const AppLocalizations& texts = textsOf(textContext);
  auto* dialog = new MessageDialog(nullptr, QStringLiteral("stepHintDialog"), hint.title,
                                   hint.detail.isEmpty() ? hint.title : hint.detail);
  dialog->column()->setSpacing(16);
  dialog->titleLabel()->setObjectName(QStringLiteral("title"));
  dialog->messageLabel()->setObjectName(QStringLiteral("text"));
  QPushButton* close = dialog->addButton(texts.general_ok(), QStringLiteral("closeButton"), ButtonRole::primary);
  QPointer<AppState> state(&appState);
  if (clearsPrintStart) {
    // Connected ahead of the close action, since Qt runs slots in the order they were connected.
    QObject::connect(close, &QPushButton::clicked, &appState, [state] {
      if (state) state->setPrintStartOpen(false);
    });
  }
  connectCloseAction(close);
  // The flag lives in the store and is cleared however the dialog ends: its button, Escape, the
  // window's close, its deletion, or no place to open it. A stuck flag would silence every hint.
  const auto clear = [state] {
    if (state) state->setCheckDialogOpen(false);
  };
  QObject::connect(dialog, &QDialog::finished, &appState, clear);
  QObject::connect(dialog, &QObject::destroyed, &appState, clear);
  // Set after the clearing connections and before opening. Set any later, it could overwrite the
  // clearing done by a dialog that ended during the call.
  appState.setCheckDialogOpen(true);
  // The dialog may be deleted while it is being opened; the guarded pointer then returns null, not
  // a dangling address.
  QPointer<QDialog> guarded(dialog);
  if (!openDialogFrom(origin, dialog, &nav)) return nullptr;
  return guarded;
}

PrintStepChecks::PrintStepChecks(PrintStepChecksStores services, QObject* parent)
    : QObject(parent),
      state_(&storeOrLocated(services.appState)),
      printer_(&storeOrLocated(services.printer)),
      options_(&storeOrLocated(services.options)),
      navigator_(services.navigator ? services.navigator : &navigatorKey()),
      openPrintStart_(std::move(services.openPrintStart)),
      later_(std::move(services.later)) {
  if (!openPrintStart_) openPrintStart_ = [](QWidget* context) -> QDialog* { return openPrintStartDialog(context); };
  if (!later_) {
    // With `this` as the timer's context, pending actions are dropped when the checks are
    // destroyed.
    later_ = [this](int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); };
  }
  state_->setPositionListener([this](double page) { onPosition(page); });
}

PrintStepChecks::~PrintStepChecks() {
  // The listener captures `this`, so it must not outlive the checks. state_ is null here if the
  // AppState went first, as when it is their parent.
  if (state_) state_->setPositionListener({});
}

void PrintStepChecks::onPosition(double page) {
  if (!state_->printStartOpen() && page > kPrintStepThreshold) {
    const PrintStepInputs inputs = printStepInputs(*printer_, *options_);
    // The step rule's own check: during a job the print step is open whatever the file.
    const PrintStepBlock block = printStepBlock(inputs);
    if (block != PrintStepBlock::none) {
      // With a hint already open, control falls through to the settling below; opening a new one
      // returns without settling.
      if (!state_->checkDialogOpen()) {
        const PrintStepHint hint = printStepHint(block, textsOf(navigator_->context()));
        openPrintStepHint(hint, *state_, navigator_, nullptr, true);
        return;
      }
    } else if (state_->currentIndex() >= kPrintStepIndex && !inputs.jobActive) {
      state_->logger().info(QStringLiteral("starting print"));
      openPrintStart_(navigator_->context());
    }
  }
  // Settling: a whole page other than the current one becomes current once it has held.
  if (!std::isfinite(page)) return;
  const double whole = std::floor(page);
  // With step 1 current, 1.5 is not whole and 1.0 is no change, so both stop here; 2.0 goes on to
  // settle.
  if (whole == state_->currentIndex() || whole != page) return;
  settleLater(static_cast<int>(whole));
}

void PrintStepChecks::settleLater(int index) {
  QPointer<AppState> state(state_);
  later_(kSettleDelayMs, [state, index] {
    // The page is compared again after the delay, so a page merely passed through, such as 1.0 on
    // the way from 0 to 2, is not recorded if the position has moved on. The guarded pointer
    // covers an AppState destroyed in the meantime.
    if (state && state->pageController()->page() == index) state->settleOn(index);
  });
}

}  // namespace kv
