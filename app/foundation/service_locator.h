#pragma once
// The process's registry of singletons by type. Start-up fills it once; everything else looks
// instances up. Registered instances live until the process ends.
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <vector>

namespace kv {

class ServiceLocator {
 public:
  // Registers the one instance of T. Registering a type twice is a programming error.
  template <class T>
  T& registerSingleton(std::unique_ptr<T> instance) {
    if (!instance) throw std::logic_error("serviceLocator: null instance for " + std::string(typeid(T).name()));
    if (find(typeid(T)) != nullptr) {
      throw std::logic_error("serviceLocator: " + typeName<T>().toStdString() + " is already registered");
    }
    T* raw = instance.get();
    entries_.push_back(Entry{std::type_index(typeid(T)), typeName<T>(),
                             std::shared_ptr<void>(instance.release(), [](void* p) { delete static_cast<T*>(p); })});
    return *raw;
  }

  // The instance registered under T; looking up an unregistered type throws std::logic_error.
  template <class T>
  T& get() const {
    void* found = find(typeid(T));
    if (found == nullptr) {
      throw std::logic_error("serviceLocator: " + typeName<T>().toStdString() + " is not registered");
    }
    return *static_cast<T*>(found);
  }

  template <class T>
  bool isRegistered() const {
    return find(typeid(T)) != nullptr;
  }

  // The registered type names, in registration order.
  QStringList registrationOrder() const;

  // Tests only: a fresh registry between test cases.
  void resetForTesting();

 private:
  struct Entry {
    std::type_index type;
    QString name;
    std::shared_ptr<void> instance;
  };

  template <class T>
  static QString typeName() {
    if constexpr (requires { T::kServiceName; }) {
      return QString::fromLatin1(T::kServiceName);
    } else if constexpr (requires { T::staticMetaObject.className(); }) {
      QString name = QString::fromLatin1(T::staticMetaObject.className());
      const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
      return colon >= 0 ? name.mid(colon + 1) : name;
    } else {
      return QString::fromLatin1(typeid(T).name());
    }
  }

  void* find(const std::type_info& type) const;

  std::vector<Entry> entries_;
};

// The one registry of the process, created on first use and never destroyed.
ServiceLocator& serviceLocator();

// How a screen finds a store: the one it was handed, else the registered one. A store that is
// neither is a programming error (std::logic_error), never an empty page.
template <class T>
T& storeOrLocated(T* given) {
  return given != nullptr ? *given : serviceLocator().get<T>();
}

}  // namespace kv
