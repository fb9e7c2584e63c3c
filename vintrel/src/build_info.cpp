#include "vintrel/build_info.h"

namespace vintrel {
const char* engine_version() { return kEngineVersion; }
}  // namespace vintrel
