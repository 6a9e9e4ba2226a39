/*
 * Runs timers on simulated time, from a queue ordered by due time and then by a running sequence
 * number. Scheduling shares one entry between the queue and the returned Timer. Advancing takes
 * due entries from the front, moves the clock to each due time and runs the callback, while
 * cancelling removes the entry early.
 */
#include "core/time/virtual_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace core::time {

// The handle can keep an entry alive after the clock is gone; the null owner then keeps cancel
// away from the queue.
struct VirtualClock::Entry final : Timer::State {
  VirtualClock* owner = nullptr;
  qint64 intervalUs = 0;
  bool repeat = false;
  bool active = true;
  bool hasContext = false;
  QPointer<const QObject> context;
  std::function<void()> fn;
  std::pair<qint64, quint64> key;

  void cancel() override {
    if (!active) return;
    active = false;
    // Freed when this returns, after the queue no longer holds the entry: the
    // callback may own the handle that cancels here.
    std::function<void()> dropped = std::exchange(fn, nullptr);
    if (owner) {
      auto range = owner->queue_.equal_range(key);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get() == this) {
          owner->queue_.erase(it);
          break;
        }
      }
    }
  }
  bool isActive() const override { return active; }
};

VirtualClock::VirtualClock(qint64 startMicros) : startUs_(startMicros), nowUs_(startMicros) {}

VirtualClock::~VirtualClock() {
  for (auto& [k, e] : queue_) {
    e->owner = nullptr;
    e->active = false;
    std::function<void()> dropped = std::exchange(e->fn, nullptr);
  }
  queue_.clear();
}

Timer VirtualClock::schedule(Millis delay, bool repeat, const QObject* context, std::function<void()> fn) {
  auto e = std::make_shared<Entry>();
  e->owner = this;
  e->intervalUs = std::max<qint64>(0, delay.count()) * 1000;
  e->repeat = repeat;
  e->hasContext = context != nullptr;
  e->context = context;
  e->fn = std::move(fn);
  e->key = {nowUs_ + e->intervalUs, seq_++};
  queue_.emplace(e->key, e);
  return Timer(e);
}

void VirtualClock::advance(Millis d) { advanceMicros(d.count() * 1000); }

void VirtualClock::advanceMicros(qint64 us) {
  const qint64 target = nowUs_ + std::max<qint64>(0, us);
  QCoreApplication::processEvents();
  while (!queue_.empty() && queue_.begin()->first.first <= target) {
    auto it = queue_.begin();
    std::shared_ptr<Entry> e = it->second;
    queue_.erase(it);
    // The clock may already have been set past this due time; a late timer must not turn it back.
    nowUs_ = std::max(nowUs_, e->key.first);
    // QPointer turns null when its object dies; hasContext tells that from a timer scheduled
    // without one.
    if (e->hasContext && !e->context) {
      e->active = false;
      std::function<void()> dropped = std::exchange(e->fn, nullptr);
      continue;
    }
    // A copy, because a callback that cancels its own timer empties the entry's function while it
    // is running.
    auto fn = e->fn;
    if (e->repeat) {
      // A repeating timer with no interval would spin forever; step it by 1 ms.
      e->key = {nowUs_ + std::max<qint64>(e->intervalUs, 1000), seq_++};
      // Queued again before the callback runs, so a cancel from inside it finds the new key. A 400
      // ms repeat scheduled at 0 and advanced by 1000 ms runs at 400 and 800, then waits for 1200.
      queue_.emplace(e->key, e);
    } else {
      e->active = false;
      std::function<void()> dropped = std::exchange(e->fn, nullptr);
    }
    if (fn) fn();
    QCoreApplication::processEvents();
  }
  nowUs_ = target;
  QCoreApplication::processEvents();
}

int VirtualClock::pendingTimers() const { return static_cast<int>(queue_.size()); }

qint64 VirtualClock::nextDueMicros() const { return queue_.empty() ? -1 : queue_.begin()->first.first; }

}  // namespace core::time
