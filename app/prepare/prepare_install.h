#pragma once
#include "foundation/install_context.h"

#include <QString>

namespace kv {

// Registers the preparation store and gives the print-file step its preparation panel.
void installPrepare(InstallContext& context);

}  // namespace kv
