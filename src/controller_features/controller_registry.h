#pragma once
// The process-wide registry of the SMS feature's controllers, one per type. A
// controller's start hook runs the first time the registry hands it out; putting a
// second one of a registered type keeps the first. Removing names the instance, so a
// screen that closes late cannot take away the controller its successor registered.
// Tests install a registry of their own for a scope.

#include <QObject>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace controller_features {

class Controller : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Runs once, when the registry first hands the controller out.
  virtual void onInit() {}
};

class ControllerRegistry {
 public:
  ControllerRegistry() = default;
  ~ControllerRegistry();
  ControllerRegistry(const ControllerRegistry&) = delete;
  ControllerRegistry& operator=(const ControllerRegistry&) = delete;

  static ControllerRegistry& instance();

  // Registers `c` unless one of its type is registered (then `c` is dropped). Gives
  // the registered one, started.
  template <class T>
  T* put(std::unique_ptr<T> c) {
    return static_cast<T*>(putAny(typeid(T), std::move(c)));
  }
  // The registered one, started; null when none.
  template <class T>
  T* find() {
    return static_cast<T*>(findAny(typeid(T)));
  }
  template <class T>
  bool isRegistered() const {
    return entries_.count(typeid(T)) > 0;
  }
  // The registered one, or a new one made by `make` and registered.
  template <class T>
  T* findOrPut(const std::function<std::unique_ptr<T>()>& make) {
    if (T* t = find<T>()) return t;
    return put<T>(make());
  }
  // Removes and destroys the registered one of its type when it is `only` (any
  // registered one when `only` is null). True when one was removed.
  template <class T>
  bool remove(const T* only = nullptr) {
    return removeAny(typeid(T), only);
  }
  void clear();

 private:
  struct Entry {
    std::unique_ptr<Controller> controller;
    bool started = false;
  };
  Controller* putAny(std::type_index type, std::unique_ptr<Controller> c);
  Controller* findAny(std::type_index type);
  bool removeAny(std::type_index type, const Controller* only);

  std::unordered_map<std::type_index, Entry> entries_;
};

// Replaces the process-wide registry until the scope ends (tests).
class ScopedControllerRegistry {
 public:
  ScopedControllerRegistry();
  ~ScopedControllerRegistry();
  ControllerRegistry& registry() { return registry_; }
  ScopedControllerRegistry(const ScopedControllerRegistry&) = delete;
  ScopedControllerRegistry& operator=(const ScopedControllerRegistry&) = delete;

 private:
  ControllerRegistry registry_;
  ControllerRegistry* previous_;
};

}  // namespace controller_features
