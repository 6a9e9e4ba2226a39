/*
 * Implements two loopback servers that tests run on their own event loop, so nothing happens in
 * them until that loop turns. One is a full WebSocket server that sorts incoming text into
 * keep-alives and messages; the other works on raw TCP and writes the handshake reply and text
 * frames by hand. The raw server keeps each connection's progress in two dynamic properties of its
 * socket: the request bytes gathered so far and whether they were answered.
 */
#include "test_servers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QWebSocketHandshakeOptions>

namespace kqtest {

EchoSipServer::EchoSipServer() : server_(QStringLiteral("sip-test"), QWebSocketServer::NonSecureMode) {
  server_.setSupportedSubprotocols({QStringLiteral("sip")});
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QWebSocketServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so the queue is drained.
    while (auto* ws = server_.nextPendingConnection()) {
      ++connections;
      requestedSubprotocols = ws->handshakeOptions().subprotocols();
      clients.append(ws);
      QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& text) {
        if (text == QLatin1String("\r\n")) {
          ++keepAlives;
          if (answerKeepAlive) ws->sendTextMessage(QStringLiteral("\r\n"));
          return;
        }
        received.append(text);
      });
      QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        clients.removeAll(ws);
        // Deferred, because the socket is still emitting the signal that runs this lambda.
        ws->deleteLater();
      });
    }
  });
}

EchoSipServer::~EchoSipServer() {
  for (auto* ws : clients) ws->abort();
  server_.close();
}

void EchoSipServer::sendToAll(const QString& text) {
  for (auto* ws : clients) ws->sendTextMessage(text);
}

void EchoSipServer::dropAll(QWebSocketProtocol::CloseCode code) {
  // Iterates over a copy: a disconnect removes the socket from clients, which would upset a loop
  // over the list itself.
  for (auto* ws : QList<QWebSocket*>(clients)) ws->close(code, QStringLiteral("server going away"));
}

SilentWebSocketServer::SilentWebSocketServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (auto* s = server_.nextPendingConnection()) {
      ++connections;
      sockets_.append(s);
      s->setParent(this);
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
        if (s->property("answered").toBool()) {
          receivedBytes += s->readAll();
          return;
        }
        // A request may arrive in pieces, so they are joined until the blank line that ends the
        // headers.
        s->setProperty("request", s->property("request").toByteArray() + s->readAll());
        if (complete_) answer(s);
      });
    }
  });
}

int SilentWebSocketServer::pendingHandshakes() const {
  int n = 0;
  for (auto* s : sockets_)
    if (!s->property("answered").toBool() && s->property("request").toByteArray().contains("\r\n\r\n")) ++n;
  return n;
}

void SilentWebSocketServer::sendTextFrame(const QByteArray& text) {
  // Lengths below 126 fit the single length byte written next; longer ones need another frame
  // layout.
  Q_ASSERT(text.size() < 126);
  QByteArray frame;
  frame.append(char(0x81)).append(char(text.size())).append(text);
  for (auto* s : sockets_)
    if (s->property("answered").toBool()) s->write(frame);
}

void SilentWebSocketServer::completeHandshakes() {
  complete_ = true;
  for (auto* s : sockets_) answer(s);
}

// Reached from both readyRead and completeHandshakes(), so it returns quietly if the socket was
// answered already, is gone or has not sent its full headers.
void SilentWebSocketServer::answer(QTcpSocket* s) {
  if (s->property("answered").toBool() || s->state() != QAbstractSocket::ConnectedState) return;
  const QByteArray request = s->property("request").toByteArray();
  if (!request.contains("\r\n\r\n")) return;
  QByteArray key;
  for (const QByteArray& line : request.split('\n')) {
    if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(line.indexOf(':') + 1).trimmed();
  }
  const QByteArray accept =
      QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
  s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Protocol: sip\r\nSec-WebSocket-Accept: " +
           accept + "\r\n\r\n");
  s->setProperty("answered", true);
  s->setProperty("request", QByteArray());
}

quint16 closedPort() {
  // Listening on port 0 makes the system choose a free port; closing the probe leaves that number
  // without a listener.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace kqtest
