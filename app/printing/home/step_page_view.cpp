#include "printing/home/step_page_view.h"

#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/service_locator.h"
#include "printer/printer_model.h"
#include "printing/app_state.h"
#include "printing/home/print_step_inputs.h"
#include "printing/print_options_model.h"

namespace kv {

StepPageView::StepPageView(StepPageViewStores stores, QWidget* parent)
    : PagedView(parent),
      state_(&storeOrLocated(stores.appState)),
      printer_(&storeOrLocated(stores.printer)),
      options_(&storeOrLocated(stores.printOptions)),
      settings_(&storeOrLocated(stores.settings)) {
  setObjectName(QStringLiteral("workflowPages"));
  connect(state_, &AppState::changed, this, &StepPageView::refresh);
  connectCoalesced(printer_, &PrinterModel::changed, this, [this] { refresh(); });
  connect(options_, &PrintOptionsModel::changed, this, &StepPageView::refresh);
  connect(settings_, &AppSettings::changed, this, &StepPageView::refresh);
  refresh();
  setController(state_->pageController());
}

StepPageView::~StepPageView() {
  // Detach before the pages go, so the store never points at a dead view.
  setController(nullptr);
}

void StepPageView::refresh() {
  const auto& steps = state_->steps();
  // Offline: file selection and the final step, which has no page.
  const int shown = settings_->offlineMode() ? 1 : std::max(0, static_cast<int>(steps.size()) - 1);
  setSwipeEnabled(!settings_->offlineMode());
  const PrintStepEnabledRule rule(printStepInputs(*printer_, *options_));
  const int current = std::max(0, state_->currentIndex());
  int limit = 0;
  while (limit < shown && (rule.enabled(limit) || limit == current)) ++limit;
  // Built pages are kept; new ones are built when they first come within reach.
  while (pageCount() < limit) {
    const WorkflowStep& step = steps[static_cast<size_t>(pageCount())];
    addPage(step.body(this));
  }
  setPageLimit(limit);
}

}  // namespace kv
