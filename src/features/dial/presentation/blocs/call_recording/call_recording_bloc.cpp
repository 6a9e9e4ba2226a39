/*
 * Drives the recording status from three sides: ready events start a recording, user events pause
 * or resume it, and call state changes end it. The status and owner_ go together: onStart sets
 * both after the back end agrees, and release clears both. Handlers act on the call that is
 * current when they run, and both coroutines look at the call or its ownership again after their
 * request, since it may have ended meanwhile. owner_ is weak, so the bloc does not keep a finished
 * call alive.
 */
#include "features/dial/presentation/blocs/call_recording/call_recording_bloc.h"

#include "features/dial/data/call_recording/call_recording_repository_impl.h"
#include "services/service_support.h"

#include <algorithm>

namespace call_recording {

using services::console;

QString toString(CallRecordingEnum status) {
  switch (status) {
    case CallRecordingEnum::INITIAL: return QStringLiteral("CallRecordingEnum.INITIAL");
    case CallRecordingEnum::RECORDING: return QStringLiteral("CallRecordingEnum.RECORDING");
    case CallRecordingEnum::PAUSE: return QStringLiteral("CallRecordingEnum.PAUSE");
  }
  // Reached only by a value outside the enum, which gives a null string.
  return {};
}

namespace {
// A missing answer counts as a failure, just like one that reports no success.
bool succeeded(const RecordingAnswer& answer) { return answer && answer->succeeded(); }
}  // namespace

CallRecordingBloc::CallRecordingBloc(core::bloc::StateHolder<bloc::CallBlocState>& calls,
                                     bloc::CallBlocStreams& streams, std::function<RecordingSettings()> settings,
                                     std::shared_ptr<CallRecordingUseCase> useCase, QObject* parent)
    : Bloc(CallRecordingState{}, parent),
      calls_(calls),
      readSettings_(std::move(settings)),
      useCase_(useCase ? std::move(useCase) : makeCallRecordingUseCase()) {
  on<CallRecordingStartEvent>([this](CallRecordingStartEvent) { return onStart(); });
  on<CallRecordingPauseEvent>([this](CallRecordingPauseEvent) { return onPause(true); });
  on<CallRecordingResumeEvent>([this](CallRecordingResumeEvent) { return onPause(false); });
  // Nothing reaches the back end: the recording ends with the call there.
  on<CallRecordingStopEvent>([this](const CallRecordingStopEvent&) { onCallState(calls_.state()); });
  callRecordingSubscription_ =
      QObject::connect(&streams, &bloc::CallBlocStreams::event, this, [this](const bloc::CallEventPtr& event) {
        // The event only triggers the start; onStart takes the call from the call state, not from
        // this event.
        if (dynamic_cast<const bloc::CallReadyToRecordEvent*>(event.get())) add(CallRecordingStartEvent{});
      });
  callBlocSubscription_ = calls.listen(this, [this](const bloc::CallBlocState& s) {
    // A paused recording gets no stop event, but the onCallState call below covers it. Once either
    // path has released the status, the other finds INITIAL and returns.
    if ((s.is<bloc::CallEndedState>() || s.is<bloc::CallFailedState>()) &&
        state().status == CallRecordingEnum::RECORDING) {
      add(CallRecordingStopEvent{});
    }
    onCallState(s);
  });
}

// Passing this as context ends the connections only on destruction; closing can come earlier, so
// they are cut by hand.
void CallRecordingBloc::onClose() {
  QObject::disconnect(callBlocSubscription_);
  QObject::disconnect(callRecordingSubscription_);
}

void CallRecordingBloc::initSetup() {
  settings_ = readSettings_ ? readSettings_() : RecordingSettings{};
}

bloc::CallPtr CallRecordingBloc::currentCall() const { return calls_.state()->call; }

CallRecordingEnum CallRecordingBloc::statusFor(const bloc::CallPtr& call) const {
  const bloc::CallPtr owner = owner_.lock();
  // Testing owner first keeps a null call from matching an empty owner.
  return owner && call && owner.get() == call.get() ? state().status : CallRecordingEnum::INITIAL;
}

void CallRecordingBloc::release() {
  // The owner goes first, so whoever reacts to the emitted INITIAL already finds no recorded call.
  owner_.reset();
  emit(CallRecordingState{CallRecordingEnum::INITIAL});
}

void CallRecordingBloc::onCallState(const bloc::CallBlocState& s) {
  if (state().status == CallRecordingEnum::INITIAL) return;
  const bloc::CallPtr owner = owner_.lock();
  // An expired owner means that nobody else holds the call any more, which counts as its end.
  bool gone = !owner || owner->isEnded || owner->state == sip::CallStateEnum::ENDED ||
              owner->state == sip::CallStateEnum::FAILED;
  // Only in these states does absence from the calls mean that the call has left. An empty list
  // counts as absence too, unless the owner is still the current call.
  if (!gone && (s.isInCall() || s.is<bloc::CallInitialState>())) {
    const auto& list = s->calls;
    gone = std::none_of(list.begin(), list.end(), [&](const bloc::CallPtr& c) { return c.get() == owner.get(); }) &&
           !(s->call && s->call.get() == owner.get());
  }
  if (gone) release();
}

QCoro::Task<> CallRecordingBloc::onStart() {
  auto alive = guard();
  initSetup();
  const bloc::CallPtr call = currentCall();
  // The settings were just read again, so a change made since the last event applies here. Nothing
  // is requested or shown when one is off or there is no current call.
  if (!settings_.userRecording || !settings_.companyRecording || !call) co_return;
  const QString callId = call->orvixCallId();
  const QString sipCallId = call->sipCallId();
  QCoro::Task<RecordingAnswer> request = useCase_->startRecording(callId, sipCallId);
  const RecordingAnswer answer = co_await alive(std::move(request));
  if (!succeeded(answer)) co_return;
  // A call that ended while the request was out is not shown as recording.
  if (call->isEnded || call->state == sip::CallStateEnum::ENDED || call->state == sip::CallStateEnum::FAILED) co_return;
  const bloc::CallPtr previous = owner_.lock();
  // Set before the emits below, so statusFor answers for the new call when they are seen.
  owner_ = call;
  if (previous && previous.get() != call.get()) {
    // Another call's status (maybe PAUSE) is not carried over to this one.
    emit(CallRecordingState{CallRecordingEnum::INITIAL});
  }
  emit(state().copyWith(CallRecordingEnum::RECORDING));
  console(QStringLiteral("Recording successfully Started for ") + sipCallId + QStringLiteral(",  ") + callId);
  // Marked only after a successful start; the early returns above leave the flag as it was.
  call->isRecorded = true;
}

QCoro::Task<> CallRecordingBloc::onPause(bool pause) {
  auto alive = guard();
  initSetup();
  const bloc::CallPtr call = currentCall();
  if (!settings_.userRecording || !settings_.pauseResume || !settings_.companyRecording || !call) co_return;
  // Only the recorded call can be paused or resumed.
  const bloc::CallPtr owner = owner_.lock();
  if (!owner || owner.get() != call.get() || state().status == CallRecordingEnum::INITIAL) co_return;
  const QString callId = call->orvixCallId();
  const QString sipCallId = call->sipCallId();
  // Shown before the request goes out: a pause turns RECORDING into PAUSE at once, and a failed
  // answer turns it back into RECORDING below.
  emit(state().copyWith(pause ? CallRecordingEnum::PAUSE : CallRecordingEnum::RECORDING));
  QCoro::Task<RecordingAnswer> request =
      pause ? useCase_->pauseRecording(callId, sipCallId) : useCase_->resumeRecording(callId, sipCallId);
  const RecordingAnswer answer = co_await alive(std::move(request));
  // The call's status was released meanwhile: nothing to roll back or confirm.
  const bool stillOwned = owner_.lock().get() == call.get() && state().status != CallRecordingEnum::INITIAL;
  if (!succeeded(answer)) {
    if (stillOwned) emit(state().copyWith(pause ? CallRecordingEnum::RECORDING : CallRecordingEnum::PAUSE));
    console((pause ? QStringLiteral("Failed recording pause for ") : QStringLiteral("Failed recording resume for ")) +
            sipCallId + QStringLiteral("  ") + callId);
    co_return;
  }
  if (pause) {
    console(QStringLiteral("Recording successfully Paused for ") + sipCallId + QStringLiteral(",  ") + callId);
  } else {
    if (stillOwned) emit(state().copyWith(CallRecordingEnum::RECORDING));
    console(QStringLiteral("Recording successfully Resumed for ") + sipCallId + QStringLiteral(",  ") + callId);
  }
}

}  // namespace call_recording
