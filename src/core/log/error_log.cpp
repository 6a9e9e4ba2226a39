/*
 * Passes each error line to an atomically held sink, loaded once into a local so that a swap
 * meanwhile cannot null it before the call.
 */
#include "core/log/error_log.h"

#include <QtGlobal>

#include <atomic>

namespace core {
namespace {

std::atomic<ErrorSink>& sink() {
  static std::atomic<ErrorSink> s{nullptr};
  return s;
}

}  // namespace

ErrorSink setErrorSink(ErrorSink s) { return sink().exchange(s); }

void logError(const QString& message) {
  if (const ErrorSink s = sink().load()) {
    s(message);
    return;
  }
  qWarning("%s", qUtf8Printable(message));
}

}  // namespace core
