#include "loggers/app_logger.h"

#include "core/log/error_log.h"

#include "loggers/log_output.h"
#include "loggers/terminal.h"
#include "loggers/my_log_printer.h"

namespace app_logger {
namespace {

// A message naming a logger's own source file is dropped, so a fault reported from
// inside the logging path cannot feed itself.
bool namesLoggerSource(const QString& message) { return message.contains(QLatin1String("logger.cpp")); }

// core's error lines (state holders, detached tasks) come here wherever this logger is
// linked in, so they land in the APP log as they did when core named the logger.
[[maybe_unused]] const bool kCoreSinkInstalled = (core::setErrorSink(&Log::e), true);

}  // namespace

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::d(const QString& message) {
  if (namesLoggerSource(message)) return;
  instance().log(Level::trace, message);
}

void Log::e(const QString& message) {
  if (namesLoggerSource(message)) return;
  QString text = message;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  instance().log(Level::error, text);
}

void Log::log(Level level, const QString& message) {
  try {
    const QString ts = loggers::timestamp(core::DateTime::now());
    loggers::printWrapped(QStringLiteral(" APP_LOG ") + ts + QLatin1Char(' ') + message,
                          level == Level::error ? loggers::LineKind::error : loggers::LineKind::trace);
    loggers::MyLogPrinter::instance(QStringLiteral("APP"), QStringLiteral("APP_LOG"))
        .write(QLatin1Char(' ') + ts + QStringLiteral(", ") + message);
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("APP_LOG error ") + QString::fromUtf8(e.what()), loggers::LineKind::error);
  }
}

void Log::printWrapped(const QString& text) { loggers::printWrapped(text); }

}  // namespace app_logger
