#pragma once
// The main page's body: the workflow steps' pages side by side. A page exists only while its step
// may be entered or is current, which ends the row there; offline only file selection shows.
#include "foundation/widgets/paged_view.h"

namespace kv {

class AppSettings;
class AppState;
class PrinterModel;
class PrintOptionsModel;

struct StepPageViewStores {
  AppState* appState = nullptr;
  PrinterModel* printer = nullptr;
  PrintOptionsModel* printOptions = nullptr;
  AppSettings* settings = nullptr;
};

class StepPageView : public PagedView {
  Q_OBJECT
 public:
  explicit StepPageView(StepPageViewStores stores = {}, QWidget* parent = nullptr);
  ~StepPageView() override;

 private:
  void refresh();

  AppState* state_;
  PrinterModel* printer_;
  PrintOptionsModel* options_;
  AppSettings* settings_;
};

}  // namespace kv
