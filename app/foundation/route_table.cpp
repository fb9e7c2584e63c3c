/*
 * Maps route names to functions that build their pages, with a fallback for unknown names. Nothing
 * is cached: each build calls the builder again.
 */
#include "foundation/route_table.h"

#include <stdexcept>

namespace kv {

void RouteTable::add(const QString& routeName, PageBuilder builder) {
  if (!builder) throw std::logic_error("RouteTable: no page for " + routeName.toStdString());
  // emplace leaves the first builder in place when the name is taken.
  if (!routes_.emplace(routeName, std::move(builder)).second) {
    throw std::logic_error("RouteTable: " + routeName.toStdString() + " is already registered");
  }
}

void RouteTable::setFallback(PageBuilder builder) { fallback_ = std::move(builder); }

QStringList RouteTable::routeNames() const {
  QStringList names;
  // The map yields names in sorted order, not in order of registration.
  for (const auto& [name, builder] : routes_) names << name;
  return names;
}

QWidget* RouteTable::build(const QString& routeName, QWidget* parent) const {
  const auto it = routes_.find(routeName);
  if (it != routes_.end()) return it->second(parent);
  return fallback_ ? fallback_(parent) : nullptr;
}

}  // namespace kv
