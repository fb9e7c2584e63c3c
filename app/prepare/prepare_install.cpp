/*
 * Fills the service locator with the preparation store and the ICC profile store, then hands the
 * install context a builder for the body of step 0.
 */
#include "prepare/prepare_install.h"

#include "foundation/app_settings.h"
#include "foundation/platform/platform.h"
#include "foundation/service_locator.h"
#include "prepare/page/file_selection_page.h"
#include "prepare/dialogs/icc_profiles.h"
#include "prepare/store/prepare_state.h"

namespace kv {

void installPrepare(InstallContext& context) {
  context.locator.registerSingleton<PrepareState>(std::make_unique<PrepareState>());
  // The profile store lists the folders only once a screen asks for it.
  std::shared_ptr<platform::DirectoryLocator> directories;
  if (context.plugins != nullptr) directories = context.plugins->get<platform::DirectoryLocator>();
  // Without plugins, or when they offer no directory locator, the store is given a null path
  // instead of the documents folder.
  context.locator.registerSingleton<ICCProfiles>(
      std::make_unique<ICCProfiles>(directories ? directories->documentsDirectory() : QString()));
  if (context.setStepBody) {
    context.setStepBody(0, [](QWidget* parent) { return new FileSelectionPage({}, parent); });
  }
}

}  // namespace kv
