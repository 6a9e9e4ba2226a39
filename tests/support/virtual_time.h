#pragma once
// The virtual clock in force for as long as it lives, with the two moves screen tests make:
// run what is due now (timers and posted events) without moving time, and move time on.

#include "core/time/virtual_clock.h"

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>

namespace kqtest {

struct VirtualTime {
  core::time::VirtualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
  core::time::ScopedClock scoped{clock};

  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.flush();
      QCoreApplication::processEvents();
    }
  }
  void after(std::chrono::milliseconds d) {
    clock.advance(d);
    settle();
  }
};

}  // namespace kqtest
