#include "foundation/navigator.h"
#include "foundation/service_locator.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// Records its name when destroyed, so that the order of a reset shows.
struct Probe {
  Probe(std::vector<std::string>* gone, std::string name) : gone(gone), name(std::move(name)) {}
  ~Probe() { gone->push_back(name); }
  std::vector<std::string>* gone;
  std::string name;
};

struct First : Probe {
  static constexpr const char* kServiceName = "First";
  using Probe::Probe;
};
struct Second : Probe {
  static constexpr const char* kServiceName = "Second";
  using Probe::Probe;
};
struct Third : Probe {
  static constexpr const char* kServiceName = "Third";
  using Probe::Probe;
};

}  // namespace

TEST(ServiceLocator, LooksUpWhatWasRegisteredUnderItsType) {
  std::vector<std::string> gone;  // outlives the registry, whose stores write to it as they go
  ServiceLocator locator;
  EXPECT_FALSE(locator.isRegistered<First>());
  First& first = locator.registerSingleton(std::make_unique<First>(&gone, "first"));
  Second& second = locator.registerSingleton(std::make_unique<Second>(&gone, "second"));
  EXPECT_TRUE(locator.isRegistered<First>());
  EXPECT_EQ(&locator.get<First>(), &first);
  EXPECT_EQ(&locator.get<Second>(), &second);
  EXPECT_FALSE(locator.isRegistered<Third>());
  EXPECT_EQ(locator.registrationOrder(), (QStringList{"First", "Second"}));
}

TEST(ServiceLocator, NamesAStoreByItsClassWithoutTheNamespace) {
  ServiceLocator locator;
  locator.registerSingleton(std::make_unique<RootNavigator>());
  EXPECT_EQ(locator.registrationOrder(), QStringList{"RootNavigator"});
}

TEST(ServiceLocator, AnUnregisteredTypeATypeTwiceAndNoInstanceAreProgrammingErrors) {
  std::vector<std::string> gone;  // outlives the registry, whose stores write to it as they go
  ServiceLocator locator;
  try {
    locator.get<First>();
    FAIL() << "looking up an unregistered type must throw";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("First is not registered"), std::string::npos) << e.what();
  }
  locator.registerSingleton(std::make_unique<First>(&gone, "kept"));
  try {
    locator.registerSingleton(std::make_unique<First>(&gone, "second copy"));
    FAIL() << "registering a type twice must throw";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("First is already registered"), std::string::npos) << e.what();
  }
  // The refused instance is gone, the registered one stays.
  EXPECT_EQ(gone, std::vector<std::string>{"second copy"});
  EXPECT_EQ(locator.get<First>().name, "kept");
  EXPECT_THROW(locator.registerSingleton(std::unique_ptr<Second>()), std::logic_error);
  EXPECT_FALSE(locator.isRegistered<Second>());
}

// A reset ends the newest first, so that a store goes before the ones registered earlier that it
// may use.
TEST(ServiceLocator, AResetEndsTheNewestFirstAndEmptiesTheRegistry) {
  std::vector<std::string> gone;  // outlives the registry, whose stores write to it as they go
  ServiceLocator locator;
  locator.registerSingleton(std::make_unique<First>(&gone, "first"));
  locator.registerSingleton(std::make_unique<Second>(&gone, "second"));
  locator.registerSingleton(std::make_unique<Third>(&gone, "third"));
  locator.resetForTesting();
  EXPECT_EQ(gone, (std::vector<std::string>{"third", "second", "first"}));
  EXPECT_TRUE(locator.registrationOrder().isEmpty());
  EXPECT_FALSE(locator.isRegistered<First>());
  // The same type may be registered again after a reset.
  locator.registerSingleton(std::make_unique<First>(&gone, "again"));
  EXPECT_EQ(locator.get<First>().name, "again");
  locator.resetForTesting();
}

// A screen takes the store it was handed, else the registered one; without either it throws.
TEST(ServiceLocator, StoreOrLocatedTakesTheGivenThenTheRegisteredAndThrowsWithoutEither) {
  ServiceLocator& process = serviceLocator();
  process.resetForTesting();
  std::vector<std::string> gone;
  First given(&gone, "given");
  EXPECT_EQ(&storeOrLocated(&given), &given);
  EXPECT_THROW(storeOrLocated<First>(nullptr), std::logic_error);
  First& registered = process.registerSingleton(std::make_unique<First>(&gone, "registered"));
  EXPECT_EQ(&storeOrLocated<First>(nullptr), &registered);
  EXPECT_EQ(&storeOrLocated(&given), &given);  // the given one wins
  EXPECT_EQ(&serviceLocator(), &process);      // one registry for the process
  process.resetForTesting();
  EXPECT_THROW(storeOrLocated<First>(nullptr), std::logic_error);
}

}  // namespace kv::test
