/*
 * Keeps a plain pointer without owning the stack it points to.
 */
#include "foundation/route_stack.h"

namespace kv {
namespace {
RouteStack* g_rootStack = nullptr;
}

RouteStack* rootRouteStack() { return g_rootStack; }
void setRootRouteStack(RouteStack* stack) { g_rootStack = stack; }

}  // namespace kv
