#include "core/coro/lifetime.h"

#include "core/log/error_log.h"

namespace core {
namespace {

QCoro::Task<> runDetached(QCoro::Task<> task, const char* what) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone&) {
  } catch (const std::exception& e) {
    logError(QStringLiteral("spawn: unhandled error in %1: %2")
                 .arg(QString::fromUtf8(what ? what : "task"), QString::fromUtf8(e.what())));
  } catch (...) {
    logError(QStringLiteral("spawn: unhandled error in %1").arg(QString::fromUtf8(what ? what : "task")));
  }
}

}  // namespace

void spawn(QCoro::Task<> task, const char* what) {
  // Dropping the returned task detaches it: the frame frees itself when done.
  (void)runDetached(std::move(task), what);
}

}  // namespace core
