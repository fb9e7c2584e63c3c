#pragma once
// The main page's flow store: the four workflow steps, the page controller of the main page's
// page view, the current step and the flags of the print workflow.
#include "foundation/log.h"
#include "foundation/widgets/paged_view.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace kv {

class AppLocalizations;

struct WorkflowStep {
  // The step's localized title.
  std::function<QString(const AppLocalizations&)> title;
  // A glyph of the symbols font (kSymbolsFontFamily); not mirrored for right-to-left.
  char32_t icon = 0;
  // Builds the page shown for the step.
  std::function<QWidget*(QWidget* parent)> body;
  int index = 0;
};

// The workflow step that shows a print's options and progress.
inline constexpr int kPrintStepIndex = 2;

// The placeholder of a step without a page yet: a rectangle with its two diagonals.
QWidget* makePlaceholderBox(QWidget* parent);

class AppState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPageAnimationMs = 300;

  explicit AppState(QObject* parent = nullptr);

  const std::vector<WorkflowStep>& steps() const { return steps_; }
  // Gives a step its page; the subsystems that own the pages call this once at start-up.
  void setStepBody(int index, std::function<QWidget*(QWidget* parent)> body);

  PageController* pageController() { return &pageController_; }

  // -1 until the page view first shows.
  int currentIndex() const { return currentIndex_; }
  void setCurrentIndex(int index);

  // Animates the main page's view to the step; `done` runs when it arrives, at once when no
  // view shows the controller. The current index follows when the view settles.
  void goToPage(int index, std::function<void()> done = {});

  bool printProgressShown() const { return printProgressShown_; }
  bool checkDialogOpen() const { return checkDialogOpen_; }
  bool printStartOpen() const { return printStartOpen_; }
  // Each stores and notifies only when it changed.
  void setPrintProgressShown(bool shown);
  void setCheckDialogOpen(bool open);
  void setPrintStartOpen(bool open);

  // The one listener of the page position (the checks before the print step, attached at
  // start-up); it then also settles the current index. Without one, the current index follows
  // every page the view comes to rest on at once. Not called while a new view restores the
  // current step.
  void setPositionListener(std::function<void(double page)> listener) { positionListener_ = std::move(listener); }
  bool hasPositionListener() const { return static_cast<bool>(positionListener_); }
  // The view settled on `index`: it becomes current, the print start flag is cleared on the
  // steps up to the print step, and the listeners are told.
  void settleOn(int index);

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  void onAttached(PagedView* view);
  void onSettled(int index);
  void onPositionChanged(double page);

  Logger logger_{QStringLiteral("AppState")};
  std::vector<WorkflowStep> steps_;
  int currentIndex_ = -1;
  bool printProgressShown_ = false;
  bool checkDialogOpen_ = false;
  bool printStartOpen_ = false;
  PageController pageController_{0};
  std::function<void(double)> positionListener_;
  bool restoring_ = false;
};

}  // namespace kv
