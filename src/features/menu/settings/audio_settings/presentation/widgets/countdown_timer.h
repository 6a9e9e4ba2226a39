#pragma once
// A count-down shown as m:ss: from initialSeconds down by one a second while above 0;
// the first tick that finds 0 stops it and calls onFinished. It counts on the time seam
// from the moment it is made, and stops when it goes.

#include "core/time/clock.h"

#include <QLabel>
#include <functional>

class CountdownTimer : public QLabel {
  Q_OBJECT
 public:
  CountdownTimer(int initialSeconds, std::function<void()> onFinished, QWidget* parent = nullptr);
  int remaining() const { return remaining_; }
  static QString format(int seconds);

 private:
  void tick();

  int remaining_;
  std::function<void()> onFinished_;
  core::time::Timer timer_;
};
