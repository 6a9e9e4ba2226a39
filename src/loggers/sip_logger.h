#pragma once
// The SIP logger: every SIP message the transport sends or receives, one log line per
// CR LF-separated piece, in the SIP log file and on the console (" SIP_LOG ").

#include <QString>

namespace sip_logger {

class Log {
 public:
  static Log& instance();

  // Splits text at every CR LF (empty pieces included) and logs each piece, in order,
  // as a blank followed by the piece.
  void dHeader(const QString& text);
  void log(const QString& message);

  static void printWrapped(const QString& text);
  // The text without its last CR LF; a text without CR LF is returned unchanged.
  static QString removeLastCrLf(const QString& text);

 private:
  Log() = default;
};

}  // namespace sip_logger
