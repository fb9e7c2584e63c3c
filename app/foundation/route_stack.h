#pragma once
// The window's stack of routes, as the pages below the shell see it: they push and pop routes
// without knowing the root app that holds the stack.
#include <QString>

#include <optional>

namespace kv {

class RouteStack {
 public:
  virtual ~RouteStack() = default;
  virtual void pushNamed(const QString& routeName) = 0;
  // Pops the top route; false when only the first one is left.
  virtual bool pop() = 0;
  // The top route's name; none when it cannot be told.
  virtual std::optional<QString> topRouteName() const { return std::nullopt; }
};

// The stack of the running window, set by the root app while it lives; null before and after.
RouteStack* rootRouteStack();
void setRootRouteStack(RouteStack* stack);

}  // namespace kv
