#pragma once
// The time seam. Every "now", timer, timeout, debounce, retry and periodic task in
// the program goes through clock(), so tests can swap in the VirtualClock and drive
// time forward instead of waiting.

#include <QObject>
#include <QPointer>
#include <QtCore/qglobal.h>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace core::time {

using Millis = std::chrono::milliseconds;

class Clock;

// Handle of a scheduled timer. Destroying or cancelling it stops the timer; a
// default-constructed handle is inactive. Move-only. A callback must not own its own
// handle (the timer would own itself): a timer nobody cancels is detached instead.
class Timer {
 public:
  struct State {
    virtual ~State() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
    // Keeps the timer going without a handle, until it has fired once (a single
    // shot) or its context is gone.
    virtual void detach() {}
  };

  Timer() = default;
  explicit Timer(std::shared_ptr<State> s) : state_(std::move(s)) {}
  Timer(Timer&&) noexcept = default;
  Timer& operator=(Timer&& o) noexcept {
    if (this != &o) {
      cancel();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  // The state is taken out first: cancelling may free the callback, and with it
  // whatever owns this handle.
  void cancel() {
    if (auto s = std::move(state_)) s->cancel();
  }
  bool isActive() const { return state_ && state_->isActive(); }
  // Lets go of the timer without stopping it; the handle becomes inactive.
  void detach() {
    if (auto s = std::move(state_)) s->detach();
  }

 private:
  std::shared_ptr<State> state_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, microseconds since the Unix epoch (UTC).
  virtual qint64 nowMicros() const = 0;
  // Monotonic milliseconds since an arbitrary start, for measuring intervals.
  virtual qint64 monotonicMillis() const = 0;
  // Runs fn once after delay (or every interval when repeat is true) on the event
  // loop of the calling thread. Nothing runs after context is destroyed.
  [[nodiscard]] virtual Timer schedule(Millis delay, bool repeat, const QObject* context, std::function<void()> fn) = 0;
};

// The clock in force: the system clock unless a test installed another.
Clock& clock();
Clock& systemClock();
void setClock(Clock* c);  // nullptr restores the system clock

// Installs a clock for the lifetime of this object (tests).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

[[nodiscard]] inline Timer singleShot(Millis delay, const QObject* context, std::function<void()> fn) {
  return clock().schedule(delay, false, context, std::move(fn));
}
[[nodiscard]] inline Timer repeating(Millis interval, const QObject* context, std::function<void()> fn) {
  return clock().schedule(interval, true, context, std::move(fn));
}
inline qint64 nowMicros() { return clock().nowMicros(); }
inline qint64 monotonicMillis() { return clock().monotonicMillis(); }

// co_await sleep(500ms): resumes on the event loop after the delay. If the awaiting
// coroutine's owner can die meanwhile, check a core::Lifetime guard after resuming.
class SleepAwaiter {
 public:
  explicit SleepAwaiter(Millis d) : delay_(d) {}
  bool await_ready() const noexcept { return delay_.count() < 0; }
  void await_suspend(std::coroutine_handle<> h) {
    timer_ = singleShot(delay_, nullptr, [h] { h.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  Millis delay_;
  Timer timer_;
};

inline SleepAwaiter sleep(Millis d) { return SleepAwaiter(d); }

}  // namespace core::time
