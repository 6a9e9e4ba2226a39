#include "core/coro/ready_threads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// Not waitForDone: it would retire the pool's threads.
void waitIdle(QThreadPool& pool) {
  while (pool.activeThreadCount() > 0) QThread::msleep(1);
}

int threadsOfProcess() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// Runs `n` jobs that all hold their threads at once and says how many threads the
// process gained while they ran.
int threadsMadeFor(QThreadPool& pool, int n) {
  const int before = threadsOfProcess();
  QSemaphore running(0), release(0);
  for (int i = 0; i < n; ++i)
    pool.start([&] {
      running.release();
      release.acquire();
    });
  running.acquire(n);
  const int made = threadsOfProcess() - before;
  release.release(n);
  waitIdle(pool);
  return made;
}

TEST(ReadyThreads, LaterJobsRunOnThreadsMadeBeforehand) {
  struct Case {
    int kept, maxThreads, jobs, expectMade;
  };
  const Case cases[] = {
      {4, 8, 4, 0},  // as many jobs as ready threads: none made later
      {4, 8, 6, 2},  // two more than ready: those two are made
      {4, 2, 2, 0},  // the pool's limit caps what is kept
      {1, 1, 1, 0},  // a one-thread pool
  };
  for (const Case& c : cases) {
    QThreadPool pool;
    pool.setMaxThreadCount(c.maxThreads);
    core::keepThreadsReady(pool, c.kept);
    waitIdle(pool);
    EXPECT_EQ(threadsMadeFor(pool, c.jobs), c.expectMade) << "kept " << c.kept << ", limit " << c.maxThreads << ", jobs " << c.jobs;
  }
}

TEST(ReadyThreads, KeptThreadsAreNotRetiredWhenIdle) {
  QThreadPool pool;
  pool.setMaxThreadCount(3);
  pool.setExpiryTimeout(1);  // a pool that would retire them at once
  core::keepThreadsReady(pool, 3);
  waitIdle(pool);
  QThread::msleep(50);
  EXPECT_EQ(threadsMadeFor(pool, 3), 0);
}

}  // namespace
