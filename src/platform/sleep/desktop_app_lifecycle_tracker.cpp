/*
 * Turns the sleep notifier's texts into a desktop state and tells the registered listeners when it
 * changes. A notification passes through handleNotification, setLifecycleState and
 * processStateChange to notifyListeners. The current state is stored before listeners run, so one
 * that asks for it sees the new value. One slot holds the process-wide tracker, which can be
 * replaced or is made on first use.
 */
#include "platform/sleep/desktop_app_lifecycle_tracker.h"

#include "loggers/app_logger.h"

namespace desktop_sleep {
namespace {

using app_logger::Log;
using core::lifecycle::DesktopLifecycleState;

DesktopAppLifecycleTracker*& instanceSlot() {
  static DesktopAppLifecycleTracker* t = nullptr;
  return t;
}

QString name(DesktopLifecycleState s) { return core::lifecycle::toString(s); }

}  // namespace

DesktopAppLifecycleTracker::DesktopAppLifecycleTracker(std::unique_ptr<SleepNotifier> notifier, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)) {
  if (notifier_) {
    connect(notifier_.get(), &SleepNotifier::notification, this,
            [this](const QString& text) { handleNotification(text); });
  }
  Log::d(QStringLiteral("DesktopAppLifeCycleTracker: Initialized") +
         (notifier_ ? QString() : QStringLiteral(" without a sleep notifier")));
}

// A tracker that has already been replaced in the slot leaves its successor there.
DesktopAppLifecycleTracker::~DesktopAppLifecycleTracker() {
  if (instanceSlot() == this) instanceSlot() = nullptr;
}

DesktopAppLifecycleTracker& DesktopAppLifecycleTracker::instance() {
  if (!instanceSlot()) {
    // Made once and not deleted here, so after the slot is cleared with null the next call returns
    // this same tracker.
    static auto* owned = new DesktopAppLifecycleTracker(std::make_unique<LogindSleepNotifier>());
    instanceSlot() = owned;
  }
  return *instanceSlot();
}

void DesktopAppLifecycleTracker::setInstance(DesktopAppLifecycleTracker* tracker) { instanceSlot() = tracker; }

auto DesktopAppLifecycleTracker::addEventListener(Listener listener) -> ListenerId {
  const ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  Log::d(QStringLiteral("DesktopAppLifeCycleTracker: Added event listener, total listeners: ") +
         QString::number(listeners_.size()));
  return id;
}

void DesktopAppLifecycleTracker::removeEventListener(ListenerId id) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (it->first == id) {
      listeners_.erase(it);
      return;
    }
  }
}

void DesktopAppLifecycleTracker::handleNotification(const std::optional<QString>& text) {
  if (!text) return;
  if (*text == QLatin1String("sleep")) {
    setLifecycleState(DesktopLifecycleState::sleep);
  } else if (*text == QLatin1String("woke_up")) {
    setLifecycleState(DesktopLifecycleState::active);
  }
}

void DesktopAppLifecycleTracker::setLifecycleState(DesktopLifecycleState state) {
  current_ = state;
  Log::d(QStringLiteral("DesktopAppLifeCycleTracker: Manually setting state to ") + name(state));
  processStateChange(state);
}

void DesktopAppLifecycleTracker::processStateChange(DesktopLifecycleState state) {
  Log::d(QStringLiteral("DesktopAppLifeCycleTracker: Processing state change: ") + name(state));
  // The first state counts as a change even when it equals the initial one: a first "woke_up" is
  // announced although the state was already active, a second in a row is not.
  const bool changed = !lastProcessed_ || *lastProcessed_ != state;
  lastProcessed_ = state;
  if (changed) notifyListeners(state);
}

void DesktopAppLifecycleTracker::notifyListeners(DesktopLifecycleState state) {
  // Over a copy: a listener that adds or removes listeners must not upset the walk.
  const auto copy = listeners_;
  Log::d(QStringLiteral("DesktopAppLifeCycleTracker: Notifying ") + QString::number(copy.size()) +
         QStringLiteral(" listeners of state change: ") + name(state));
  for (const auto& [id, fn] : copy) {
    // A listener removed during this walk is still called from the copy; one added waits for the
    // next change.
    if (fn) fn(state);
  }
}

}  // namespace desktop_sleep
