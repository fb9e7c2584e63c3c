#include "foundation/service_locator.h"

namespace kv {

QStringList ServiceLocator::registrationOrder() const {
  QStringList names;
  for (const auto& entry : entries_) names << entry.name;
  return names;
}

void ServiceLocator::resetForTesting() {
  // Newest first, so later stores go before the ones they may reference.
  while (!entries_.empty()) entries_.pop_back();
}

void* ServiceLocator::find(const std::type_info& type) const {
  const std::type_index index(type);
  for (const auto& entry : entries_) {
    if (entry.type == index) return entry.instance.get();
  }
  return nullptr;
}

ServiceLocator& serviceLocator() {
  // Deliberately leaked: the stores are QObjects that must not outlive the application object
  // in a static destructor.
  static auto* locator = new ServiceLocator;
  return *locator;
}

}  // namespace kv
