#include "app/settings_wiring.h"

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "kestrelio_kit/sound_utils.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/preferences/preference_store.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/webrtc_engine.h"
#include "sip/call_manager.h"
#include "sip/call_sound_environment.h"
#include "sip/desktop_inbound_call_manager.h"

namespace app {

namespace {

// The ringing of an incoming call reads the record the audio settings keep.
class StoredAudioSettings final : public sip::AudioSettingsPreference {
 public:
  std::optional<QString> audioSettings() const override {
    return platform::preferences::PreferenceStore::instance().getString(QStringLiteral("audioSettings"));
  }
};

QList<AudioOutputDevice> outputsOf(const media::MediaPlayer& player) {
  QList<AudioOutputDevice> out;
  for (const media::AudioDevice& d : media::soundServerDevices(player.audioDevices())) out << AudioOutputDevice{d.name, d.description};
  return out;
}

webrtc::MediaDevices* engineDevices() {
  auto* session = CallSession::current();
  return session ? &session->engine().mediaDevices() : nullptr;
}

}  // namespace

AudioSettingBlocPorts programAudioSettingPorts() {
  AudioSettingBlocPorts ports;
  ports.listInputs = []() -> QCoro::Task<QList<AudioInputDevice>> {
    QList<AudioInputDevice> out;
    if (auto* devices = engineDevices())
      for (const auto& d : devices->enumerateDevices())
        if (d.kind == QStringLiteral("audioinput")) out << AudioInputDevice{d.deviceId, d.label};
    co_return out;
  };
  // Replaced by the holder's own watcher player in the slot (below).
  ports.outputDevices = [] { return QList<AudioOutputDevice>{}; };
  ports.mediaDevices = [] {
    auto* devices = engineDevices();
    return devices ? devices->enumerateDevices() : QList<webrtc::MediaDeviceInfo>{};
  };
  ports.selectAudioInput = [](const QString& id) {
    if (auto* devices = engineDevices()) devices->selectAudioInput(id);
  };
  ports.selectAudioOutput = [](const QString& id) {
    if (auto* devices = engineDevices()) devices->selectAudioOutput(id);
  };
  ports.setDtmfOutputDevice = [](QString description) -> QCoro::Task<> {
    co_await utils::DTMF::setOutputDevice(description);
  };
  ports.setRingAudioOutput = [](QString description) -> QCoro::Task<> {
    co_await RingPlayerUtil::setRingAudioOutput(description);
  };
  ports.hasActiveCalls = [] {
    auto* session = CallSession::current();
    return session && session->callManager().hasActiveCalls();
  };
  ports.setCallsOutputVolume = [](double volume) -> QCoro::Task<> {
    if (auto* session = CallSession::current()) co_await session->callManager().setOutputVolume(volume);
  };
  return ports;
}

void wireAudioSettings() {
  static StoredAudioSettings stored;
  sip::DesktopInboundCallManager::instance().setPreferences(&stored);
  HolderSlots::fill(Holder::AudioSettingBloc, [](HolderSlots&) -> QObject* {
    AudioSettingBlocPorts ports = programAudioSettingPorts();
    // A player that never plays: its device list and list changes are the outputs.
    std::unique_ptr<media::MediaPlayer> watcher = KqMediaPlayer::createMediaPlayer();
    media::MediaPlayer* player = watcher.get();
    if (player) ports.outputDevices = [player] { return outputsOf(*player); };
    auto* bloc = new AudioSettingBloc(std::move(ports));
    if (player) {
      watcher.release()->setParent(bloc);
      QObject::connect(player, &media::MediaPlayer::audioDevicesChanged, bloc,
                       [bloc, player] { bloc->outputDevicesChanged(outputsOf(*player)); });
      bloc->outputDevicesChanged(outputsOf(*player));
    }
    bloc->add(SetDefaultAudioSettingsEvent{});
    bloc->add(InitializeAudioSettingsEvent{false, false});
    return bloc;
  });
}

}  // namespace app
