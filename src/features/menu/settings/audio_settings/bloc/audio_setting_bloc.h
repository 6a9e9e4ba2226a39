#pragma once
// The app-wide audio devices: microphone, output and ring device chosen from the
// filtered lists, restored at start, following headsets plugged in or pulled out,
// applied to the WebRTC engine and the call-kit tone and ring routing, and kept in the
// "audioSettings" record. Every event it receives is published again, so the call
// state machine can move a running call to a newly chosen microphone.

#include "bloc/call/call_bloc_ports.h"
#include "core/bloc/bloc.h"
#include "core/json.h"
#include "core/time/clock.h"
#include "features/menu/settings/audio_settings/bloc/audio_setting_state.h"
#include "platform/recorder/audio_recorder.h"
#include "platform/system_volume/system_volume.h"
#include "platform/webrtc/media_types.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace media {
class MediaPlayer;
}

struct AudioSettingBlocPorts {
  // The microphones (id and label); a throw counts as none.
  std::function<QCoro::Task<QList<AudioInputDevice>>()> listInputs;
  // The media player's current output list.
  std::function<QList<AudioOutputDevice>()> outputDevices;
  // The WebRTC engine's devices and its process-wide choices.
  std::function<QList<webrtc::MediaDeviceInfo>()> mediaDevices;
  std::function<void(const QString& deviceId)> selectAudioInput;
  std::function<void(const QString& deviceId)> selectAudioOutput;
  // The call-kit routing of keypad tones and ringing; errors are passed on.
  std::function<QCoro::Task<>(QString description)> setDtmfOutputDevice;
  std::function<QCoro::Task<>(QString description)> setRingAudioOutput;
  std::function<bool()> hasActiveCalls;
  // The playback volume of every call's remote audio.
  std::function<QCoro::Task<>(double volume)> setCallsOutputVolume;
  // The system output volume (0.0 to 1.0); its changes made elsewhere come back as
  // UpdateOutputVolumeEvent with fromMixer.
  std::function<void(double volume)> setSystemOutputVolume;
  // This program's microphone volume; never throws (the manager logs its failures).
  std::function<void(double volume)> setAppInputVolume;
  // The ring and microphone tests: a new player for each test (it may play files of the
  // recordings folder), the recorder, and that folder (recorder::recordingsFolder()).
  std::function<std::unique_ptr<media::MediaPlayer>()> createTestPlayer;
  std::function<std::unique_ptr<platform::recorder::AudioRecorder>()> createRecorder;
  std::function<QString()> recordingsFolder;
};

class AudioSettingBloc : public core::bloc::Bloc<AudioSettingState> {
  Q_OBJECT
 public:
  explicit AudioSettingBloc(AudioSettingBlocPorts ports, QObject* parent = nullptr);
  ~AudioSettingBloc() override;

  const AudioSettingBlocPorts& ports() const { return ports_; }

  // Publishes the event, then hands it to its handler.
  template <typename E>
  void add(E event) {
    if (isClosed()) return;
    publish(event);
    Bloc::add(std::move(event));
  }

  // The system volume's changes made elsewhere come in as UpdateOutputVolumeEvent with
  // fromMixer (the slider, the calls' volume and the record follow; nothing is set back).
  void followSystemVolume(platform::system_volume::SystemVolume* volume);

  // The media player's list changed (the whole new list).
  void outputDevicesChanged(const QList<AudioOutputDevice>& devices);

  std::optional<QString> getWebRTCDeviceId(const QString& label, const QString& kind) const;
  // The id of the device of that kind whose label equals the given one, else whose
  // label contains it or is contained in it; none otherwise.
  static std::optional<QString> findWebRTCDeviceId(const QList<webrtc::MediaDeviceInfo>& devices, const QString& label,
                                                   const QString& kind);
  const QList<AudioOutputDevice>& lastKnownOutputDevices() const { return lastKnownOutputDevices_; }
  const AudioSettingLoaded* loaded() const { return std::get_if<AudioSettingLoaded>(&state()); }

  static constexpr int kDebounceMs = 300;

 Q_SIGNALS:
  // Every event added, by kind, with its microphone label where it has one.
  void eventPublished(bloc::AudioSettingEventKind kind, const QString& inputLabel);

 protected:
  void onError(const char* what) override;

 private:
  template <typename E>
  void publish(const E& e);

  QCoro::Task<> onSetDefault(SetDefaultAudioSettingsEvent e);
  QCoro::Task<> onInitialize(InitializeAudioSettingsEvent e);
  QCoro::Task<> onReset(ResetAudioSettingsEvent e);
  QCoro::Task<> onRefresh(RefreshAudioDevicesEvent e);
  QCoro::Task<> onSetNew(SetNewAudioSettingsEvent e);
  QCoro::Task<> onUpdateInput(UpdateInputDeviceEvent e);
  QCoro::Task<> onUpdateOutput(UpdateOutputDeviceEvent e);
  QCoro::Task<> onUpdateRing(UpdateRingDeviceEvent e);
  QCoro::Task<> onPairOnCall(OnSetNewAudioDevicesOnCall e);
  QCoro::Task<> onInputVolume(UpdateInputVolumeEvent e);
  QCoro::Task<> onOutputVolume(UpdateOutputVolumeEvent e);
  QCoro::Task<> onRingVolume(UpdateRingVolumeEvent e);

  // The ring and microphone tests (audio_setting_tests.cpp).
  void registerTests();
  void releaseTests();
  void onTestRingtone(const TestRingtoneEvent& e);
  void onStopRingtone();
  QCoro::Task<> onStartMicTest();
  QCoro::Task<> finishMicRecording();
  void onStopMicRecording(const StopMicrophoneRecordingTestEvent& e);
  void onStartMicPlayback(const StartMicrophonePlaybackTestEvent& e);
  void onStopMicPlayback();
  void cleanupTestRecording();
  static QString testRecordingName();

  // Every list offered, the first of each chosen (the lists are not empty).
  AudioSettingLoaded firstOfEachList() const;
  QCoro::Task<> startupLoad(bool isOnCall);
  QCoro::Task<> userLoad(bool isOnCall);
  QCoro::Task<> recover(const QString& error, const std::optional<Json>& partial);
  QCoro::Task<QList<AudioInputDevice>> settledInputs();
  QCoro::Task<> applyDevices(AudioInputDevice input, AudioOutputDevice output);
  QCoro::Task<> routeTones(QString description);
  void setWebRTCAudioInput(const QString& label);
  void setWebRTCAudioOutput(const QString& description);
  void setInputFromOutput(const AudioOutputDevice& output, bool isOnCall);
  void setOutputFromInput(const AudioInputDevice& input, bool isOnCall);
  void fallbackToSystemDevice(const QList<AudioInputDevice>& inputs, const QList<AudioOutputDevice>& outputs);
  void processDevices(const QList<AudioOutputDevice>& devices);
  void emitLoaded(AudioSettingLoaded s) { emit(AudioSettingState(std::move(s))); }
  // The loaded state again, carrying a failure to show once.
  void showError(const QString& message);

  AudioSettingBlocPorts ports_;
  QList<AudioInputDevice> inputDevices_;
  QList<AudioOutputDevice> outputDevices_;
  QList<AudioOutputDevice> ringDevices_;
  QList<AudioOutputDevice> lastKnownOutputDevices_;
  QList<AudioOutputDevice> lastDelivered_;
  QList<AudioOutputDevice> pendingList_;
  core::time::Timer deviceChangeDebounce_;
  // The ring test's player is kept, so a stop silences it at once.
  std::unique_ptr<media::MediaPlayer> ringPlayer_;
  bool isRingTestPlaying_ = false;
  core::time::Timer ringTestTimer_;
  std::unique_ptr<platform::recorder::AudioRecorder> audioRecorder_;
  QString testRecordingPath_;
  std::unique_ptr<media::MediaPlayer> micPlayer_;
  core::time::Timer micStopTimer_;
 public:
  const QString& testRecordingPath() const { return testRecordingPath_; }
};
