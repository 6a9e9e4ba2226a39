#pragma once
// How the call manager configures a SIP WebSocket.

#include <QSslConfiguration>
#include <QString>

#include <map>
#include <optional>

namespace sip {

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
};

}  // namespace sip
