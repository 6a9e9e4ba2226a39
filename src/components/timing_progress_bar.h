#pragma once
// The thin bar at the top of a toast that fills over the toast's duration, one
// 40 ms tick at a time on the time seam.

#include <QWidget>

#include "core/time/clock.h"

class TimingProgressBar : public QWidget {
  Q_OBJECT
 public:
  TimingProgressBar(int durationMs, bool showProgressIndicator, QWidget* parent = nullptr);

  int elapsedMs() const { return elapsed_; }
  double fill() const { return fill_; }
  bool isTicking() const { return timer_.isActive(); }
  int ticks() const { return ticks_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void tick();
  int duration_;
  bool show_;
  int elapsed_ = 0;
  double fill_ = 0;
  int ticks_ = 0;
  core::time::Timer timer_;
};
