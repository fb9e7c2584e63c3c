#pragma once
// The listener of the main page's position: moving into the print step checks that the selected
// file can be printed and explains in a hint dialog when not; moving again on the settled print
// step without a job opens the print start dialog; coming to rest records the current step.
#include "printing/home/print_step_rule.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

namespace kv {

class AppState;
class PrinterModel;
class PrintOptionsModel;
class RootNavigator;

struct PrintStepChecksStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* options = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  // Opens the print start dialog on the context; empty: openPrintStartDialog.
  std::function<QDialog*(QWidget* context)> openPrintStart;
  // Runs `action` after `ms` milliseconds; empty: a single-shot timer owned by the checks.
  std::function<void(int ms, std::function<void()> action)> later;
};

// The page position above which the print step counts as entered.
inline constexpr double kPrintStepThreshold = 1.1;
// How long a whole page must hold before it becomes the current step.
inline constexpr int kSettleDelayMs = 32;

// The hint dialog of a closed print step: its title, the detail (or the title again) and one
// close button. `hintDialogOpen` is set while it is open and cleared however it ends, also when it
// cannot open at all; with `clearsPrintStart` its button also clears the print start flag. A null
// navigator is navigatorKey().
// Returns the dialog, or null when none could open.
QDialog* openPrintStepHint(const PrintStepHint& hint, AppState& appState, RootNavigator* navigator, QWidget* origin,
                           bool clearsPrintStart);

class PrintStepChecks : public QObject {
  Q_OBJECT
 public:
  // Attaches itself as the AppState's position listener.
  explicit PrintStepChecks(PrintStepChecksStores services, QObject* parent = nullptr);
  ~PrintStepChecks() override;

  // One change of the page position.
  void onPosition(double page);

 private:
  void settleLater(int index);

  QPointer<AppState> state_;  // the checks may be its child
  PrinterModel* printer_;
  PrintOptionsModel* options_;
  RootNavigator* navigator_;
  std::function<QDialog*(QWidget*)> openPrintStart_;
  std::function<void(int, std::function<void()>)> later_;
};

}  // namespace kv
