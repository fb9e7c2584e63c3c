#pragma once
// Named routes: a page that hosts its own pages by name (the settings page's nested navigator)
// implements RouteNavigator; a control pushes a route on the nearest one above it, or on the
// root app's route stack when there is none.
#include <QString>

class QWidget;

namespace kv {

class RouteNavigator {
 public:
  virtual ~RouteNavigator() = default;
  // Shows the page of `route`; false when this navigator has no such page.
  virtual bool pushNamed(const QString& route) = 0;
};

// The nearest RouteNavigator among `from` and its ancestors, or null.
RouteNavigator* nearestRouteNavigator(QWidget* from);

// Pushes `route` on the nearest navigator, else on the root app; false when there is neither.
bool pushNamedRoute(QWidget* from, const QString& route);

}  // namespace kv
