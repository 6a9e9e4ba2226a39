#include "core/time/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

namespace core::time {
namespace {

class QtTimerState final : public Timer::State {
 public:
  QtTimerState(Millis delay, bool repeat, const QObject* context, std::function<void()> fn)
      : hasContext_(context != nullptr), context_(context), fn_(std::move(fn)) {
    timer_ = new QTimer();
    timer_->setSingleShot(!repeat);
    timer_->setTimerType(Qt::PreciseTimer);
    // QTimer takes an int: a longer delay waits the longest it can rather than wrap
    // around to a short one.
    timer_->setInterval(static_cast<int>(std::clamp<qint64>(delay.count(), 0, std::numeric_limits<int>::max())));
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      // The state stays alive for the whole call: the callback, or dropping it, may
      // release the last handle.
      auto keep = self_.lock();
      if (hasContext_ && !context_) {
        cancel();
        return;
      }
      auto fn = fn_;
      if (timer_->isSingleShot()) fired_ = true;
      if (fn) fn();
      // A single shot that ran lets go of its callback (and of a detached self).
      if (fired_) cancel();
    });
    timer_->start();
  }
  ~QtTimerState() override { cancel(); }

  void cancel() override {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
      timer_ = nullptr;
    }
    // Moved out before they are destroyed, the state itself last: a callback that
    // owns a handle cancels again from its destructor, and must find nothing left
    // to free.
    std::function<void()> dropped = std::exchange(fn_, nullptr);
    std::shared_ptr<QtTimerState> held = std::move(selfHold_);
  }
  bool isActive() const override { return timer_ && !fired_ && timer_->isActive(); }
  void detach() override {
    if (timer_) selfHold_ = self_.lock();
  }

  std::weak_ptr<QtTimerState> self_;

 private:
  std::shared_ptr<QtTimerState> selfHold_;  // set while detached
  QTimer* timer_ = nullptr;
  bool hasContext_;
  QPointer<const QObject> context_;
  std::function<void()> fn_;
  bool fired_ = false;
};

class SystemClock final : public Clock {
 public:
  SystemClock() { elapsed_.start(); }
  qint64 nowMicros() const override {
    // Microseconds from the realtime clock; QDateTime has milliseconds only.
    const auto d = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  }
  qint64 monotonicMillis() const override { return elapsed_.elapsed(); }
  Timer schedule(Millis delay, bool repeat, const QObject* context, std::function<void()> fn) override {
    auto s = std::make_shared<QtTimerState>(delay, repeat, context, std::move(fn));
    s->self_ = s;
    return Timer(s);
  }

 private:
  QElapsedTimer elapsed_;
};

Clock* g_clock = nullptr;

}  // namespace

Clock& systemClock() {
  static SystemClock c;
  return c;
}

Clock& clock() { return g_clock ? *g_clock : systemClock(); }

void setClock(Clock* c) { g_clock = c; }

ScopedClock::ScopedClock(Clock& c) : previous_(g_clock) { g_clock = &c; }
ScopedClock::~ScopedClock() { g_clock = previous_; }

}  // namespace core::time
