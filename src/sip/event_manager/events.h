#pragma once
// The events of the SIP stack, by the part of the stack that raises them. They
// are plain records; messages are shared, so a listener may keep them.

#include "platform/webrtc/media_stream.h"
#include "sip/call_event.h"
#include "sip/constants.h"
#include "sip/name_addr_header.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace sip {

class IncomingRequest;
class IncomingResponse;
class OutgoingRequest;
class Message;
class Options;
class RTCSession;
struct CallOptions;

struct EventType {};

// Raised by the user agent for its transport.
struct EventSocketConnecting : EventType {};
struct EventSocketConnected : EventType {};
struct EventSocketDisconnected : EventType {
  ErrorCause cause;
};
struct EventReconnectToCall : EventType {};

// Raised on the user agent for its registration.
struct EventRegistered : EventType {
  ErrorCause cause;
};
struct EventUnregister : EventType {
  ErrorCause cause;
};
struct EventRegistrationFailed : EventType {
  ErrorCause cause;
};
struct EventRegistrationExpiring : EventType {};

// Raised by the REFER subscriber of a call session.
struct EventReferTrying : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventReferProgress : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventReferAccepted : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventReferFailed : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventReferRequestSucceeded : EventType {};
struct EventReferRequestFailed : EventType {};

// Raised by the user agent for requests its handlers take.
struct EventNewMessage : EventType {
  std::shared_ptr<IncomingRequest> request;
  QString originator;
  std::shared_ptr<Message> message;
};
struct EventNewOptions : EventType {
  std::shared_ptr<IncomingRequest> request;
  std::shared_ptr<Options> options;
};

// Between transactions, request senders, dialogs, call sessions and the user agent.
struct EventOnNewSubscribe : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventSipEvent : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventNewTransaction : EventType {};
struct EventTransactionDestroyed : EventType {};
struct EventOnReceiveResponse : EventType {
  std::shared_ptr<IncomingResponse> response;
};
struct EventOnRequestTimeout : EventType {};
struct EventOnTransportError : EventType {};
struct EventOnAuthenticated : EventType {
  std::shared_ptr<OutgoingRequest> request;
};
struct EventOnSuccessResponse : EventType {
  std::shared_ptr<IncomingResponse> response;
};
struct EventOnErrorResponse : EventType {
  std::shared_ptr<IncomingResponse> response;
};
struct EventOnDialogError : EventType {};
struct EventStateChanged : EventType {};
struct EventSucceeded : EventType {
  std::shared_ptr<IncomingResponse> response;
};
struct EventOnFialed : EventType {};
struct EventSending : EventType {
  std::shared_ptr<OutgoingRequest> request;
};
struct EventSdp : EventType {};
struct EventIceCandidate : EventType {};
struct EventPeerConnection : EventType {};
struct EventCreateOfferFailed : EventType {};
struct EventCreateAnswerFialed : EventType {};
struct EventSetLocalDescriptionFailed : EventType {};
struct EventSetRemoteDescriptionFailed : EventType {};
struct EventGetUserMediaFailed : EventType {};
struct EventFailedUnderScore : EventType {
  ErrorCause cause;
};
// How a listener refuses a far end's re-INVITE: the status code (403 when
// absent, 300 to 699), its phrase and extra header lines.
struct ReInviteRejectOptions {
  std::optional<int> status_code;
  std::optional<QString> reason_phrase;
  QStringList extraHeaders;
};
struct EventReInvite : EventType {
  std::shared_ptr<IncomingRequest> request;
  bool hasAudio = false;
  bool hasVideo = false;
  // Sends the 200 with the prepared answer; false once the session ended.
  std::function<bool()> callback;
  // False when the call is no longer established; throws TypeError
  // "Invalid status_code: " for a code outside 300 to 699, sending nothing.
  std::function<bool(const ReInviteRejectOptions&)> reject;
};
struct EventUpdate : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventReplaces : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventNewInfo : EventType {
  std::shared_ptr<IncomingRequest> request;
};
struct EventNewDTMF : EventType {
  // The INFO that brought a received tone; none for a tone this side sends.
  std::shared_ptr<IncomingRequest> request;
  QString tone;
};

// The call events of a session; each carries the session it happened to. They
// are call events of the state machine too, published on the call manager's
// stream.
struct CallManagerEvent : EventType, bloc::CallEvent {
  std::shared_ptr<RTCSession> session;
  std::shared_ptr<RTCSession> eventSession() const override { return session; }
};

// Raised by the user agent when a call session starts.
struct EventNewRTCSession : CallManagerEvent {
  QString originator;
  std::shared_ptr<IncomingRequest> request;
  std::shared_ptr<OutgoingRequest> outgoing;
};
struct EventCallConnecting : CallManagerEvent {};
struct EventCallProgress : CallManagerEvent {
  QString originator;
  std::shared_ptr<IncomingResponse> response;
  ErrorCause cause;
};
struct EventCallAccepted : CallManagerEvent {
  QString originator;
  std::shared_ptr<IncomingResponse> response;
};
struct EventCallConfirmed : CallManagerEvent {
  QString originator;
  // The ACK: ours (outgoing) or the peer's (incoming).
  std::shared_ptr<OutgoingRequest> ack;
  std::shared_ptr<IncomingRequest> incomingAck;
};
struct EventCallEnded : CallManagerEvent {
  QString originator;
  ErrorCause cause;
  std::shared_ptr<IncomingRequest> request;
};
struct EventCallFailed : CallManagerEvent {
  QString originator;
  ErrorCause cause;
  std::shared_ptr<IncomingRequest> request;
  std::shared_ptr<IncomingResponse> response;
};
struct EventCallStream : CallManagerEvent {
  QString originator;
  webrtc::MediaStream stream;
};
struct EventCallHold : CallManagerEvent {
  QString originator;
};
struct EventCallUnhold : CallManagerEvent {
  QString originator;
};
struct EventCallMuted : CallManagerEvent {
  bool audio = false;
  bool video = false;
};
struct EventCallUnmuted : CallManagerEvent {
  bool audio = false;
  bool video = false;
};
// Made by the call manager itself for what it does with several calls.
struct EventCallSwap : CallManagerEvent {};
struct EventCallTransferSuccess : CallManagerEvent {};
struct EventCallTransferFailed : CallManagerEvent {};
struct EventCallConferenceSuccess : CallManagerEvent {};
struct EventCallRefer : CallManagerEvent {
  QString aor;
  // Starts the call to the target (an initialisation callback and the call
  // options); false when the session is no longer established or the REFER was
  // already settled. accept and reject act once between them.
  std::function<bool(std::function<void(RTCSession&)>, CallOptions)> accept;
  // Declines with NOTIFY 603; false when already settled.
  std::function<bool()> reject;
};

}  // namespace sip
