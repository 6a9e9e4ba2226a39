/*
 * Formats SIP text for two outputs, the console and the "SIP" printer of the calling thread.
 * dHeader cuts a message into pieces and passes each to log, which stamps both copies with the
 * same time.
 */
#include "loggers/sip_logger.h"

#include "loggers/log_output.h"
#include "loggers/terminal.h"
#include "loggers/my_log_printer.h"

namespace sip_logger {

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::dHeader(const QString& text) {
  // Checked on the whole text, so one mention of this name drops every piece of the message.
  if (text.contains(QLatin1String("sip_logger.cpp"))) return;
  const QStringList pieces = text.split(QStringLiteral("\r\n"));
  for (const QString& piece : pieces) log(QLatin1Char(' ') + piece);
}

// A std::exception from either output ends here as a console error line and does not reach the
// caller.
void Log::log(const QString& message) {
  try {
    const QString ts = loggers::timestamp(core::DateTime::now());
    printWrapped(QStringLiteral(" SIP_LOG ") + ts + QLatin1Char(' ') + message);
    loggers::MyLogPrinter::instance(QStringLiteral("SIP")).write(QLatin1Char(' ') + ts + QStringLiteral(", ") + message);
  } catch (const std::exception& e) {
    loggers::printLine(QStringLiteral("SIP_LOG error ") + QString::fromUtf8(e.what()), loggers::LineKind::error);
  }
}

void Log::printWrapped(const QString& text) { loggers::printWrapped(text); }

QString Log::removeLastCrLf(const QString& text) {
  // The last CR LF need not be at the end: "a\r\nb" becomes "ab".
  const qsizetype at = text.lastIndexOf(QLatin1String("\r\n"));
  if (at < 0) return text;
  QString out = text;
  out.remove(at, 2);
  return out;
}

}  // namespace sip_logger
