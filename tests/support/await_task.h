#pragma once
// Runs a task to its end on the Qt loop and gives its value, or passes its exception
// on to the test (QCoro::waitFor never returns when the awaited task throws).

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kqtest {

template <typename T>
T awaitTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor([&]() -> QCoro::Task<> {
      try {
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
    }());
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> out;
    QCoro::waitFor([&]() -> QCoro::Task<> {
      try {
        out = co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
    }());
    if (error) std::rethrow_exception(error);
    return std::move(*out);
  }
}

}  // namespace kqtest
