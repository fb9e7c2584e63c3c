#pragma once
// Named routes: a page that hosts its own pages by name (the settings page's nested pages)
// implements RouteHost; a control pushes a route on the nearest one above it, or on the root
// app's route stack when there is none. Not to be confused with RootNavigator, the dialog host.
#include <QString>

class QWidget;

namespace kv {

class RouteHost {
 public:
  virtual ~RouteHost() = default;
  // Shows the page of `route`; false when this navigator has no such page.
  virtual bool pushNamed(const QString& route) = 0;
};

// The nearest RouteHost among `from` and its ancestors, or null.
RouteHost* nearestRouteHost(QWidget* from);

// Pushes `route` on the nearest host, else on the root app; false when there is neither.
bool pushNamedRoute(QWidget* from, const QString& route);

}  // namespace kv
