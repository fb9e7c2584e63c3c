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
  // A glyph of the "Material Symbols Outlined" font; not mirrored for right-to-left.
  char32_t icon = 0;
  // Builds the page shown for the step.
  std::function<QWidget*(QWidget* parent)> body;
  int index = 0;
};

// The workflow step that shows a print's options and progress.
inline constexpr int kPrintStepIndex = 2;

// The font family of the workflow step icons.
inline constexpr const char* kSymbolsFontFamily = "Material Symbols Outlined";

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

  // Called when the page view settles on a step; the main page may replace it with its own
  // handling (the checks before the print step).
  void setPageChangeHandler(std::function<void(int index)> handler) { pageChangeHandler_ = std::move(handler); }

  const Logger& logger() const { return logger_; }

 signals:
  void changed();

 private:
  void onAttached(PagedView* view);
  void onSettled(int index);

  Logger logger_{QStringLiteral("AppState")};
  std::vector<WorkflowStep> steps_;
  int currentIndex_ = -1;
  bool printProgressShown_ = false;
  bool checkDialogOpen_ = false;
  bool printStartOpen_ = false;
  PageController pageController_{0};
  std::function<void(int)> pageChangeHandler_;
  bool restoring_ = false;
};

}  // namespace kv
