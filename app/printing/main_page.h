#pragma once
// The home screen: the top bar with the step bar, the workflow pages and a floating button; the
// firmware update view alone while the printer updates itself.
#include "foundation/widgets/progress_bar.h"
#include "printer/protocol/messages_fwd.h"

#include <QPointer>
#include <QWidget>

class QDialog;
class QStackedLayout;

namespace kv {

class AppSettings;
class AppState;
class MainTopBar;
class PagedView;
class PrinterModel;
class PrintOptionsModel;
class RootNavigator;
class RouteStack;
class StepPageView;
struct HomeActions;

// The stores the page reads; a null one is taken from the service registry.
struct MainPageStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* printOptions = nullptr;
  AppSettings* settings = nullptr;
  HomeActions* actions = nullptr;
  RootNavigator* navigator = nullptr;
  RouteStack* routes = nullptr;
};

enum class FloatingButton { none, print, pause };
// The print button on the print step with no job and no start dialog open; the pause button on
// the other steps while printing.
FloatingButton floatingButtonFor(int step, k5::printjob::PrintjobState state, bool startDialogOpen);
// current / total clamped to 0..1; 0 without a total.
double pauseRingFraction(const k5::printjob::PrintjobProgress& progress);
// The indexing bar's value, or none when the bar is hidden (unknown, done, or not a number).
std::optional<double> indexingBarValue(std::optional<double> progress);

class MainPage : public QWidget {
  Q_OBJECT
 public:
  explicit MainPage(QWidget* parent = nullptr) : MainPage(MainPageStores{}, parent) {}
  MainPage(MainPageStores stores, QWidget* parent);
  ~MainPage() override;

  PagedView* pagedView() const;
  MainTopBar* topBar() const { return topBar_; }
  QWidget* updateView() const { return updateView_; }
  QWidget* workflow() const { return workflow_; }
  ProgressBar* indexingBar() const { return indexingBar_; }
  FloatingButton floatingButton() const { return floating_; }
  QWidget* floatingButtonWidget() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeFloating();
  void startPrint();
  void pause();

  AppState* state_;
  PrinterModel* printer_;
  PrintOptionsModel* options_;
  AppSettings* settings_;
  HomeActions* actions_;
  RootNavigator* navigator_;
  QStackedLayout* stack_ = nullptr;
  QWidget* updateView_ = nullptr;
  QWidget* workflow_ = nullptr;
  MainTopBar* topBar_ = nullptr;
  ProgressBar* indexingBar_ = nullptr;
  StepPageView* view_ = nullptr;
  QWidget* printButton_ = nullptr;
  QWidget* pauseButton_ = nullptr;
  FloatingButton floating_ = FloatingButton::none;
  QPointer<QDialog> startDialog_;
};

}  // namespace kv
