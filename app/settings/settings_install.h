#pragma once
#include "foundation/install_context.h"

namespace kv {

// Registers the printer settings editor and the settings and logs routes.
void installSettings(InstallContext& context);

}  // namespace kv
