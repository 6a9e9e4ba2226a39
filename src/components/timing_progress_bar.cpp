/*
 * Advances a fill from 0 to 1 on a repeating timer that starts in the constructor. A bar that is
 * not shown has no height but still ticks.
 */
#include "components/timing_progress_bar.h"

#include <QPainter>
#include <chrono>

#include "components/style.h"

TimingProgressBar::TimingProgressBar(int durationMs, bool showProgressIndicator, QWidget* parent)
    : QWidget(parent), duration_(durationMs), show_(showProgressIndicator) {
  setFixedHeight(show_ ? AppSizes::progressHeight : 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_ = core::time::repeating(std::chrono::milliseconds(AppTimes::progressTick), this, [this] { tick(); });
}

QSize TimingProgressBar::sizeHint() const { return {100, show_ ? AppSizes::progressHeight : 0}; }

void TimingProgressBar::tick() {
  ++ticks_;
  // With 40 ms ticks and a duration of 100, elapsed_ goes 40, 80, 120 and the fill 0.4, 0.8, 1.0;
  // the third tick cancels the timer.
  if (elapsed_ < duration_) {
    elapsed_ += AppTimes::progressTick;
    fill_ = duration_ > 0 ? std::min(1.0, static_cast<double>(elapsed_) / duration_) : 1.0;
    if (show_) update();
  }
  if (elapsed_ >= duration_) timer_.cancel();
}

void TimingProgressBar::paintEvent(QPaintEvent*) {
  if (!show_) return;
  QPainter p(this);
  p.fillRect(rect(), ui::color(AppColors::dark));
  p.fillRect(QRectF(0, 0, width() * fill_, height()), ui::color(AppColors::grey));
}
