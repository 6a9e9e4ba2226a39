/*
 * Translates in two directions between the call machinery and the application. Events published by
 * the call manager pass through toStreamEvent, and those of a followed kind are emitted on the
 * feeds. The other way, sink() hands out callbacks that add events to the application bloc. Both
 * paths get their AppCall from appCallOf, which keeps the table of live calls and refreshes the
 * entry each time.
 */
#include "bloc/call/call_app_bridge.h"

#include "sip/rtc_session.h"

namespace bloc {

namespace {
// A plain cast, so the two enums must keep the same numeric value for each state.
CallStateCode code(sip::CallStateEnum s) { return static_cast<CallStateCode>(s); }
}  // namespace

CallAppBridge::CallAppBridge(sip::CallManager& callManager, AppBloc* app, AppFeeds& feeds)
    : callManager_(callManager), app_(app), feeds_(feeds) {
  connection_ = QObject::connect(&callManager_.callEvents(), &sip::CallEventStream::published, this,
                                 [this](const CallEventPtr& e) {
                                   const CallStreamEvent out = toStreamEvent(e);
                                   if (out.kind != CallStreamEvent::Kind::Other) Q_EMIT feeds_.callEvent(out);
                                 });
}

// Cut here because QObject's own destructor would do it only after calls_ and app_ are destroyed.
CallAppBridge::~CallAppBridge() { QObject::disconnect(connection_); }

CallRef CallAppBridge::appCallOf(const CallPtr& call) {
  // Expired entries go before the look-up. The table is keyed by address, and a new call may be
  // allocated where a freed one was; without the sweep it would be given the old call's AppCall.
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->second.call.expired()) {
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
  if (!call) return nullptr;
  // operator[] inserts an empty entry for an unknown call, which the null app then reveals.
  auto& entry = calls_[call.get()];
  if (!entry.app) {
    entry.call = call;
    entry.app = std::make_shared<AppCall>();
  }
  AppCall& a = *entry.app;
  a.id = call->id;
  a.orvixCallId = call->orvixCallId();
  a.contactId = call->contact() ? std::optional<QString>(call->contact()->id) : std::nullopt;
  a.remoteIdentity = call->remote_identity();
  const auto* first = call->session && !call->session->participants.empty() ? &call->session->participants.front()
                                                                              : nullptr;
  a.firstParticipantId = first && first->id ? *first->id : QString();
  a.firstParticipantNumber = first ? first->number : QString();
  a.firstParticipantEntity = first && first->entity ? *first->entity : QString();
  return entry.app;
}

CallStreamEvent CallAppBridge::toStreamEvent(const CallEventPtr& event) {
  using K = CallStreamEvent::Kind;
  CallStreamEvent out;
  if (!event) return out;
  // Events of this type carry their call, state and participant, so these are copied as they are;
  // one neither inbound nor outbound keeps the default kind.
  if (const auto* e = dynamic_cast<const CallManagerEvent*>(event.get())) {
    if (dynamic_cast<const CallInboundEvent*>(e)) out.kind = K::Inbound;
    if (dynamic_cast<const CallOutboundEvent*>(e)) out.kind = K::Outbound;
    out.call = appCallOf(e->call);
    out.participantData = e->participantJson;
    out.callState = code(e->callState);
    return out;
  }
  auto callOf = [](const CallPtr& c) { return c; };
  CallPtr call;
  if (const auto* e = sip::CallEventStream::as<OnOpenTransferCallEvent>(event)) {
    out.kind = K::OpenTransfer;
    call = callOf(e->call);
  } else if (const auto* e = sip::CallEventStream::as<OnOpenAiAssistCallEvent>(event)) {
    out.kind = K::OpenAiAssist;
    call = callOf(e->call);
  } else if (const auto* e = sip::CallEventStream::as<OnOpenKeypadCallEvent>(event)) {
    out.kind = K::OpenKeypad;
    call = callOf(e->call);
  } else if (const auto* e = sip::CallEventStream::as<OnOpenAdd2CallEvent>(event)) {
    out.kind = K::OpenAdd2Call;
    call = callOf(e->call);
  } else if (const auto* e = sip::CallEventStream::as<OnOpenParticipantsCallEvent>(event)) {
    out.kind = K::OpenParticipants;
    call = callOf(e->call);
  } else if (const auto* e = sip::CallEventStream::as<OnOpenNotePanelCallEvent>(event)) {
    out.kind = K::OpenNotePanel;
    call = callOf(e->call);
  } else if (sip::CallEventStream::as<sip::EventCallFailed>(event) ||
             sip::CallEventStream::as<sip::EventCallEnded>(event)) {
    out.kind = sip::CallEventStream::as<sip::EventCallFailed>(event) ? K::Failed : K::Ended;
    // These events name only a session. If the manager no longer finds the call, the event still
    // goes out with its kind but with no call.
    const auto session = event->eventSession();
    call = session ? callManager_.findCall(session->id) : nullptr;
  }
  if (call) {
    out.call = appCallOf(call);
    out.callState = code(call->state);
    out.participantData = call->session && !call->session->participants.empty()
                              ? call->session->participants.front().toJson()
                              : Json::object();
  }
  return out;
}

CallAppSink CallAppBridge::sink() {
  CallAppSink s;
  // The callbacks may outlive the bridge; QPointer turns null when it is destroyed, and they then
  // do nothing.
  QPointer<CallAppBridge> self(this);
  s.showCallFailed = [self](const QString& message, const CallPtr& call) {
    if (self && self->app_) self->app_->add(AppShowCallFailedEvent{message, self->appCallOf(call)});
  };
  s.storeCallBadge = [self](const CallPtr& call, const Participant& participant, sip::CallStateEnum state) {
    if (!self || !self->app_) return;
    const CallBadgeKind kind = !call                                            ? CallBadgeKind::none
                               : call->direction == sip::CallDirectionEnum::INBOUND ? CallBadgeKind::inbound
                                                                                    : CallBadgeKind::outbound;
    self->app_->add(AppStoreCallBadgeEvent{self->appCallOf(call), participant, code(state), kind});
  };
  s.showNotes = [self](const AppShowNoteSlidingBoxEvent& e) {
    if (self && self->app_) self->app_->add(e);
  };
  return s;
}

}  // namespace bloc
