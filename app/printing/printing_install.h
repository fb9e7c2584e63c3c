#pragma once
#include "foundation/install_context.h"

#include <functional>

namespace kv {

class AppState;
class PrinterModel;

// Registers the print options and the main page's flow store, makes the main page the page of
// every route no other feature claims, hands the shell the flow store's step hook, and makes the
// main page follow the printer to the print step.
void installPrinting(InstallContext& context);

// When the printer starts a print, shows its progress and moves the main page to the print step.
// The model reports a start once per print, so the page moves once per print. `goToPage` moves the
// page; empty: the flow store's page move.
void followPrintStarts(PrinterModel& printer, AppState& appState, std::function<void(int index)> goToPage = {});

}  // namespace kv
