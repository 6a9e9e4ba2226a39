#pragma once
// The stack log: leveled traces of the SIP core, handed to the registered sink
// (see log_hook.h). Secrets must never be written here.

#include "sip/log_hook.h"

#include <QString>

#include <optional>

namespace sip {

class Log {
 public:
  static Log& logger();

  void d(const QString& message) { log(LogLevel::Debug, message); }
  void i(const QString& message) { log(LogLevel::Info, message); }
  void w(const QString& message) { log(LogLevel::Warning, message); }
  void e(const QString& message) { log(LogLevel::Error, message); }
  void log(LogLevel level, const QString& message, const std::optional<QString>& error = std::nullopt);
};

inline Log& logger() { return Log::logger(); }

}  // namespace sip
