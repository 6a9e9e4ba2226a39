#pragma once
// One worker thread that runs file work (appends, folder scans, deletions) in the
// order it was posted, so the thread that logs never waits for the disk. Jobs hand
// their results back to the event loop themselves, by queued invocation.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace loggers {

class BackgroundWriter {
 public:
  BackgroundWriter();
  // Runs what is still queued, then ends the thread.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  void post(std::function<void()> job);
  // Blocks until every job posted so far has finished.
  void waitIdle();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace loggers
