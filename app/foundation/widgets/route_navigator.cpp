#include "foundation/widgets/route_navigator.h"

#include "shell/root_app.h"

#include <QWidget>

namespace kv {

RouteHost* nearestRouteHost(QWidget* from) {
  for (QWidget* w = from; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = dynamic_cast<RouteHost*>(w)) return navigator;
  }
  return nullptr;
}

bool pushNamedRoute(QWidget* from, const QString& route) {
  if (RouteHost* navigator = nearestRouteHost(from)) return navigator->pushNamed(route);
  if (RootApp* app = RootApp::of(from)) {
    app->pushNamed(route);
    return true;
  }
  return false;
}

}  // namespace kv
