#pragma once
// The kind of socket the configuration asks for.

#include <QString>

namespace sip {

enum class TransportType { TCP, WS };

// The member's name: "TCP" or "WS".
QString transportTypeName(TransportType type);
// "TransportType." followed by the member's name.
QString toString(TransportType type);

}  // namespace sip
