#pragma once
// An animation whose frames come from the time seam: slides, fades and rings run
// on the virtual clock in tests exactly as on the wall clock in the program.

#include <QEasingCurve>
#include <QObject>

#include "core/time/clock.h"

class Tween : public QObject {
  Q_OBJECT
 public:
  explicit Tween(int durationMs, QEasingCurve curve = QEasingCurve::Linear, QObject* parent = nullptr);

  // Runs the raw progress towards 1 (forward) or 0 (backward) from where it is.
  void forward();
  void backward();
  // Repeats forward from 0 until stopped (spinners, rings).
  void loop();
  void stop();
  // Jumps to a raw progress without animating.
  void setProgress(double t);

  double progress() const { return t_; }
  // The eased value of the progress.
  double value() const { return curve_.valueForProgress(t_); }
  bool isRunning() const { return timer_.isActive(); }
  int duration() const { return durationMs_; }

 Q_SIGNALS:
  void valueChanged(double value);
  void finished();

 private:
  void run(double target);
  void tick();
  void scheduleFrame();

  int durationMs_;
  QEasingCurve curve_;
  double t_ = 0;
  double from_ = 0;
  double target_ = 1;
  bool looping_ = false;
  qint64 startMs_ = 0;
  core::time::Timer timer_;
};
