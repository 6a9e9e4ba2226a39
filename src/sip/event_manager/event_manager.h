#pragma once
// A small typed event bus. Listeners are chosen by the exact class of the
// event; a listener that throws is logged and never reaches the raiser.
// Listeners are removed through the handle `on` returns, since callables
// cannot be compared for identity in C++. A listener is held at most once per
// event class: one added again under the same identity (the object it belongs
// to, or the same listener taken from another bus) moves to the end instead of
// being called twice.

#include <QString>

#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace sip {

class EventManager {
 public:
  // Identifies one registration; 0 is never handed out.
  using Subscription = quint64;

  EventManager() = default;
  virtual ~EventManager() = default;
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // A listener of its own: each call adds a new one.
  template <typename E>
  Subscription on(std::function<void(const E&)> listener) {
    return on<E>(nullptr, std::move(listener));
  }

  // A listener whose identity is `identity` (for example the object whose method
  // it calls): adding another under the same identity for the same class
  // replaces it and moves it to the end, keeping its handle. A null identity
  // means a listener of its own.
  template <typename E>
  Subscription on(const void* identity, std::function<void(const E&)> listener) {
    return addListener(std::type_index(typeid(E)), identity,
                       std::make_shared<std::function<void(const void*)>>(
                           [fn = std::move(listener)](const void* e) { fn(*static_cast<const E*>(e)); }));
  }

  template <typename E>
  void emit(const E& event) const {
    emitRaw(std::type_index(typeid(E)), &event);
  }

  // Removes the registration; a handle that is not registered only logs a warning.
  void remove(Subscription handle);

  template <typename E>
  bool hasListeners() const {
    return hasListeners(std::type_index(typeid(E)));
  }

  // Adds every listener of the other bus, class by class, in order.
  void addAllEventHandlers(const EventManager& other);

 private:
  struct Listener {
    Subscription id;
    std::shared_ptr<std::function<void(const void*)>> fn;
    // What makes two registrations the same listener: the given identity, or
    // the callable itself (shared by the buses it was copied to).
    const void* identity;
  };
  Subscription addListener(std::type_index type, const void* identity,
                           std::shared_ptr<std::function<void(const void*)>> fn);
  void emitRaw(std::type_index type, const void* event) const;
  bool hasListeners(std::type_index type) const;

  std::vector<std::pair<std::type_index, std::vector<Listener>>> listeners_;
  Subscription next_ = 0;
};

}  // namespace sip
