#pragma once
// In-process servers for the socket and transport tests, on 127.0.0.1:
// - EchoSipServer: a QWebSocketServer speaking the "sip" subprotocol that records
//   what it receives and can answer, send or drop the link;
// - SilentWebSocketServer: a raw TCP server that completes the WebSocket opening
//   handshake only when told to, and never answers anything afterwards (no pong,
//   no keep-alive answer) — the faults a real server does not show on demand.

#include "../event_wait.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

namespace kqtest {

class EchoSipServer : public QObject {
 public:
  EchoSipServer();
  ~EchoSipServer() override;
  quint16 port() const { return server_.serverPort(); }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()); }

  // Answer every "\r\n" keep-alive with "\r\n".
  bool answerKeepAlive = true;

  QStringList received;              // SIP messages, keep-alives left out
  int keepAlives = 0;                // "\r\n" frames received
  QStringList requestedSubprotocols;  // of the last opening handshake
  int connections = 0;
  QList<QWebSocket*> clients;

  void sendToAll(const QString& text);
  // Closes every client connection (a drop by the server).
  void dropAll(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeGoingAway);
  void close() { server_.close(); }

 private:
  QWebSocketServer server_;
};

class SilentWebSocketServer : public QObject {
 public:
  SilentWebSocketServer();
  quint16 port() const { return server_.serverPort(); }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(port()); }
  // Answer opening handshakes (now and from now on) with 101.
  void completeHandshakes();
  int pendingHandshakes() const;
  // One text frame to every opened connection (what a server's late answer looks like).
  void sendTextFrame(const QByteArray& text);
  int connections = 0;
  QByteArray receivedBytes;

 private:
  void answer(QTcpSocket* s);
  QTcpServer server_;
  bool complete_ = false;
  QList<QTcpSocket*> sockets_;
};

// A port on 127.0.0.1 with nothing listening.
quint16 closedPort();

}  // namespace kqtest
