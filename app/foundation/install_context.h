#pragma once
// What a feature's install(...) function gets from the shell at start-up: the registry for its
// stores, the route table for its pages, and the hook that gives a workflow step its page.
#include <QWidget>

#include <functional>

namespace kv {

namespace platform {
class PluginRegistry;
}
class RootNavigator;
class RouteTable;
class ServiceLocator;

using StepBodyBuilder = std::function<QWidget*(QWidget* parent)>;

struct InstallContext {
  ServiceLocator& locator;
  RouteTable& routes;
  RootNavigator& navigator;
  platform::PluginRegistry* plugins = nullptr;
  // Gives the main page's workflow step `index` its page; set once the flow store exists.
  std::function<void(int index, StepBodyBuilder body)> setStepBody;
};

}  // namespace kv
