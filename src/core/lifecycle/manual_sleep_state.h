#pragma once
// A sleep state set by hand: tests, and platforms without a sleep notifier. Like
// the tracker, listeners hear each change once, in the order they were added, and
// the first state set is always told.

#include "core/lifecycle/desktop_lifecycle.h"

#include <optional>
#include <utility>
#include <vector>

namespace core::lifecycle {

class ManualSleepStateSource final : public SleepStateSource {
 public:
  DesktopLifecycleState currentDesktopState() const override { return current_; }
  ListenerId addEventListener(Listener listener) override {
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
  }
  void removeEventListener(ListenerId id) override {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->first == id) {
        listeners_.erase(it);
        return;
      }
  }
  std::size_t listenerCount() const { return listeners_.size(); }

  void setState(DesktopLifecycleState state) {
    current_ = state;
    if (last_ == state) return;
    last_ = state;
    const auto copy = listeners_;
    for (const auto& [id, fn] : copy) fn(state);
  }

 private:
  DesktopLifecycleState current_ = DesktopLifecycleState::active;
  std::optional<DesktopLifecycleState> last_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace core::lifecycle
