/*
 * Keeps one process-wide sink in an atomic pointer and passes log messages to it.
 */
#include "sip/logger.h"

#include <atomic>

namespace sip {

namespace {
std::atomic<LogSink> gSink{nullptr};
}  // namespace

void setLogSink(LogSink sink) { gSink.store(sink); }
LogSink logSink() { return gSink.load(); }

Log& Log::logger() {
  static Log instance;
  return instance;
}

void Log::log(LogLevel level, const QString& message, const std::optional<QString>& error) {
  // Loaded once, so a concurrent reset cannot null the pointer between check and call.
  const LogSink sink = gSink.load();
  if (!sink) return;
  sink(level, error ? message + QStringLiteral(": ") + *error : message);
}

}  // namespace sip
