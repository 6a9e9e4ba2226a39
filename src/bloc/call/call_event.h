#pragma once
// The events of the call state machine. Three families share the base
// bloc::CallEvent: the events it makes out of the call manager's session events
// (the bloc::CallManagerEvent family, compared by their five fields), events of its
// own making, and what the screens and the application holder ask of it. All are
// values compared field by field; live calls are compared by their own equality.

#include "core/json.h"
#include "models/participant.h"
#include "sip/call.h"
#include "sip/call_event.h"
#include "sip/call_manager_types.h"
#include "sip/transport_type.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace bloc {

using models::Participant;
using CallPtr = std::shared_ptr<sip::Call>;

// Participants have no equality of their own: the same JSON form and CRM entity.
bool sameParticipantList(const std::vector<Participant>& a, const std::vector<Participant>& b);
// Two live calls are the same when both are absent or their records compare equal.
bool sameCall(const CallPtr& a, const CallPtr& b);
bool sameCallList(const std::vector<CallPtr>& a, const std::vector<CallPtr>& b);

// The base of the events made out of session events: the shown call with the
// participants to show and the manager's list of calls.
struct CallManagerEvent : CallEvent {
  CallManagerEvent() = default;
  CallManagerEvent(Json participantJson, std::vector<Participant> participants, CallPtr call,
                   std::vector<CallPtr> calls, sip::CallStateEnum callState)
      : participantJson(std::move(participantJson)),
        participants(std::move(participants)),
        call(std::move(call)),
        calls(std::move(calls)),
        callState(callState) {}

  Json participantJson = Json::object();
  std::vector<Participant> participants;
  CallPtr call;
  std::vector<CallPtr> calls;
  sip::CallStateEnum callState = sip::CallStateEnum::NONE;

  std::shared_ptr<sip::RTCSession> eventSession() const override { return call ? call->session : nullptr; }

  // Same class and the five fields in order.
  friend bool operator==(const CallManagerEvent& a, const CallManagerEvent& b);
};

#define KQ_CALL_MANAGER_EVENT(Name)                  \
  struct Name : CallManagerEvent {                   \
    using CallManagerEvent::CallManagerEvent;        \
  };

KQ_CALL_MANAGER_EVENT(CallConnectingEvent)
KQ_CALL_MANAGER_EVENT(CallInboundEvent)
KQ_CALL_MANAGER_EVENT(CallOutboundEvent)
KQ_CALL_MANAGER_EVENT(CallAcceptedEvent)
KQ_CALL_MANAGER_EVENT(CallConfirmedEvent)
KQ_CALL_MANAGER_EVENT(CallFailedEvent)
KQ_CALL_MANAGER_EVENT(CallEndedEvent)
KQ_CALL_MANAGER_EVENT(CallHeldEvent)
KQ_CALL_MANAGER_EVENT(CallUnHeldEvent)
KQ_CALL_MANAGER_EVENT(CallMutedEvent)
KQ_CALL_MANAGER_EVENT(CallUnmutedEvent)
KQ_CALL_MANAGER_EVENT(CallSwappedEvent)
KQ_CALL_MANAGER_EVENT(CallTransferredEvent)
KQ_CALL_MANAGER_EVENT(CallConferencedEvent)
KQ_CALL_MANAGER_EVENT(CallUpdateContactUpdateEvent)
KQ_CALL_MANAGER_EVENT(CallUpdateMwbParticipantEvent)

// Back to the initial state; every value is the same empty one.
struct CallInitialEvent : CallManagerEvent {
  CallInitialEvent() = default;
};

#undef KQ_CALL_MANAGER_EVENT

// The user's events, and those of the state machine's own making, compare their own
// fields only.
struct PlainCallEvent : CallEvent {
  friend bool operator==(const PlainCallEvent&, const PlainCallEvent&) { return true; }
};

struct CallManagerStartEvent : PlainCallEvent {
  CallManagerStartEvent() = default;
  CallManagerStartEvent(QString endpoint, QString authUser, QString password, QString transportSchema,
                        sip::TransportType transportType)
      : endpoint(std::move(endpoint)),
        authUser(std::move(authUser)),
        password(std::move(password)),
        transportSchema(std::move(transportSchema)),
        transportType(transportType) {}
  QString endpoint;
  QString authUser;
  QString password;
  QString transportSchema;
  sip::TransportType transportType = sip::TransportType::WS;
  friend bool operator==(const CallManagerStartEvent&, const CallManagerStartEvent&) = default;
};

// An incoming call the call-kit plug-in announced before its INVITE arrived.
struct CallInboundConnectingNotificationEvent : PlainCallEvent {
  CallInboundConnectingNotificationEvent() = default;
  CallInboundConnectingNotificationEvent(QString nameCaller, QString number)
      : nameCaller(std::move(nameCaller)), number(std::move(number)) {}
  QString nameCaller;
  QString number;
  friend bool operator==(const CallInboundConnectingNotificationEvent&,
                         const CallInboundConnectingNotificationEvent&) = default;
};

struct ClearCallInboundConnectingNotificationEvent : PlainCallEvent {
  friend bool operator==(const ClearCallInboundConnectingNotificationEvent&,
                         const ClearCallInboundConnectingNotificationEvent&) = default;
};

// Published on the state machine's own stream once the call's back-end record is known.
struct CallReadyToRecordEvent : PlainCallEvent {
  CallReadyToRecordEvent() = default;
  explicit CallReadyToRecordEvent(CallPtr call) : call(std::move(call)) {}
  CallPtr call;
  std::shared_ptr<sip::RTCSession> eventSession() const override { return call ? call->session : nullptr; }
  friend bool operator==(const CallReadyToRecordEvent& a, const CallReadyToRecordEvent& b) {
    return sameCall(a.call, b.call);
  }
};

// A request about a participant map ("number", "id", "externalContactId",
// "participantType" and the other keys of a participant's JSON form).
#define KQ_PARTICIPANT_EVENT(Name)                                          \
  struct Name : PlainCallEvent {                                            \
    Name() = default;                                                       \
    explicit Name(Json participant) : participant(std::move(participant)) {} \
    Json participant = Json::object();                                      \
    friend bool operator==(const Name&, const Name&) = default;             \
  };

KQ_PARTICIPANT_EVENT(OnMakeCallEvent)
KQ_PARTICIPANT_EVENT(OnAdd2CallEvent)

// A request about one live call (compared by identity: the manager hands out one
// record per call).
#define KQ_CALL_ACTION_EVENT(Name)                                  \
  struct Name : PlainCallEvent {                                    \
    Name() = default;                                               \
    explicit Name(CallPtr call) : call(std::move(call)) {}          \
    CallPtr call;                                                   \
    friend bool operator==(const Name&, const Name&) = default;     \
  };

KQ_CALL_ACTION_EVENT(OnHangupCallEvent)
KQ_CALL_ACTION_EVENT(OnDeclineCallEvent)
KQ_CALL_ACTION_EVENT(OnAcceptCallEvent)
KQ_CALL_ACTION_EVENT(OnHoldCallEvent)
KQ_CALL_ACTION_EVENT(OnUnholdCallEvent)
KQ_CALL_ACTION_EVENT(OnMuteCallEvent)
KQ_CALL_ACTION_EVENT(OnUnmuteCallEvent)
KQ_CALL_ACTION_EVENT(OnSwapCallEvent)
KQ_CALL_ACTION_EVENT(OnMergeCallEvent)
KQ_CALL_ACTION_EVENT(OnToggleSpeakerCallEvent)
KQ_CALL_ACTION_EVENT(OnCompleteCallBlindTransferCallEvent)
KQ_CALL_ACTION_EVENT(OnCompleteCallAttendedTransferCallEvent)
KQ_CALL_ACTION_EVENT(OnHoldCallAndAcceptCallEvent)
KQ_CALL_ACTION_EVENT(OnEndCallAndAcceptCallEvent)
// Put on the call manager's stream; the application holder opens the matching panel.
KQ_CALL_ACTION_EVENT(OnOpenKeypadCallEvent)
KQ_CALL_ACTION_EVENT(OnOpenAiAssistCallEvent)
KQ_CALL_ACTION_EVENT(OnOpenNotePanelCallEvent)
KQ_CALL_ACTION_EVENT(OnOpenTransferCallEvent)
KQ_CALL_ACTION_EVENT(OnOpenAdd2CallEvent)
KQ_CALL_ACTION_EVENT(OnOpenParticipantsCallEvent)

#undef KQ_CALL_ACTION_EVENT
#undef KQ_PARTICIPANT_EVENT

struct OnSendTouchToneEvent : PlainCallEvent {
  OnSendTouchToneEvent() = default;
  OnSendTouchToneEvent(QString tone, CallPtr call) : tone(std::move(tone)), call(std::move(call)) {}
  QString tone;
  CallPtr call;
  friend bool operator==(const OnSendTouchToneEvent&, const OnSendTouchToneEvent&) = default;
};

// The number being typed on the keypad.
struct OnContactNameSearchEvent : PlainCallEvent {
  OnContactNameSearchEvent() = default;
  explicit OnContactNameSearchEvent(QString text) : text(std::move(text)) {}
  QString text;
  friend bool operator==(const OnContactNameSearchEvent&, const OnContactNameSearchEvent&) = default;
};

// The participant map carries the target under "e164phoneOrExtension".
struct OnBlindCallTransferCallEvent : PlainCallEvent {
  OnBlindCallTransferCallEvent() = default;
  OnBlindCallTransferCallEvent(CallPtr call, Json participant) : call(std::move(call)), participant(std::move(participant)) {}
  CallPtr call;
  Json participant = Json::object();
  friend bool operator==(const OnBlindCallTransferCallEvent&, const OnBlindCallTransferCallEvent&) = default;
};

struct OnAttendedCallTransferCallEvent : PlainCallEvent {
  OnAttendedCallTransferCallEvent() = default;
  OnAttendedCallTransferCallEvent(CallPtr call, Json participant)
      : call(std::move(call)), participant(std::move(participant)) {}
  CallPtr call;
  Json participant = Json::object();
  friend bool operator==(const OnAttendedCallTransferCallEvent&, const OnAttendedCallTransferCallEvent&) = default;
};

struct OnTapEmptyInput : PlainCallEvent {
  friend bool operator==(const OnTapEmptyInput&, const OnTapEmptyInput&) = default;
};

// A click-to-call link. Equality takes the fields in the order below, with the deep
// link before the CRM contact id.
struct C2CDeskPhoneCallEvent : PlainCallEvent {
  QString number;
  QString contactId;
  QString contactFullName;
  QString contactFirstName;
  QString contactLastName;
  QString bullhornContactId;
  QString vincereContactId;
  QString salesForceContactId;
  QString contactDeepLinkUrl;
  QString extensionC2cMode;
  QString crmContactId;
  friend bool operator==(const C2CDeskPhoneCallEvent& a, const C2CDeskPhoneCallEvent& b) {
    return a.number == b.number && a.contactId == b.contactId && a.contactFullName == b.contactFullName &&
           a.contactFirstName == b.contactFirstName && a.contactLastName == b.contactLastName &&
           a.bullhornContactId == b.bullhornContactId && a.vincereContactId == b.vincereContactId &&
           a.salesForceContactId == b.salesForceContactId && a.extensionC2cMode == b.extensionC2cMode &&
           a.contactDeepLinkUrl == b.contactDeepLinkUrl && a.crmContactId == b.crmContactId;
  }
};

// The class name of an event as the logs print it ("CallConnectingEvent").
QString callEventName(const CallEvent& event);

}  // namespace bloc
