#include "sip/transports/sip_ua_web_socket_impl.h"

#include "sip/logger.h"

#include <QNetworkRequest>

#include <algorithm>
#include <QWebSocketHandshakeOptions>

namespace sip {

SIPUAWebSocketImpl::SIPUAWebSocketImpl(QObject* parent) : QObject(parent) {
  QObject::connect(&webSocket_, &QWebSocket::connected, this, &SIPUAWebSocketImpl::onConnected);
  QObject::connect(&webSocket_, &QWebSocket::disconnected, this, [this] {
    if (open_ && webSocket_.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
      // The library's own limit (the same bound) ended it.
      finish(kMessageTooLargeCode, tooLargeReason());
      return;
    }
    const int code = open_ ? static_cast<int>(webSocket_.closeCode()) : 500;
    QString reason = open_ ? webSocket_.closeReason() : QString();
    if (reason.isEmpty()) reason = lastError_.isEmpty() ? webSocket_.errorString() : lastError_;
    finish(code, reason);
  });
  QObject::connect(&webSocket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
    lastError_ = webSocket_.errorString();
    // A failure before the connection exists may not be followed by disconnected().
    if (!open_ && webSocket_.state() == QAbstractSocket::UnconnectedState) finish(500, lastError_);
  });
  QObject::connect(&webSocket_, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    // Never ignored: the handshake fails and the attempt reports its closing.
    QStringList texts;
    for (const auto& e : errors) texts << e.errorString();
    lastError_ = texts.join(QStringLiteral("; "));
  });
  QObject::connect(&webSocket_, &QWebSocket::textMessageReceived, this,
                   [this](const QString& text) { onFrame(text.toUtf8()); });
  QObject::connect(&webSocket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
    if (data.isEmpty()) {
      onKeepAliveAnswer();
      return;
    }
    // A binary frame's body stays bytes: nothing here decodes it.
    onFrame(data);
  });
  QObject::connect(&webSocket_, &QWebSocket::pong, this, [this](quint64, const QByteArray&) { onKeepAliveAnswer(); });
}

SIPUAWebSocketImpl::~SIPUAWebSocketImpl() {
  ended_ = true;
  webSocket_.disconnect(this);
  webSocket_.abort();
}

void SIPUAWebSocketImpl::connectWithTimeout(const QStringList& protocols) {
  opening_ = true;
  QNetworkRequest request(url_);
  for (const auto& [name, value] : settings_.extraHeaders) request.setRawHeader(name.toUtf8(), value.toUtf8());
  QWebSocketHandshakeOptions options;
  options.setSubprotocols(protocols);
  if (settings_.sslConfiguration) webSocket_.setSslConfiguration(*settings_.sslConfiguration);
  // Bounded while it arrives, not only once whole.
  webSocket_.setMaxAllowedIncomingMessageSize(quint64(std::max<qsizetype>(settings_.maxIncomingMessageBytes, 1)));
  webSocket_.setMaxAllowedIncomingFrameSize(quint64(std::max<qsizetype>(settings_.maxIncomingMessageBytes, 1)));
  connectTimer_ = core::time::singleShot(kConnectTimeout, this, [this] {
    if (!opening_) return;
    // The attempt is over: an open that arrives later is closed, not taken.
    finish(500, QStringLiteral("Connection timed out after 0:00:35.000000"));
    webSocket_.abort();
  });
  webSocket_.open(request, options);
}

void SIPUAWebSocketImpl::onConnected() {
  if (ended_) {
    webSocket_.abort();
    return;
  }
  opening_ = false;
  open_ = true;
  connectTimer_.cancel();
  if (onOpen) onOpen();
  if (!ended_) startPingTimer();
}

bool SIPUAWebSocketImpl::send(const QString& message) {
  if (!open_ || ended_ || webSocket_.state() != QAbstractSocket::ConnectedState) return false;
  return webSocket_.sendTextMessage(message) >= 0;
}

void SIPUAWebSocketImpl::close() {
  stopPingTimer();
  connectTimer_.cancel();
  if (webSocket_.state() == QAbstractSocket::ConnectedState)
    webSocket_.close();
  else
    webSocket_.abort();
}

void SIPUAWebSocketImpl::setPingInterval() {
  settings_.pingInterval = static_cast<int>(kKeepAlivePeriod.count());
  if (pingTimer_.isActive()) startPingTimer();
}

void SIPUAWebSocketImpl::startPingTimer() {
  // A keep-alive already out keeps its answer deadline.
  pingTimer_.cancel();
  pingTimer_ = core::time::repeating(kKeepAlivePeriod, this, [this] { onTick(); });
}

void SIPUAWebSocketImpl::stopPingTimer() {
  pingTimer_.cancel();
  answerTimer_.cancel();
}

void SIPUAWebSocketImpl::onTick() {
  if (!open_ || webSocket_.state() != QAbstractSocket::ConnectedState) {
    stopPingTimer();
    return;
  }
  if (awaitingPong_) logger().w(QStringLiteral("SIPUAWebSocket keep-alive still not answered"));
  sendPing();
}

void SIPUAWebSocketImpl::sendPing() {
  if (webSocket_.state() != QAbstractSocket::ConnectedState) return;
  // The SIP keep-alive of RFC 5626 and a protocol-level ping: servers answer one
  // or the other, and either answer proves the link.
  webSocket_.sendTextMessage(QStringLiteral("\r\n"));
  webSocket_.ping();
  awaitingPong_ = true;
  // A peer that stopped answering (a cut link, a frozen server) leaves the TCP
  // connection looking open for minutes: the missing answer is the only sign of it.
  if (!answerTimer_.isActive())
    answerTimer_ = core::time::singleShot(kKeepAliveAnswerTimeout, this, [this] { onKeepAliveUnanswered(); });
}

void SIPUAWebSocketImpl::onKeepAliveUnanswered() {
  if (ended_ || !awaitingPong_) return;
  logger().w(QStringLiteral("SIPUAWebSocket keep-alive not answered within %1 ms, the link is lost")
                 .arg(kKeepAliveAnswerTimeout.count()));
  finish(kKeepAliveLostCode, QStringLiteral("Keep-alive not answered"));
  webSocket_.abort();
}

void SIPUAWebSocketImpl::onKeepAliveAnswer() {
  awaitingPong_ = false;
  answerTimer_.cancel();
}

QString SIPUAWebSocketImpl::tooLargeReason() const {
  return QStringLiteral("Incoming message larger than %1 bytes").arg(settings_.maxIncomingMessageBytes);
}

void SIPUAWebSocketImpl::onFrame(const QByteArray& bytes) {
  if (ended_) return;
  if (bytes.size() > settings_.maxIncomingMessageBytes) {
    finish(kMessageTooLargeCode, tooLargeReason());
    webSocket_.close(QWebSocketProtocol::CloseCodeTooMuchData);
    return;
  }
  if (bytes.trimmed().isEmpty()) {
    onKeepAliveAnswer();
    return;
  }
  if (onMessage) onMessage(bytes);
}

void SIPUAWebSocketImpl::finish(int code, const QString& reason) {
  if (ended_) return;
  ended_ = true;
  opening_ = false;
  open_ = false;
  connectTimer_.cancel();
  stopPingTimer();
  if (onClose) onClose(code, reason);
}

}  // namespace sip
