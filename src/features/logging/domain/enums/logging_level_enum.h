#pragma once
// How much the GraphQL request logging writes. INFO and WARN must keep positions 0 and 1:
// the request logging tests the position.

#include <QString>

namespace logging {

enum class LoggingLevelEnum { INFO = 0, WARN = 1, ERROR = 2, NONE = 3 };

// The bare value name: "INFO", "WARN", "ERROR", "NONE".
QString loggingLevelName(LoggingLevelEnum level);
// "INFO", "WARN" and "ERROR" exactly; every other text (including "NONE" and "warn") is NONE.
LoggingLevelEnum parseLoggingLevel(const QString& name);

}  // namespace logging
