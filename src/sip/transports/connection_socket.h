#pragma once
// What the WebSocket and TCP sockets share: one connection object per attempt,
// whose events reach the socket's callbacks only while it is the current one,
// and the closed and connected flags.

#include "sip/transports/sip_ua_socket_interface.h"

#include <QPointer>

namespace sip {

// Impl: a QObject with onOpen(), onMessage(text), onClose(code, reason),
// close() and isConnecting().
template <typename Impl>
class ConnectionSocket : public SIPUASocketInterface {
 public:
  ~ConnectionSocket() override { dropConnection(); }

  void disconnect() override {
    if (closed_) return;
    closed_ = true;
    connected_ = false;
    // The closing is reported here, once; the connection's own end later is not.
    dropConnection();
    if (ondisconnect) ondisconnect(this, false, 0, QStringLiteral("Client send disconnect"));
  }
  bool isConnecting() const override { return connection_ && connection_->isConnecting(); }
  bool isConnected() const { return connected_; }

 protected:
  // Makes the connection object of a new attempt; a previous attempt has
  // already reported its end and goes without a word.
  Impl* newConnection(std::function<void(const QByteArray&)> onMessage) {
    dropConnection();
    auto* connection = new Impl();
    connection_ = connection;
    connection->onOpen = [this] {
      closed_ = false;
      connected_ = true;
      if (onconnect) onconnect();
    };
    connection->onMessage = std::move(onMessage);
    connection->onClose = [this](int code, const QString& reason) {
      connected_ = false;
      if (ondisconnect) ondisconnect(this, false, code, reason);
    };
    return connection;
  }

  void dropConnection() {
    if (!connection_) return;
    auto* connection = connection_.data();
    connection_.clear();
    connection->onOpen = nullptr;
    connection->onMessage = nullptr;
    connection->onClose = nullptr;
    connection->close();
    // Never deleted inside one of its own signal handlers.
    connection->deleteLater();
  }

  QPointer<Impl> connection_;
  bool closed_ = false;
  bool connected_ = false;
};

}  // namespace sip
