#include "prepare/native.h"

#include <QTimer>

namespace kv {

void Native::init(QObject* context, InitDone done) {
  // The engine bridge answers here; until it exists the initialisation succeeds at once.
  QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
}

}  // namespace kv
