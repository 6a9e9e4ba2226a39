#pragma once
// `co_await runOnWorker(fn)`: runs fn on a worker thread and resumes the caller
// on the caller's thread (through its event loop), never on the worker.

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <coroutine>
#include <functional>
#include <memory>

namespace object_db {

namespace detail {
// Its own pool, wide enough that no job waits behind another (each used to get a
// thread of its own), so the threads can be made ahead of time and reused.
QThreadPool& workerPool();

// Holds nothing that needs destroying: the job lives in the calling coroutine's
// frame, which stays until the worker has finished with it.
struct WorkerAwaiter {
  std::function<void()>* job;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) const {
    auto* home = new QObject();  // in the caller's thread
    workerPool().start([job = job, caller, home] {
      (*job)();
      QMetaObject::invokeMethod(
          home,
          [caller, home] {
            home->deleteLater();
            caller.resume();
          },
          Qt::QueuedConnection);
    });
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

inline QCoro::Task<void> runOnWorker(std::function<void()> fn) {
  auto job = std::make_unique<std::function<void()>>(std::move(fn));
  co_await detail::WorkerAwaiter{job.get()};
}

}  // namespace object_db
