#pragma once
// Runs the event loop until a condition holds or a limit passes on the clock in
// force, for tests that wait on real players, processes and resolvers.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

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

namespace detail {
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr* error, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
}  // namespace detail

// Runs a task to its end and gives its value or rethrows its exception (unlike
// QCoro::waitFor, which never returns when the task throws).
template <typename T>
T run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto settled = detail::settle(std::move(task), &value, &error, &done);
  if (!waitUntil([&] { return done; }, limit)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void run(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::exception_ptr error;
  bool done = false;
  auto settled = detail::settle(std::move(task), &error, &done);
  if (!waitUntil([&] { return done; }, limit)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
}

}  // namespace kqtest
