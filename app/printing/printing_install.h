#pragma once
#include "foundation/install_context.h"

namespace kv {

// Registers the print options and the main page's flow store, makes the main page the page of
// every route no other feature claims, and hands the shell the flow store's step hook.
void installPrinting(InstallContext& context);

}  // namespace kv
