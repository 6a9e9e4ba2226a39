/*
 * Reads the WebSocket endpoint from the environment, checks its form, and falls back to the
 * caller's endpoint when the result is empty.
 */
#include "sip/endpoint_setting.h"

#include <QUrl>

namespace sip {

QString sipWebSocketEndpointSetting(QString* problem) {
  const QString value = qEnvironmentVariable("KQ_SIP_WEBSOCKET_URL").trimmed();
  if (value.isEmpty()) return {};
  const QUrl url(value, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // The scheme is compared in lower case, but the value is returned as written, apart from the
  // trimmed whitespace.
  if (!url.isValid() || (scheme != QLatin1String("wss") && scheme != QLatin1String("ws")) || url.host().isEmpty()) {
    if (problem) *problem = QStringLiteral("KQ_SIP_WEBSOCKET_URL is not a ws:// or wss:// URL with a host; ignored");
    return {};
  }
  return value;
}

QString effectiveSipWebSocketEndpoint(const QString& given, QString* problem) {
  const QString configured = sipWebSocketEndpointSetting(problem);
  return configured.isEmpty() ? given : configured;
}

}  // namespace sip
