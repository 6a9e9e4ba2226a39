#pragma once
// The SIP WebSocket endpoint setting: the URL of the service's SIP server that the
// call manager connects to and whose host and port outgoing requests address.

#include <QString>

namespace sip {

// $KQ_SIP_WEBSOCKET_URL when it holds a ws or wss URL with a host; empty when it is
// unset. A value that is no such URL is empty too, and `problem` (when given) says why
// without repeating the value.
QString sipWebSocketEndpointSetting(QString* problem = nullptr);

// The endpoint a start uses: the setting when there is one, else `given`.
QString effectiveSipWebSocketEndpoint(const QString& given, QString* problem = nullptr);

}  // namespace sip
