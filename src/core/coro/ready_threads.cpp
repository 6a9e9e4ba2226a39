#include "core/coro/ready_threads.h"

#include <QSemaphore>
#include <algorithm>
#include <memory>

namespace core {

void keepThreadsReady(QThreadPool& pool, int count) {
  pool.setExpiryTimeout(-1);
  const int n = std::min(count, pool.maxThreadCount());
  if (n <= 0) return;
  // Each job holds its thread until all are started, so the pool cannot hand a later
  // job to a thread already made: every start makes a new one, up to `n` in all.
  auto gate = std::make_shared<QSemaphore>(0);
  for (int i = 0; i < n; ++i) pool.start([gate] { gate->acquire(); });
  gate->release(n);
}

}  // namespace core
