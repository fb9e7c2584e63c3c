#pragma once
// Named routes: a page that hosts other pages by name (the root page, the settings page's own
// navigator) implements RouteNavigator; a control pushes a route on the nearest one above it.
#include <QString>

class QWidget;

namespace kv {

class RouteNavigator {
 public:
  virtual ~RouteNavigator() = default;
  // Shows the page of `route`; false when this navigator has no such page.
  virtual bool pushNamed(const QString& route) = 0;
};

// The nearest RouteNavigator among `from` and its ancestors, else the root one, else null.
RouteNavigator* nearestRouteNavigator(QWidget* from);
// The root app's navigator, used where no page above a control hosts routes. Not owned.
void setRootRouteNavigator(RouteNavigator* navigator);
RouteNavigator* rootRouteNavigator();

// Pushes `route` on the nearest navigator; false when there is none.
bool pushNamedRoute(QWidget* from, const QString& route);

}  // namespace kv
