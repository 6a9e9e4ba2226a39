/*
 * Turns logging levels into their names and back; parsing the name made from a level gives that
 * level again.
 */
#include "features/logging/domain/enums/logging_level_enum.h"

namespace logging {

QString loggingLevelName(LoggingLevelEnum level) {
  switch (level) {
    case LoggingLevelEnum::INFO: return QStringLiteral("INFO");
    case LoggingLevelEnum::WARN: return QStringLiteral("WARN");
    case LoggingLevelEnum::ERROR: return QStringLiteral("ERROR");
    // Leaves the switch for the final return, which also answers a value outside the enumerators.
    case LoggingLevelEnum::NONE: break;
  }
  return QStringLiteral("NONE");
}

LoggingLevelEnum parseLoggingLevel(const QString& name) {
  if (name == QLatin1String("INFO")) return LoggingLevelEnum::INFO;
  if (name == QLatin1String("WARN")) return LoggingLevelEnum::WARN;
  if (name == QLatin1String("ERROR")) return LoggingLevelEnum::ERROR;
  return LoggingLevelEnum::NONE;
}

}  // namespace logging
