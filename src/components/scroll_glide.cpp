/*
 * Glides a scroll bar by blending, on each tween value, between the start position and a freshly
 * read target.
 */
#include "components/scroll_glide.h"

#include "components/tween.h"

#include <QScrollBar>
#include <algorithm>
#include <cmath>

ScrollGlide::ScrollGlide(QScrollBar* bar, int durationMs, QEasingCurve curve, QObject* parent)
    : QObject(parent), bar_(bar), tween_(new Tween(durationMs, std::move(curve), this)) {
  connect(tween_, &Tween::valueChanged, this, [this](double v) {
    if (!bar_ || !target_) return;
    const int target = std::clamp(target_(), bar_->minimum(), bar_->maximum());
    // From 100 to a target of 300, v = 0.5 gives 200; if the target has grown to 500 by then, the
    // same v gives 300.
    bar_->setValue(from_ + int(std::lround((target - from_) * v)));
  });
}

void ScrollGlide::to(std::function<int()> target) {
  if (!bar_) return;
  target_ = std::move(target);
  from_ = bar_->value();
  tween_->setProgress(0);
  tween_->forward();
}

void ScrollGlide::to(int value) {
  to([value] { return value; });
}

void ScrollGlide::stop() { tween_->stop(); }

bool ScrollGlide::isRunning() const { return tween_->isRunning(); }
