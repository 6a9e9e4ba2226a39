/*
 * Connects the call views to the call state machine and other outside services through ports, each
 * a replaceable function. A view's event goes through send(), which logs its name and passes it to
 * sendCall, while facts() and currentState() bring back copies of the call's data and the state.
 * followCallBloc() fills the three state machine ports; until then events end at the log and the
 * state is a default one. afterFrame() stands apart and keeps its pending timers in one
 * process-wide queue.
 */
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"

#include "loggers/app_logger.h"
#include "sip/rtc_session.h"

#include <QCoreApplication>
#include <exception>
#include <type_traits>

namespace dial {

namespace {
// Left without a body on purpose: an event added to InCallEvent without its KQ_NAME line below
// does not build.
template <typename E>
constexpr const char* eventName();
#define KQ_NAME(E) \
  template <>      \
  constexpr const char* eventName<bloc::E>() { return #E; }
KQ_NAME(OnHangupCallEvent)
KQ_NAME(OnDeclineCallEvent)
KQ_NAME(OnAcceptCallEvent)
KQ_NAME(OnMuteCallEvent)
KQ_NAME(OnUnmuteCallEvent)
KQ_NAME(OnHoldCallEvent)
KQ_NAME(OnUnholdCallEvent)
KQ_NAME(OnSwapCallEvent)
KQ_NAME(OnMergeCallEvent)
KQ_NAME(OnCompleteCallAttendedTransferCallEvent)
KQ_NAME(OnHoldCallAndAcceptCallEvent)
KQ_NAME(OnEndCallAndAcceptCallEvent)
KQ_NAME(OnOpenKeypadCallEvent)
KQ_NAME(OnOpenAdd2CallEvent)
KQ_NAME(OnOpenTransferCallEvent)
KQ_NAME(OnOpenNotePanelCallEvent)
KQ_NAME(OnOpenAiAssistCallEvent)
KQ_NAME(OnOpenParticipantsCallEvent)
#undef KQ_NAME
}  // namespace

QString inCallEventName(const InCallEvent& event) {
  return std::visit([](const auto& e) { return QString::fromLatin1(eventName<std::decay_t<decltype(e)>>()); }, event);
}

// Works only while each event in the variant has a `call` member of the same type, because
// std::visit needs one return type.
CallPtr inCallEventCall(const InCallEvent& event) {
  return std::visit([](const auto& e) { return e.call; }, event);
}

CallFacts readCall(const CallPtr& call) {
  CallFacts f;
  f.call = call;
  if (!call) return f;
  const sip::Call& c = *call;
  f.direction = c.direction;
  f.state = c.state;
  f.isConfirmed = c.isConfirmed;
  f.isConferenced = c.isConference;
  f.isAttemptingTransfer = c.isAttemptingTransfer;
  f.isAdd2Call = c.isAdd2Call;
  f.isCampaignCall = c.isCampaignCall();
  f.isMuted = c.isMuted();
  f.isOnHold = c.isOnHold();
  f.isQueueCall = c.isQueueCall();
  f.isMwb = c.isMwb();
  f.isEnded = c.isEnded;
  f.mwbMode = c.getMWBMode();
  f.mwbParticipants = c.mwbParticipants;
  f.queueInteractionId = c.queueInteractionId();
  f.orvixCallId = c.orvixCallId();
  f.cdrCallId = c.cdrCallId;
  f.timerStartedAt = c.timerStartedAt;
  // A call without a session keeps an empty sessionId and no session participants.
  if (c.session) {
    f.sessionId = c.session->id;
    f.sessionParticipants = c.session->participants;
  }
  return f;
}

CallFacts InCallPorts::facts(const CallPtr& call) const {
  if (!call) return CallFacts{};
  // The dial:: prefix is needed: inside the struct, the plain name means the port.
  return readCall ? readCall(call) : dial::readCall(call);
}

void InCallPorts::send(InCallEvent event) const {
  app_logger::Log::d(QStringLiteral("Dialpad: ") + inCallEventName(event));
  if (sendCall) sendCall(std::move(event));
}

void InCallPorts::trackEvent(const QString& event, const Json& properties) const {
  if (!track) return;
  // A failure in analytics is logged and stops here, so it cannot interrupt the user's action that
  // is being tracked.
  try {
    track(event, properties);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Dialpad: analytics ") + event + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
}

bloc::CallBlocState InCallPorts::currentState() const { return callState ? callState() : bloc::CallBlocState(); }

void InCallPorts::hangUpMwb(const CallPtr& call, const sip::MwbParticipant& participant) const {
  if (mwbHangUp) {
    mwbHangUp(call, participant);
    return;
  }
  // Until the monitor/whisper/barge holder exists, the leg is ended like any call.
  if (call) send(bloc::OnHangupCallEvent(call));
}

void InCallPorts::followCallBloc(std::function<bloc::CallBloc*()> calls) {
  // The getter is copied and asked again at each use, so a holder made later or replaced is picked
  // up without refilling the ports. With no holder the event is dropped.
  sendCall = [calls](InCallEvent event) {
    bloc::CallBloc* holder = calls();
    if (!holder) return;
    std::visit([holder](auto e) { holder->add(std::move(e)); }, std::move(event));
  };
  callState = [calls]() -> bloc::CallBlocState {
    bloc::CallBloc* holder = calls();
    return holder ? holder->state() : bloc::CallBlocState();
  };
  timerStreams = [calls]() -> bloc::CallBlocStreams* {
    bloc::CallBloc* holder = calls();
    return holder ? &holder->streams() : nullptr;
  };
}

InCallPorts& InCallPorts::program() {
  static InCallPorts ports;
  return ports;
}

namespace {
struct FrameQueue {
  // Declared before the timers, so it is destroyed after them and outlives the timers that use it
  // as their context.
  QObject context;
  std::vector<core::time::Timer> timers;
};
FrameQueue& frameQueue() {
  static FrameQueue q;
  return q;
}
}  // namespace

void afterFrame(std::function<void()> action) {
  FrameQueue& q = frameQueue();
  // Timers that have fired are removed here, on the next request, which keeps the list from
  // growing.
  std::erase_if(q.timers, [](const core::time::Timer& t) { return !t.isActive(); });
  q.timers.push_back(core::time::singleShot(core::time::Millis(0), &q.context, [action = std::move(action)] {
    // Qt does not support exceptions passing through its event loop, so they are caught inside the
    // callback.
    try {
      action();
    } catch (const std::exception& e) {
      app_logger::Log::e(QStringLiteral("Dialpad: action after the frame: ") + QString::fromUtf8(e.what()));
    }
  }));
}

}  // namespace dial
