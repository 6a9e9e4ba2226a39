/*
 * Keeps at most one controller per C++ type and starts it on its first lookup. The header's
 * templates end in the three `Any` methods, keyed by type_index. Scoped registries nest by saving
 * the previous pointer, so they must end in the reverse order of their creation.
 */
#include "controller_features/controller_registry.h"

namespace controller_features {

namespace {
// Null means that no scope is active and `instance` falls back to the process-wide registry.
ControllerRegistry*& current() {
  static ControllerRegistry* r = nullptr;
  return r;
}
}  // namespace

ControllerRegistry::~ControllerRegistry() { clear(); }

ControllerRegistry& ControllerRegistry::instance() {
  if (ControllerRegistry* r = current()) return *r;
  static ControllerRegistry process;
  return process;
}

Controller* ControllerRegistry::putAny(std::type_index type, std::unique_ptr<Controller> c) {
  if (!entries_.count(type) && c) entries_.emplace(type, Entry{std::move(c), false});
  return findAny(type);
}

Controller* ControllerRegistry::findAny(std::type_index type) {
  const auto it = entries_.find(type);
  if (it == entries_.end()) return nullptr;
  Controller* c = it->second.controller.get();
  if (!it->second.started) {
    // Set before the hook runs, so an onInit that looks up its own type does not start itself
    // again.
    it->second.started = true;
    c->onInit();
  }
  return c;
}

bool ControllerRegistry::removeAny(std::type_index type, const Controller* only) {
  const auto it = entries_.find(type);
  if (it == entries_.end()) return false;
  if (only && it->second.controller.get() != only) return false;
  // Taken out before it is destroyed: its destructor may look the registry up.
  std::unique_ptr<Controller> gone = std::move(it->second.controller);
  entries_.erase(it);
  gone.reset();
  return true;
}

void ControllerRegistry::clear() {
  // Takes begin() afresh each round, because a controller's destructor may itself change the map.
  while (!entries_.empty()) {
    auto it = entries_.begin();
    std::unique_ptr<Controller> gone = std::move(it->second.controller);
    entries_.erase(it);
    gone.reset();
  }
}

ScopedControllerRegistry::ScopedControllerRegistry() : previous_(current()) { current() = &registry_; }
ScopedControllerRegistry::~ScopedControllerRegistry() {
  // Cleared while still current, so destructors that look up the registry reach this one and not
  // the previous.
  registry_.clear();
  current() = previous_;
}

}  // namespace controller_features
