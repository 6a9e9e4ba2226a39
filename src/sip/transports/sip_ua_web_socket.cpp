/*
 * Puts the SIP socket interface on top of a WebSocket connection. The URL is checked once at
 * construction; each connect() then makes a new connection object with a copy of the settings, and
 * text passes through the SIP log in both directions.
 */
#include "sip/transports/sip_ua_web_socket.h"

#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/transports/sip_message_log.h"
#include "sip/transports/sip_ua_web_socket_impl.h"

namespace sip {

SIPUAWebSocket::SIPUAWebSocket(const QString& url, WebSocketSettings webSocketSettings)
    : url_(url), parsedUrl_(url, QUrl::StrictMode), settings_(std::move(webSocketSettings)) {
  const auto parsed = grammar::Grammar::parse(url, u"absoluteURI");
  const auto record = parsed.kind() == grammar::Value::Kind::Record ? parsed.record() : nullptr;
  const QString scheme = record && record->scheme ? record->scheme->toLower() : QString();
  // Both parsers must accept the URL: the SIP grammar supplies the scheme, QUrl the host that is
  // dialled.
  if (!record || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")) || !parsedUrl_.isValid() ||
      parsedUrl_.host().isEmpty())
    throw TypeError(QStringLiteral("Invalid argument: ") + url);
  if (scheme == QLatin1String("ws") && !settings_.allowInsecureTransports)
    throw TypeError(QStringLiteral("Invalid argument: ") + url + QStringLiteral(" (insecure transport not allowed)"));
  // Changes only the name given for Via, not the link: "wss" set over a ws URL yields "WSS" while
  // ws is still dialled.
  const QString transportScheme = settings_.transportSchema ? settings_.transportSchema->toLower() : scheme;
  viaTransport_ = transportScheme.toUpper();
}

void SIPUAWebSocket::connect() {
  if (connected_ || isConnecting()) return;
  auto* connection = newConnection([this](const QByteArray& message) { onMessage(message); });
  connection->setTarget(parsedUrl_, settings_);
  connection->connectWithTimeout({QStringLiteral("sip")});
}

bool SIPUAWebSocket::send(const QString& message) {
  if (closed_ || !connection_ || !connection_->isOpen()) return false;
  transport_log::sipMessage(QStringLiteral("→"), message);
  return connection_->send(message);
}

void SIPUAWebSocket::setPingInterval() {
  settings_.pingInterval = static_cast<int>(SIPUAWebSocketImpl::kKeepAlivePeriod.count());
  // The running connection holds its own copy of the settings, so it has to be told separately.
  if (connection_) connection_->setPingInterval();
}

void SIPUAWebSocket::onMessage(const QByteArray& message) {
  if (message.trimmed().isEmpty()) return;
  transport_log::sipMessage(QStringLiteral("←"), QString::fromUtf8(message));
  if (ondata) ondata(message);
}

}  // namespace sip
