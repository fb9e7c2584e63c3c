#pragma once
// Ending the application from inside it (declining the terms, the restart question's "Now"):
// pending preference writes and log lines are completed first, so the last change survives.
namespace kv {

// Completes the pending writes of the registered settings and log stores.
void flushBeforeExit();
// flushBeforeExit(), then leaves the event loop with `code`.
void exitApplication(int code = 0);

}  // namespace kv
