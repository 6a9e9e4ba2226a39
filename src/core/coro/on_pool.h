#pragma once
// `co_await onPool<T>(pool, fn)`: runs fn on a thread of the pool and resumes the caller
// on its own thread (through its event loop) with fn's value, or with what fn threw. A
// pool of one thread runs the jobs in the order they were given, and their callers
// resume in that order too.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace core {

template <class T, class F>
QCoro::Task<T> onPool(QThreadPool* pool, F fn) {
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
  };
  auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
  QFuture<std::shared_ptr<Outcome>> future = promise->future();
  promise->start();
  pool->start([promise, fn = std::move(fn)]() mutable {
    auto out = std::make_shared<Outcome>();
    try {
      out->value.emplace(fn());
    } catch (...) {
      out->error = std::current_exception();
    }
    promise->addResult(std::move(out));
    promise->finish();
  });
  const std::shared_ptr<Outcome> done = co_await future;
  if (done->error) std::rethrow_exception(done->error);
  co_return std::move(*done->value);
}

}  // namespace core
