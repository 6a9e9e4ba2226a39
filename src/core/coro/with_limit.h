#pragma once
// Races a task against a limit on the time seam. The task runs on after the limit
// (its late result is dropped); the caller resumes at whichever comes first.

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/time/clock.h"

namespace core {

template <typename T>
struct Limited {
  std::optional<T> value;  // set when the task finished in time
  bool timedOut = false;
  QString error;  // what the task threw, in time
};

template <typename T>
QCoro::Task<Limited<T>> withLimit(std::function<QCoro::Task<T>()> make, time::Millis limit) {
  struct Shared {
    Limited<T> out;
    bool done = false;
    std::coroutine_handle<> waiter;
  };
  auto s = std::make_shared<Shared>();
  auto finish = [](const std::shared_ptr<Shared>& st) {
    st->done = true;
    if (auto h = std::exchange(st->waiter, {})) h.resume();
  };
  auto runner = [](std::shared_ptr<Shared> s, std::function<QCoro::Task<T>()> make,
                   void (*finish)(const std::shared_ptr<Shared>&)) -> QCoro::Task<> {
    try {
      auto t = make();
      T v = co_await std::move(t);
      if (!s->done) s->out.value = std::move(v);
    } catch (const std::exception& e) {
      if (!s->done) s->out.error = QString::fromUtf8(e.what());
    } catch (...) {
      if (!s->done) s->out.error = QStringLiteral("unknown error");
    }
    if (!s->done) finish(s);
  };
  (void)runner(s, std::move(make), +finish);
  if (!s->done) {
    struct Awaiter {
      std::shared_ptr<Shared> s;
      time::Millis limit;
      void (*finish)(const std::shared_ptr<Shared>&);
      time::Timer timer;
      bool await_ready() const { return s->done; }
      void await_suspend(std::coroutine_handle<> h) {
        s->waiter = h;
        timer = time::singleShot(limit, nullptr, [st = s, f = finish] {
          if (st->done) return;
          st->out.timedOut = true;
          f(st);
        });
      }
      void await_resume() {}
    };
    Awaiter wait{s, limit, +finish, {}};
    co_await std::move(wait);
  }
  co_return std::move(s->out);
}

}  // namespace core
