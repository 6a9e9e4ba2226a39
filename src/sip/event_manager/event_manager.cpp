#include "sip/event_manager/event_manager.h"

#include "sip/logger.h"

#include <exception>

namespace sip {

EventManager::Subscription EventManager::addListener(std::type_index type, std::function<void(const void*)> fn) {
  const Subscription id = ++next_;
  auto shared = std::make_shared<std::function<void(const void*)>>(std::move(fn));
  for (auto& [t, list] : listeners_) {
    if (t == type) {
      list.push_back({id, std::move(shared)});
      return id;
    }
  }
  listeners_.emplace_back(type, std::vector<Listener>{{id, std::move(shared)}});
  return id;
}

void EventManager::emitRaw(std::type_index type, const void* event) const {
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
  for (const auto& [t, list] : listeners_)
    if (t == type) return !list.empty();
  return false;
}

void EventManager::addAllEventHandlers(const EventManager& other) {
  for (const auto& [type, list] : other.listeners_) {
    for (const Listener& l : list) {
      auto fn = l.fn;
      addListener(type, [fn](const void* e) { (*fn)(e); });
    }
  }
}

}  // namespace sip
