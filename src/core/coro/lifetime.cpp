#include "core/coro/lifetime.h"

#include <cstdio>

namespace core {
namespace {

QCoro::Task<> runDetached(QCoro::Task<> task, const char* what) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unhandled error in %s: %s\n", what ? what : "task", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled error in %s\n", what ? what : "task");
  }
}

}  // namespace

void spawn(QCoro::Task<> task, const char* what) {
  // Dropping the returned task detaches it: the frame frees itself when done.
  (void)runDetached(std::move(task), what);
}

}  // namespace core
