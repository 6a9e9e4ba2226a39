#pragma once
// Texts of the service to the SMS feature's enumerations.

#include "controller_features/legacy_models/enums.h"

#include <QString>
#include <optional>

namespace legacy_graphql {

class EnumParse {
 public:
  // "INBOUND", "OUTBOUND"; anything else (none included) eNone.
  static legacy_models::ESmsDirection smsDirection(const std::optional<QString>& text);
  // "DESKPHONE" gives eDeskphone; anything else eSoftphone.
  static legacy_models::EC2CDefaultDevice getC2CDefaultDevice(const std::optional<QString>& text);
};

}  // namespace legacy_graphql
