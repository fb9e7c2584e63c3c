#pragma once
// The application's object for the image engine. Start-up waits for init() before the first
// screen is shown.
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace kv {

class Native {
 public:
  // Called on the user-interface thread with the engine's error, or none on success.
  using InitDone = std::function<void(const std::optional<QString>& error)>;

  // Runs the engine's initialisation; `done` is called on a later turn of the event loop,
  // unless `context` is gone by then.
  static void init(QObject* context, InitDone done);
};

}  // namespace kv
