#pragma once
// Starts the back end's recording of each call once the call is ready for it, when
// the user's and the company's recording settings are on, and pauses and resumes it
// on the user's request when the user also may. The status is shown at once and
// rolled back when a request fails.
//
// The status belongs to one call: another call reads INITIAL, pause and resume act
// only on that call, and the status returns to INITIAL (no request) when that call
// ends, fails or leaves the calls.

#include "bloc/call/call_bloc.h"
#include "core/bloc/bloc.h"
#include "features/dial/domain/call_recording/call_recording_repository.h"

#include <QString>
#include <functional>
#include <memory>

namespace call_recording {

enum class CallRecordingEnum { INITIAL, RECORDING, PAUSE };
// "CallRecordingEnum.INITIAL", ...
QString toString(CallRecordingEnum status);

struct CallRecordingState {
  CallRecordingEnum status = CallRecordingEnum::INITIAL;
  CallRecordingState copyWith(CallRecordingEnum next) const { return CallRecordingState{next}; }
  friend bool operator==(const CallRecordingState&, const CallRecordingState&) = default;
};

struct CallRecordingStartEvent {
  friend bool operator==(const CallRecordingStartEvent&, const CallRecordingStartEvent&) = default;
};
struct CallRecordingPauseEvent {
  bloc::CallPtr call;
};
struct CallRecordingResumeEvent {
  bloc::CallPtr call;
};
struct CallRecordingStopEvent {
  friend bool operator==(const CallRecordingStopEvent&, const CallRecordingStopEvent&) = default;
};

// The stored settings the holder reads at the start of every handler; absent counts as off.
struct RecordingSettings {
  bool userRecording = false;
  bool companyRecording = false;
  bool pauseResume = false;
};

class CallRecordingBloc : public core::bloc::Bloc<CallRecordingState> {
 public:
  // `calls` gives the call states (the current call) and `streams` the ready events.
  CallRecordingBloc(core::bloc::StateHolder<bloc::CallBlocState>& calls, bloc::CallBlocStreams& streams,
                    std::function<RecordingSettings()> settings,
                    std::shared_ptr<CallRecordingUseCase> useCase = nullptr, QObject* parent = nullptr);

  bool userRecordingEnabled() const { return settings_.userRecording; }
  bool companyRecordingEnabled() const { return settings_.companyRecording; }
  bool pauseResumeEnabled() const { return settings_.pauseResume; }
  bool recordingAllowed() const { return settings_.userRecording && settings_.companyRecording; }
  // The status as a view of `call` reads it: INITIAL for any call but the one recorded.
  CallRecordingEnum statusFor(const bloc::CallPtr& call) const;
  // The call the status belongs to (none while INITIAL).
  bloc::CallPtr recordedCall() const { return owner_.lock(); }
  // Reads the settings now (the views ask before the first handler ran).
  void refreshSettings() { initSetup(); }

 protected:
  void onClose() override;

 private:
  void initSetup();
  bloc::CallPtr currentCall() const;
  void onCallState(const bloc::CallBlocState& state);
  void release();
  QCoro::Task<> onStart();
  QCoro::Task<> onPause(bool pause);

  core::bloc::StateHolder<bloc::CallBlocState>& calls_;
  std::function<RecordingSettings()> readSettings_;
  std::shared_ptr<CallRecordingUseCase> useCase_;
  RecordingSettings settings_;
  std::weak_ptr<sip::Call> owner_;
  QMetaObject::Connection callRecordingSubscription_;
  QMetaObject::Connection callBlocSubscription_;
};

}  // namespace call_recording
