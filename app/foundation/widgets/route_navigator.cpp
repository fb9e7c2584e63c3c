/*
 * Resolves a named route by a dynamic_cast on each widget up the parent chain.
 */
#include "foundation/widgets/route_navigator.h"

#include "foundation/route_stack.h"

#include <QWidget>

namespace kv {

RouteHost* nearestRouteHost(QWidget* from) {
  for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = dynamic_cast<RouteHost*>(w)) return navigator;
  }
  return nullptr;
}

bool pushNamedRoute(QWidget* from, const QString& route) {
  // A host's false is final: the root stack is tried only when no host was found.
  if (RouteHost* host = nearestRouteHost(from)) return host->pushNamed(route);
  if (RouteStack* stack = rootRouteStack()) {
    stack->pushNamed(route);
    return true;
  }
  return false;
}

}  // namespace kv
