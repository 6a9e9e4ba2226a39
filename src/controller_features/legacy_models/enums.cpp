/*
 * Gives each enumeration value a fixed text. The functions with two outcomes test for one member
 * and give the other's text for everything else, so a member added later needs its own case here.
 */
#include "controller_features/legacy_models/enums.h"

namespace legacy_models {

QString toText(ESmsDirection v) {
  switch (v) {
    case ESmsDirection::eInbound: return QStringLiteral("ESmsDirection.eInbound");
    case ESmsDirection::eOutbound: return QStringLiteral("ESmsDirection.eOutbound");
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    case ESmsDirection::eNone: break;
  }
  return QStringLiteral("ESmsDirection.eNone");
}

QString toText(eContactType v) {
  return v == eContactType::eTeammate ? QStringLiteral("eContactType.eTeammate") : QStringLiteral("eContactType.eContact");
}

QString toText(EC2CDefaultDevice v) {
  return v == EC2CDefaultDevice::eDeskphone ? QStringLiteral("EC2CDefaultDevice.eDeskphone")
                                            : QStringLiteral("EC2CDefaultDevice.eSoftphone");
}

QString toText(EForwardType v) {
  return v == EForwardType::eExternalNumber ? QStringLiteral("EForwardType.eExternalNumber")
                                            : QStringLiteral("EForwardType.eNone");
}

}  // namespace legacy_models
