/*
 * Maps service texts to enumeration values by exact, case-sensitive comparison, with a fallback
 * value for the rest.
 */
#include "controller_features/legacy_graphql/enum_parse.h"

namespace legacy_graphql {

using legacy_models::EC2CDefaultDevice;
using legacy_models::ESmsDirection;

ESmsDirection EnumParse::smsDirection(const std::optional<QString>& text) {
  if (text == u"INBOUND") return ESmsDirection::eInbound;
  if (text == u"OUTBOUND") return ESmsDirection::eOutbound;
  return ESmsDirection::eNone;
}

EC2CDefaultDevice EnumParse::getC2CDefaultDevice(const std::optional<QString>& text) {
  // Compares with the upper-case form, so "DESKPHONE" matches but "Deskphone" gives eSoftphone.
  return text == QStringLiteral("Deskphone").toUpper() ? EC2CDefaultDevice::eDeskphone : EC2CDefaultDevice::eSoftphone;
}

}  // namespace legacy_graphql
