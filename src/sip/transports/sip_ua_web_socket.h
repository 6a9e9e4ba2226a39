#pragma once
// The SIP socket over a secure WebSocket (subprotocol "sip", one message per text
// frame, a keep-alive every 20 s). Every message sent or received is written to
// the SIP log.

#include "sip/transports/connection_socket.h"
#include "sip/transports/sip_ua_web_socket_impl.h"
#include "sip/transports/web_socket_settings.h"

#include <QUrl>

namespace sip {

class SIPUAWebSocket final : public ConnectionSocket<SIPUAWebSocketImpl> {
 public:
  // Throws TypeError "Invalid argument: <url>" for a URL that is not ws or wss,
  // and for ws when the settings do not allow insecure transports.
  explicit SIPUAWebSocket(const QString& url, WebSocketSettings webSocketSettings = {});
  SIPUAWebSocket(const SIPUAWebSocket&) = delete;
  SIPUAWebSocket& operator=(const SIPUAWebSocket&) = delete;

  void connect() override;
  bool send(const QString& message) override;
  QString url() const override { return url_; }
  QString via_transport() const override { return viaTransport_; }

  // Restarts the running keep-alive timer of the current connection.
  void setPingInterval();
  const WebSocketSettings& webSocketSettings() const { return settings_; }

  // The current connection, for tests that look at its keep-alive and
  // negotiated subprotocol; null before the first connect.
  SIPUAWebSocketImpl* connection() const { return connection_.data(); }

 private:
  void onMessage(const QByteArray& message);

  QString url_;
  QUrl parsedUrl_;
  QString viaTransport_;
  WebSocketSettings settings_;
};

}  // namespace sip
