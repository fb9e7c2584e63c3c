#include "prepare/prepare_install.h"

#include "foundation/service_locator.h"
#include "prepare/file_selection_page.h"
#include "prepare/prepare_state.h"

namespace kv {

void installPrepare(InstallContext& context) {
  context.locator.registerSingleton<PrepareState>(std::make_unique<PrepareState>());
  if (context.setStepBody) {
    context.setStepBody(0, [](QWidget* parent) { return new FileSelectionPage({}, parent); });
  }
}

}  // namespace kv
