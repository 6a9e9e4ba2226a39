/*
 * Runs posted jobs one at a time on a single thread. The queue and both flags are shared under
 * mutex_. wake_ tells the worker of a new job or the end, idle_ tells waitIdle() that the queue
 * has run dry.
 */
#include "loggers/background_writer.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace loggers {

BackgroundWriter::BackgroundWriter() : thread_([this] { run(); }) {
#ifdef __linux__
  pthread_setname_np(thread_.native_handle(), "kq-log-writer");
#endif
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BackgroundWriter::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void BackgroundWriter::waitIdle() {
  std::unique_lock lock(mutex_);
  // busy_ covers a job already taken off the queue but still running.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; nothing may end the writer thread.
    }
    // Destroys the captures outside the lock and before busy_ clears, so waitIdle() outlasts them
    // too.
    job = nullptr;
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace loggers
