/*
 * Keeps one ordered listener list per event type and calls a list's entries in turn when that type
 * is emitted. Handles come from one counter shared by the types, so a handle alone is enough for
 * removal.
 */
#include "sip/event_manager/event_manager.h"

#include "sip/logger.h"

#include <exception>

namespace sip {

EventManager::Subscription EventManager::addListener(std::type_index type, const void* identity,
                                                     std::shared_ptr<std::function<void(const void*)>> fn) {
  if (!identity) identity = fn.get();
  for (auto& [t, list] : listeners_) {
    if (t != type) continue;
    Subscription id = 0;
    // A known identity gives up its place but keeps its id, so the handle a caller already holds
    // still removes the replacement.
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->identity == identity) {
        id = it->id;
        list.erase(it);
        break;
      }
    }
    if (!id) id = ++next_;
    list.push_back({id, std::move(fn), identity});
    return id;
  }
  const Subscription id = ++next_;
  listeners_.emplace_back(type, std::vector<Listener>{{id, std::move(fn), identity}});
  return id;
}

void EventManager::emitRaw(std::type_index type, const void* event) const {
  // Iterating over a copy lets a listener add or remove listeners while it runs. Such changes take
  // effect from the next emit: one removed midway is still called this time.
  std::vector<Listener> copy;
  for (const auto& [t, list] : listeners_)
    if (t == type) copy = list;
  for (const Listener& l : copy) {
    try {
      (*l.fn)(event);
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("event listener failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
      logger().e(QStringLiteral("event listener failed"));
    }
  }
}

void EventManager::remove(Subscription handle) {
  for (auto& [t, list] : listeners_) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == handle) {
        list.erase(it);
        return;
      }
    }
  }
  logger().w(QStringLiteral("Failed to remove any listeners for EventType ") + QString::number(handle));
}

bool EventManager::hasListeners(std::type_index type) const {
  // Removal can leave an empty list behind, so finding the type is not enough.
  for (const auto& [t, list] : listeners_)
    if (t == type) return !list.empty();
  return false;
}

void EventManager::addAllEventHandlers(const EventManager& other) {
  for (const auto& [type, list] : other.listeners_) {
    // The same callables, so merging one bus in twice keeps each listener once.
    for (const Listener& l : list) addListener(type, l.identity, l.fn);
  }
}

}  // namespace sip
