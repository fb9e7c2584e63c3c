#include "foundation/widgets/route_navigator.h"

#include <QWidget>

namespace kv {

namespace {
RouteNavigator* g_root = nullptr;
}

RouteNavigator* nearestRouteNavigator(QWidget* from) {
  for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = dynamic_cast<RouteNavigator*>(w)) return navigator;
  }
  return g_root;
}

void setRootRouteNavigator(RouteNavigator* navigator) { g_root = navigator; }
RouteNavigator* rootRouteNavigator() { return g_root; }

bool pushNamedRoute(QWidget* from, const QString& route) {
  RouteNavigator* navigator = nearestRouteNavigator(from);
  return navigator != nullptr && navigator->pushNamed(route);
}

}  // namespace kv
