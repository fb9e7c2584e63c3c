#pragma once
#include "foundation/install_context.h"

namespace kv {

// Registers the preparation store.
void installPrepare(InstallContext& context);

}  // namespace kv
