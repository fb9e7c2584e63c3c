#pragma once
// The application's routes: each feature registers the pages it owns under their route names at
// start-up; the root app builds a route's page from here. A name with no page of its own gets the
// fallback page (the main page).
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QWidget;

namespace kv {

class RouteTable {
 public:
  using PageBuilder = std::function<QWidget*(QWidget* parent)>;

  // Registering a name twice is a programming error (std::logic_error).
  void add(const QString& routeName, PageBuilder builder);
  void setFallback(PageBuilder builder);

  bool contains(const QString& routeName) const { return routes_.count(routeName) != 0; }
  QStringList routeNames() const;
  // The page of the route, else the fallback's; null when neither is registered.
  QWidget* build(const QString& routeName, QWidget* parent) const;

 private:
  std::map<QString, PageBuilder> routes_;
  PageBuilder fallback_;
};

}  // namespace kv
