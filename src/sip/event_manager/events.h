#pragma once
// The events of the SIP stack, by the part of the stack that raises them. They
// are plain records; messages are shared, so a listener may keep them.

#include "sip/constants.h"

#include <QString>

#include <functional>
#include <memory>

namespace sip {

class IncomingRequest;
class IncomingResponse;
class OutgoingRequest;
class Message;
class Options;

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
struct EventReInvite : EventType {
  std::shared_ptr<IncomingRequest> request;
  bool hasAudio = false;
  bool hasVideo = false;
  std::function<void()> callback;
  std::function<void()> reject;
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
  std::shared_ptr<IncomingRequest> request;
};

}  // namespace sip
