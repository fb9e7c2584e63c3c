#pragma once
#include "foundation/install_context.h"

namespace kv {

// Registers the printer settings editor and the settings and logs routes.
void installSettings(InstallContext& context);

// Gives the main page's top bar the owner icon and the tutorial start; run once printing is
// installed, since its HomeActions are registered there.
void installSettingsIntoHome(InstallContext& context);

}  // namespace kv
