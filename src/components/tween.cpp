/*
 * Moves a raw progress between 0 and 1 with single-shot timers, each frame scheduling the next.
 * Progress is computed from the clock time since `run`, not by counting frames, so a late frame
 * does not stretch the animation. Listeners get the eased value, while t_ stays linear.
 */
#include "components/tween.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "resources/app_style.h"

Tween::Tween(int durationMs, QEasingCurve curve, QObject* parent)
    : QObject(parent), durationMs_(std::max(1, durationMs)), curve_(std::move(curve)) {}

void Tween::forward() {
  looping_ = false;
  run(1);
}

void Tween::backward() {
  looping_ = false;
  run(0);
}

void Tween::loop() {
  looping_ = true;
  t_ = 0;
  run(1);
}

void Tween::stop() {
  looping_ = false;
  timer_.cancel();
}

void Tween::setProgress(double t) {
  timer_.cancel();
  t_ = std::clamp(t, 0.0, 1.0);
  Q_EMIT valueChanged(value());
}

void Tween::run(double target) {
  from_ = t_;
  target_ = target;
  startMs_ = core::time::monotonicMillis();
  // Already at the target: finished is emitted at once, inside the caller's forward() or
  // backward(), with no valueChanged.
  if (from_ == target_ && !looping_) {
    timer_.cancel();
    Q_EMIT finished();
    return;
  }
  scheduleFrame();
}

// Frames come every 16 ms, and the last one lands exactly at the end.
void Tween::scheduleFrame() {
  const double span = looping_ ? 1.0 : std::abs(target_ - from_);
  const qint64 end = startMs_ + static_cast<qint64>(std::llround(span * durationMs_));
  const qint64 left = std::max<qint64>(1, end - core::time::monotonicMillis());
  const qint64 delay = std::min<qint64>(AppTimes::animationFrame, left);
  timer_ = core::time::singleShot(std::chrono::milliseconds(delay), this, [this] { tick(); });
}

void Tween::tick() {
  const double span = std::abs(target_ - from_);
  const double elapsed = static_cast<double>(core::time::monotonicMillis() - startMs_) / durationMs_;
  // A partial run takes a proportional time: from 0.25 to 1 at 400 ms lasts 300 ms, and after 150
  // ms step is 0.5 and t_ is 0.625.
  const double step = span > 0 ? std::min(1.0, elapsed / span) : 1.0;
  t_ = from_ + (target_ - from_) * step;
  if (step >= 1.0) t_ = target_;
  Q_EMIT valueChanged(value());
  if (step < 1.0) {
    scheduleFrame();
    return;
  }
  if (looping_) {
    t_ = 0;
    from_ = 0;
    startMs_ = core::time::monotonicMillis();
    scheduleFrame();
    return;
  }
  timer_.cancel();
  Q_EMIT finished();
}
