/*
 * Turns a transport kind into text, so WS gives "TransportType.WS"; a value outside the enum gives
 * an empty name.
 */
#include "sip/transport_type.h"

namespace sip {

QString transportTypeName(TransportType type) {
  switch (type) {
    case TransportType::TCP:
      return QStringLiteral("TCP");
    case TransportType::WS:
      return QStringLiteral("WS");
  }
  return {};
}

QString toString(TransportType type) { return QStringLiteral("TransportType.") + transportTypeName(type); }

}  // namespace sip
