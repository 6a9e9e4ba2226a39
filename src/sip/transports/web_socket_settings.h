#pragma once
// How the call manager configures a SIP WebSocket.

#include <QSslConfiguration>
#include <QString>

#include <map>
#include <optional>

namespace sip {

// The largest SIP message a socket takes from the server; a larger one closes
// the connection as a transport error, so a faulty or hostile server cannot make
// the client hold or parse an unbounded text.
inline constexpr qsizetype kDefaultMaxIncomingMessageBytes = 256 * 1024;
// Close code reported for such a message (the WebSocket "message too big").
inline constexpr int kMessageTooLargeCode = 1009;

struct WebSocketSettings {
  // Sent with the opening handshake.
  std::map<QString, QString> extraHeaders;
  // The scheme used for the Via transport instead of the URL's.
  std::optional<QString> transportSchema;
  // The keep-alive period is 20 s whatever this holds.
  int pingInterval = 20000;
  // Plain ws:// carries credentials and calls in clear: refused unless allowed.
  bool allowInsecureTransports = false;
  // TLS settings of the connection (trusted CAs, ...); the system defaults
  // otherwise. Certificate errors always fail the connection.
  std::optional<QSslConfiguration> sslConfiguration;
  // Incoming messages above this many bytes close the connection.
  qsizetype maxIncomingMessageBytes = kDefaultMaxIncomingMessageBytes;
};

}  // namespace sip
