#pragma once
// Runs the event loop until a condition holds or a limit passes on the clock in
// force, for tests that wait on real players, processes and resolvers.

#include <QEventLoop>
#include <chrono>

#include "core/time/clock.h"

namespace kqtest {

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  QEventLoop loop;
  bool expired = false;
  auto timer = core::time::singleShot(limit, nullptr, [&] {
    expired = true;
    loop.quit();
  });
  while (!done() && !expired) loop.processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

}  // namespace kqtest
