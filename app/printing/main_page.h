#pragma once
// The home screen: the workflow steps side by side in a paged view, with the step bar above.
#include <QWidget>

#include <vector>

class QToolButton;

namespace kv {

class AppState;
class PagedView;
class PrinterModel;

// The stores the page reads; a null one is taken from the service registry.
struct MainPageStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
};

class MainPage : public QWidget {
  Q_OBJECT
 public:
  explicit MainPage(QWidget* parent = nullptr) : MainPage(MainPageStores{}, parent) {}
  MainPage(MainPageStores stores, QWidget* parent);
  ~MainPage() override;
  PagedView* pagedView() const { return view_; }

 private:
  void refreshStepBar();
  void refreshUpdating();
  AppState* state_ = nullptr;
  PrinterModel* printer_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* updating_ = nullptr;
  PagedView* view_ = nullptr;
  std::vector<QToolButton*> stepButtons_;
};

}  // namespace kv
