#pragma once
// Guards against a suspended coroutine resuming into a destroyed (or closed) owner.
//
// An owner keeps a `core::Lifetime` member (declare it last, so it ends first). A
// coroutine method takes a guard at its start and checks it after every co_await:
//
//     QCoro::Task<> Foo::refresh() {
//       auto alive = lifetime_.guard();
//       auto data = co_await service_.fetch();
//       if (!alive) co_return;          // owner destroyed or closed meanwhile
//       apply(data);
//     }
//
// Or let the guard end the coroutine for you: `co_await alive(task)` returns the
// task's value, or throws core::OwnerGone when the owner has gone meanwhile; the
// exception unwinds to the outermost coroutine, where core::spawn swallows it.

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>

namespace core {

struct OwnerGone final : std::exception {
  const char* what() const noexcept override { return "owner gone"; }
};

class LifetimeGuard {
 public:
  LifetimeGuard() = default;
  explicit LifetimeGuard(std::shared_ptr<const bool> flag) : flag_(std::move(flag)) {}
  bool alive() const { return flag_ && *flag_; }
  explicit operator bool() const { return alive(); }
  void check() const {
    if (!alive()) throw OwnerGone();
  }

  template <typename T>
  QCoro::Task<T> operator()(QCoro::Task<T> task) const {
    auto flag = flag_;
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!(flag && *flag)) throw OwnerGone();
    } else {
      T value = co_await std::move(task);
      if (!(flag && *flag)) throw OwnerGone();
      co_return value;
    }
  }

 private:
  std::shared_ptr<const bool> flag_;
};

class Lifetime {
 public:
  Lifetime() : flag_(std::make_shared<bool>(true)) {}
  ~Lifetime() { end(); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  LifetimeGuard guard() const { return LifetimeGuard(flag_); }
  // Ends the lifetime early (a closed state holder); guards report gone from now on.
  void end() { *flag_ = false; }
  bool ended() const { return !*flag_; }

 private:
  std::shared_ptr<bool> flag_;
};

// Starts a task that nobody awaits. Exceptions end it quietly when they are
// OwnerGone, and are handed to onError otherwise; none reaches the event loop.
void spawn(QCoro::Task<> task, const char* what = nullptr);

}  // namespace core
