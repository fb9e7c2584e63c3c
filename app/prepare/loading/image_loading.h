#pragma once
// Loading an image into the engine, which fills the preparation store.
#include "prepare/bridge/native.h"

#include <QString>

namespace kv {

class PrepareState;
class RootNavigator;

inline constexpr quint32 kLoadThumbnailPixels = 2000000;
inline constexpr quint32 kFullThumbnailPixels = 5000000;

// Where a load reports; null entries are looked up (navigatorKey() for the navigator).
struct ImageLoadStores {
  PrepareState* state = nullptr;
  RootNavigator* navigator = nullptr;
  Native* native = nullptr;  // null: Native::instance()
  // Milliseconds of a monotonic clock; empty: the steady clock.
  std::function<qint64()> nowMs;
};

// Starts the load and returns at once.
void loadImage(const RwLockVintrel& vintrel, const QString& path, ImageLoadStores services = {});
// The load itself: the engine's load, the store or the error dialog, then the larger thumbnail.
void _internalLoadImage(const RwLockVintrel& vintrel, const QString& path, ImageLoadStores services = {});

// The dialog that reports a failed load or a failed read of a print file: `title`, the text, "OK".
void showPrepareErrorDialog(RootNavigator& navigator, const QString& title, const QString& text);

// The prefix of the log line for an engine error of a load or a print-file read.
inline constexpr const char* kEngineErrorPrefix = "Engine error: ";

}  // namespace kv
