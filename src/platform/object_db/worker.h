#pragma once
// `co_await runOnWorker(fn)`: runs fn on a thread of its own and resumes the caller
// on the caller's thread (through its event loop), never on the worker.

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <coroutine>
#include <functional>
#include <memory>

namespace object_db {

namespace detail {
// Holds nothing that needs destroying: the job lives in the calling coroutine's
// frame, which stays until the worker has finished with it.
struct WorkerAwaiter {
  std::function<void()>* job;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) const {
    auto* home = new QObject();  // in the caller's thread
    QThread* thread = QThread::create([job = job, caller, home] {
      (*job)();
      QMetaObject::invokeMethod(
          home,
          [caller, home] {
            home->deleteLater();
            caller.resume();
          },
          Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

inline QCoro::Task<void> runOnWorker(std::function<void()> fn) {
  auto job = std::make_unique<std::function<void()>>(std::move(fn));
  co_await detail::WorkerAwaiter{job.get()};
}

}  // namespace object_db
