#pragma once
// The repeated-tap guard of close controls: a tap within the window of the last
// accepted one is ignored. Each control keeps its own guard.

#include <QtGlobal>
#include <optional>

#include "core/time/clock.h"

class TapGuard {
 public:
  explicit TapGuard(int windowMs) : windowMs_(windowMs) {}
  // True (and nothing recorded) for a repeated tap; false records the tap's time.
  bool isRedundantClick() {
    const qint64 now = core::time::monotonicMillis();
    if (last_ && now - *last_ < windowMs_) return true;
    last_ = now;
    return false;
  }

 private:
  int windowMs_;
  std::optional<qint64> last_;
};
