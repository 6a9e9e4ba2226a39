#include "sip/call_manager_types.h"

namespace sip {

QString toString(CallStateEnum state) {
  static const char* const names[] = {"NONE",     "STREAM", "UNMUTED",   "MUTED",          "PROGRESS",
                                      "FAILED",   "ENDED",  "ACCEPTED",  "CONFIRMED",      "REFER",
                                      "HOLD",     "UNHOLD", "CALL_INITIATION", "CALL_SWAP", "CALL_CONFERENCED",
                                      "CALL_CONFERENCED_FAIL"};
  return QStringLiteral("CallStateEnum.") + QLatin1String(names[static_cast<int>(state)]);
}

QString toString(TransportStateEnum state) {
  static const char* const names[] = {"NONE", "CONNECTING", "CONNECTED", "DISCONNECTED"};
  return QStringLiteral("TransportStateEnum.") + QLatin1String(names[static_cast<int>(state)]);
}

QString toString(RegistrationStateEnum state) {
  static const char* const names[] = {"NONE", "REGISTERED", "UNREGISTERED", "REGISTRATION_FAILED"};
  return QStringLiteral("RegistrationStateEnum.") + QLatin1String(names[static_cast<int>(state)]);
}

QString toString(CallEndReason reason) {
  static const char* const names[] = {"answeredElsewhere", "declined",    "declinedElsewhere",
                                      "failed",            "remoteEnded", "unanswered"};
  return QStringLiteral("CallEndReason.") + QLatin1String(names[static_cast<int>(reason) - 1]);
}

}  // namespace sip
