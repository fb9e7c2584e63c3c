/*
 * Hands out the engine's version and build id constants through functions.
 */
#include "vintrel/build_info.h"

namespace vintrel {
const char* engine_version() { return kEngineVersion; }
const char* engine_build_id() { return kEngineBuildId; }
}  // namespace vintrel
