#pragma once
// Where the transport layer writes: every SIP message it carries goes to the SIP
// log, its trace and error lines to the APP log. The application points these
// sinks at its log files at start-up; until then nothing is written. Tests
// install their own sinks with ScopedTransportLogSinks.

#include <QString>

#include <functional>

namespace sip {

struct TransportLogSinks {
  // One whole SIP log entry (arrow, message without its last CRLF, separator);
  // the receiver splits it into lines.
  std::function<void(const QString&)> sipMessage;
  std::function<void(const QString&)> appTrace;
  std::function<void(const QString&)> appError;
};

void setTransportLogSinks(TransportLogSinks sinks);

class ScopedTransportLogSinks {
 public:
  explicit ScopedTransportLogSinks(TransportLogSinks sinks);
  ~ScopedTransportLogSinks();
  ScopedTransportLogSinks(const ScopedTransportLogSinks&) = delete;
  ScopedTransportLogSinks& operator=(const ScopedTransportLogSinks&) = delete;

 private:
  TransportLogSinks previous_;
};

namespace transport_log {

void trace(const QString& line);
void error(const QString& line);

// Writes a message sent ("→") or received ("←") to the SIP log, with the
// credentials of its authorisation headers masked.
void sipMessage(const QString& arrow, const QString& message);

// The message with the digest response, nonce, cnonce, nextnonce and rspauth
// values of its Authorization, Proxy-Authorization and (Proxy-)Authentication-Info
// headers, and the value of every "a=ice-pwd:" line of a body, replaced by "***";
// everything else unchanged.
QString maskCredentials(const QString& message);

}  // namespace transport_log
}  // namespace sip
