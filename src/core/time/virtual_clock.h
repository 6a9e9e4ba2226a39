#pragma once
// A clock that stands still until told to move. advance() fires every timer that
// falls due, in order of due time (ties in the order they were scheduled), with the
// clock reading each timer's due time while it runs.

#include "core/time/clock.h"

#include <map>
#include <memory>

namespace core::time {

class VirtualClock final : public Clock {
 public:
  // Starts at the given wall-clock time (microseconds since the epoch, UTC).
  explicit VirtualClock(qint64 startMicros = 1'700'000'000'000'000LL);
  ~VirtualClock() override;

  qint64 nowMicros() const override { return nowUs_; }
  qint64 monotonicMillis() const override { return (nowUs_ - startUs_) / 1000; }
  Timer schedule(Millis delay, bool repeat, const QObject* context, std::function<void()> fn) override;

  // Moves time forward, firing due timers; posted Qt events are processed after
  // each timer so queued work runs as it would on a live loop.
  void advance(Millis d);
  void advanceMicros(qint64 us);
  // Sets the wall clock without firing anything (a jump of the system clock).
  void setNowMicros(qint64 us) { nowUs_ = us; }
  // Fires everything due now.
  void flush() { advanceMicros(0); }

  int pendingTimers() const;
  // Due time (µs) of the next timer, or -1.
  qint64 nextDueMicros() const;

  struct Entry;

 private:
  friend struct Entry;
  qint64 startUs_;
  qint64 nowUs_;
  quint64 seq_ = 0;
  std::multimap<std::pair<qint64, quint64>, std::shared_ptr<Entry>> queue_;
};

}  // namespace core::time
