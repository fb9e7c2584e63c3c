#include "foundation/widgets/route_navigator.h"

#include "foundation/route_stack.h"

#include <QWidget>

namespace kv {

RouteNavigator* nearestRouteNavigator(QWidget* from) {
  for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = dynamic_cast<RouteNavigator*>(w)) return navigator;
  }
  return nullptr;
}

bool pushNamedRoute(QWidget* from, const QString& route) {
  if (RouteNavigator* navigator = nearestRouteNavigator(from)) return navigator->pushNamed(route);
  if (RouteStack* stack = rootRouteStack()) {
    stack->pushNamed(route);
    return true;
  }
  return false;
}

}  // namespace kv
