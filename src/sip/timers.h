#pragma once
// Timer helpers of the SIP core, all on the time seam so that tests drive them
// with the virtual clock.

#include "core/time/clock.h"

#include <functional>

namespace sip {

// The period of setInterval: the repeat of a provisional response.
inline constexpr core::time::Millis kIntervalPeriod{60000};

[[nodiscard]] inline core::time::Timer setTimeout(std::function<void()> fn, core::time::Millis delay) {
  return core::time::singleShot(delay, nullptr, std::move(fn));
}
[[nodiscard]] inline core::time::Timer setInterval(std::function<void()> fn) {
  return core::time::repeating(kIntervalPeriod, nullptr, std::move(fn));
}
inline void clearTimeout(core::time::Timer& timer) { timer.cancel(); }

}  // namespace sip
