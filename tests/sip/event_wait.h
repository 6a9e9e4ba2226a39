#pragma once
// Waiting on the live event loop for network events in tests. The limit is only
// a safety net against a hung test, never a measure of speed.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace kqtest {

// Spins the event loop until pred() holds; false after the safety limit.
inline bool waitUntil(const std::function<bool()>& pred, int limitMs = 10000) {
  QDeadlineTimer deadline(limitMs);
  while (!pred()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::usleep(200);
  }
  return true;
}

// Lets queued network events through.
inline void pump(int rounds = 20) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
}

}  // namespace kqtest
