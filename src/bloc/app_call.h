#pragma once
// What the application holder reads of a live call, and the call events it follows.
// The call manager hands out one AppCall per call and keeps handing out the same one,
// so holders compare calls by identity.

#include "core/json.h"

#include <QString>
#include <memory>
#include <optional>

namespace bloc {

struct AppCall {
  QString id;
  QString orvixCallId;               // the platform call id
  std::optional<QString> contactId;  // absent when the call has no contact
  QString remoteIdentity;
  // The session's first participant.
  QString firstParticipantId;
  QString firstParticipantNumber;
  QString firstParticipantEntity;
};

using CallRef = std::shared_ptr<const AppCall>;

// The call state a badge shows (the call state machine's CallStateEnum index).
using CallStateCode = int;

// Which card the call badge layer shows for a call.
enum class CallBadgeKind { none, inbound, outbound };

// One event of the call manager's event stream, reduced to what AppBloc maps.
struct CallStreamEvent {
  enum class Kind {
    Inbound,
    Outbound,
    Failed,
    Ended,
    OpenTransfer,
    OpenAiAssist,
    OpenKeypad,
    OpenAdd2Call,
    OpenParticipants,
    OpenNotePanel,
    Other,
  };
  Kind kind = Kind::Other;
  CallRef call;
  Json participantData;  // the participant as a JSON map
  CallStateCode callState = 0;
};

}  // namespace bloc
