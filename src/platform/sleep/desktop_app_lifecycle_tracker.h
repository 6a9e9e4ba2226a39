#pragma once
// Whether the desktop is asleep, from the platform's sleep notifier, with listeners
// told once per change (and once for the first state processed).

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/lifecycle/desktop_lifecycle.h"
#include "platform/sleep/sleep_notifier.h"

namespace desktop_sleep {

class DesktopAppLifecycleTracker final : public QObject, public core::lifecycle::SleepStateSource {
  Q_OBJECT
 public:
  using DesktopLifecycleState = core::lifecycle::DesktopLifecycleState;

  // The notifier may be null (no notifications: always active).
  explicit DesktopAppLifecycleTracker(std::unique_ptr<SleepNotifier> notifier, QObject* parent = nullptr);
  ~DesktopAppLifecycleTracker() override;

  // The process-wide tracker, created on first use over logind on the system bus.
  static DesktopAppLifecycleTracker& instance();
  static void setInstance(DesktopAppLifecycleTracker* tracker);

  DesktopLifecycleState currentDesktopState() const override { return current_; }
  ListenerId addEventListener(Listener listener) override;
  void removeEventListener(ListenerId id) override;
  std::size_t listenerCount() const { return listeners_.size(); }

  void processStateChange(DesktopLifecycleState state);
  // The notifier's handler: "sleep", "woke_up"; anything else is ignored.
  void handleNotification(const std::optional<QString>& text);

 private:
  void setLifecycleState(DesktopLifecycleState state);
  void notifyListeners(DesktopLifecycleState state);

  std::unique_ptr<SleepNotifier> notifier_;
  DesktopLifecycleState current_ = DesktopLifecycleState::active;
  std::optional<DesktopLifecycleState> lastProcessed_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace desktop_sleep
