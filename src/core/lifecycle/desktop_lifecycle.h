#pragma once
// Whether the desktop is asleep, for whoever must act differently while it is
// (the connectivity monitor, registration, subscriptions, the token manager).
// The desktop sleep tracker implements it; tests drive their own.

#include <QString>
#include <functional>

namespace core::lifecycle {

enum class DesktopLifecycleState { active, sleep };

// "DesktopLifecycleState.active" / "DesktopLifecycleState.sleep".
inline QString toString(DesktopLifecycleState s) {
  return s == DesktopLifecycleState::sleep ? QStringLiteral("DesktopLifecycleState.sleep")
                                           : QStringLiteral("DesktopLifecycleState.active");
}

class SleepStateSource {
 public:
  using Listener = std::function<void(DesktopLifecycleState)>;
  using ListenerId = int;

  virtual ~SleepStateSource() = default;
  virtual DesktopLifecycleState currentDesktopState() const = 0;
  // Listeners are called in the order they were added, on the UI loop.
  virtual ListenerId addEventListener(Listener listener) = 0;
  virtual void removeEventListener(ListenerId id) = 0;
};

}  // namespace core::lifecycle
