/*
 * Carries SIP messages over a raw TCP stream. The outer socket checks its arguments and gives each
 * attempt a connection object of its own, which collects received bytes in a framer and passes
 * whole messages up to ondata. An attempt moves from opening_ to open_ and then to ended_;
 * finish() makes the last step, and once it is made, late socket events and timers have no further
 * effect.
 */
#include "sip/transports/sip_ua_tcp_socket.h"

#include "sip/exceptions.h"
#include "sip/transports/sip_message_log.h"

namespace sip {

SIPUATcpSocketImpl::SIPUATcpSocketImpl(QObject* parent) : QObject(parent) {
  QObject::connect(&socket_, &QTcpSocket::connected, this, [this] {
    if (ended_) {
      socket_.abort();
      return;
    }
    opening_ = false;
    open_ = true;
    connectTimer_.cancel();
    if (onOpen) onOpen();
  });
  QObject::connect(&socket_, &QTcpSocket::readyRead, this, &SIPUATcpSocketImpl::onReadyRead);
  QObject::connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // reported by disconnected()
    finish(500, socket_.errorString());
  });
  QObject::connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    // Bytes that came just before the close may still be unread. They are drained first, because
    // finish() sets ended_ and onReadyRead() then returns at once.
    onReadyRead();
    finish(500, QStringLiteral("Connection closed by the server"));
  });
}

SIPUATcpSocketImpl::~SIPUATcpSocketImpl() {
  ended_ = true;
  // The signals are cut before the abort, since abort() can emit disconnected() at once and would
  // run the handlers on an object being destroyed.
  socket_.disconnect(this);
  socket_.abort();
}

void SIPUATcpSocketImpl::connect(const QString& host, quint16 port) {
  opening_ = true;
  connectTimer_ = core::time::singleShot(kConnectTimeout, this, [this] {
    if (!opening_) return;
    // Reported before the abort, so that onClose gets the timeout as its reason and not the
    // disconnection that abort() may cause.
    finish(500, QStringLiteral("Connection timed out after 0:00:35.000000"));
    socket_.abort();
  });
  socket_.connectToHost(host, port);
}

bool SIPUATcpSocketImpl::send(const QString& message) {
  if (!open_ || ended_) return false;
  const QByteArray bytes = message.toUtf8();
  // Compared with the UTF-8 size, not the QString length: "é" is one character but two bytes.
  return socket_.write(bytes) == bytes.size();
}

void SIPUATcpSocketImpl::close() {
  connectTimer_.cancel();
  socket_.abort();
}

void SIPUATcpSocketImpl::onReadyRead() {
  if (ended_) return;
  framer_.append(socket_.readAll());
  while (auto message = framer_.next()) {
    if (onMessage) onMessage(*message);
    // The handler may have ended this connection, so the messages still in the framer are no
    // longer delivered.
    if (ended_) return;
  }
  if (framer_.broken()) {
    if (framer_.tooLarge())
      finish(kMessageTooLargeCode, QStringLiteral("Incoming message larger than %1 bytes").arg(maxMessageBytes_));
    else
      finish(500, QStringLiteral("Malformed message framing"));
    socket_.abort();
    return;
  }
  // The clock runs from when a message began, not from its last byte: a peer
  // trickling bytes does not hold the connection for ever.
  if (framer_.buffered() == 0) {
    incompleteTimer_.cancel();
  } else if (!incompleteTimer_.isActive()) {
    incompleteTimer_ = core::time::singleShot(incompleteMessageTimeout, this, [this] {
      if (ended_ || framer_.buffered() == 0) return;
      finish(500, QStringLiteral("Incomplete message timed out"));
      socket_.abort();
    });
  }
}

void SIPUATcpSocketImpl::finish(int code, const QString& reason) {
  if (ended_) return;
  // Set before onClose runs, so a callback that leads back here cannot report a second time.
  ended_ = true;
  opening_ = false;
  open_ = false;
  connectTimer_.cancel();
  incompleteTimer_.cancel();
  if (onClose) onClose(code, reason);
}

SIPUATcpSocket::SIPUATcpSocket(const QString& host, const QString& port, bool allowInsecure,
                               qsizetype maxIncomingMessageBytes)
    : host_(host), port_(port), maxIncomingMessageBytes_(maxIncomingMessageBytes) {
  if (!allowInsecure)
    throw TypeError(QStringLiteral("Invalid argument: ") + url() + QStringLiteral(" (insecure transport not allowed)"));
}

void SIPUATcpSocket::connect() {
  if (host_.isEmpty()) throw TypeError(QStringLiteral("Invalid argument: _host"));
  bool ok = false;
  const uint port = port_.toUInt(&ok);
  // The range is checked on the wide value: 65536 is refused here, where the cast below would turn
  // it into 0.
  if (port_.isEmpty() || !ok || port > 65535) throw TypeError(QStringLiteral("Invalid argument: _port"));
  if (connected_ || isConnecting()) return;
  auto* connection = newConnection([this](const QByteArray& message) {
    if (ondata) ondata(message);
  });
  connection->incompleteMessageTimeout = incompleteTimeout_;
  // Must precede connect(), because it replaces the framer and with it anything already buffered.
  connection->setMaxMessageBytes(maxIncomingMessageBytes_);
  connection->connect(host_, static_cast<quint16>(port));
}

bool SIPUATcpSocket::send(const QString& message) {
  if (closed_ || !connection_) return false;
  return connection_->send(message);
}

}  // namespace sip
