#pragma once
// The states the call manager passes to its listeners, and the listener
// interface itself.

#include "sip/constants.h"

#include <QString>

#include <optional>

namespace sip {

enum class CallStateEnum {
  NONE,
  STREAM,
  UNMUTED,
  MUTED,
  PROGRESS,
  FAILED,
  ENDED,
  ACCEPTED,
  CONFIRMED,
  REFER,
  HOLD,
  UNHOLD,
  CALL_INITIATION,
  CALL_SWAP,
  CALL_CONFERENCED,
  CALL_CONFERENCED_FAIL,
};
enum class TransportStateEnum { NONE, CONNECTING, CONNECTED, DISCONNECTED };
enum class RegistrationStateEnum { NONE, REGISTERED, UNREGISTERED, REGISTRATION_FAILED };
// How a call ended, for the call-kit plug-in; the codes are the plug-in's.
enum class CallEndReason { answeredElsewhere = 1, declined = 2, declinedElsewhere = 3, failed = 4, remoteEnded = 5, unanswered = 6 };

// "CallStateEnum.HOLD" and the like, as the logs write them.
QString toString(CallStateEnum state);
QString toString(TransportStateEnum state);
QString toString(RegistrationStateEnum state);
QString toString(CallEndReason reason);

struct CallManagerState {
  CallStateEnum state = CallStateEnum::NONE;
  std::optional<ErrorCause> cause;
  bool operator==(const CallManagerState&) const = default;
};
struct TransportState {
  TransportStateEnum state = TransportStateEnum::NONE;
  std::optional<ErrorCause> cause;
  bool operator==(const TransportState&) const = default;
};
struct RegistrationState {
  RegistrationStateEnum state = RegistrationStateEnum::NONE;
  std::optional<ErrorCause> cause;
  bool operator==(const RegistrationState&) const = default;
};

class Call;

class CallManagerListener {
 public:
  virtual ~CallManagerListener() = default;
  virtual void callStateChanged(Call& call, const CallManagerState& state) = 0;
  virtual void transportStateChanged(const TransportState& state) = 0;
  virtual void registrationStateChanged(const RegistrationState& state) = 0;
  virtual void messageReceived() {}
  virtual void reinviteReceived() {}
};

}  // namespace sip
