#include "app/settings_wiring.h"

#include "app/call_wiring.h"
#include "app/app_router.h"
#include "app/root_view.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"
#include "kestrelio_kit/sound_utils.h"
#include "platform/media_player/kq_media_player.h"
#include "features/menu/settings/audio_settings/data/app_audio_device_manager.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "platform/preferences/preference_store.h"
#include "platform/system_volume/pulse_system_volume.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/webrtc_engine.h"
#include "sip/call_manager.h"
#include "sip/call_sound_environment.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QPointer>

namespace app {

namespace {

QList<AudioOutputDevice> outputsOf(const media::MediaPlayer& player) {
  QList<AudioOutputDevice> out;
  for (const media::AudioDevice& d : media::soundServerDevices(player.audioDevices())) out << AudioOutputDevice{d.name, d.description};
  return out;
}

webrtc::MediaDevices* engineDevices() {
  auto* session = CallSession::current();
  return session ? &session->engine().mediaDevices() : nullptr;
}

AudioSettingBloc* programAudioSettingBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  return root ? qobject_cast<AudioSettingBloc*>(root->holders().get(Holder::AudioSettingBloc)) : nullptr;
}

// A call shown by the call state machine that the call manager still has.
bool isOnCallNow() {
  auto* session = CallSession::current();
  return session && session->callBloc().state()->call && session->callManager().hasActiveCalls();
}

}  // namespace

AudioSettingBlocPorts programAudioSettingPorts(platform::system_volume::SystemVolume* volume) {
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
  QPointer<platform::system_volume::SystemVolume> system = volume;
  ports.setSystemOutputVolume = [system](double v) {
    if (system) system->setOutputVolume(v);
  };
  ports.setAppInputVolume = [system](double v) { AppAudioDeviceManager(system.data()).setAppInputVolume(v); };
  return ports;
}

void wireAudioSettings() {
  AppRouter::registerPage(QStringLiteral("/settings/audio-settings"), [](const PageInput&) -> QWidget* {
    return new AudioSettings(programAudioSettingBloc(), [] {
      if (auto* root = qobject_cast<RootView*>(RootView::overlayContext()))
        if (root->router() && root->router()->canPop()) root->router()->pop();
    });
  });
  home::PanelRegistry::registerContent(bloc::AppStateKind::ShowAudioSetting, [](const bloc::AppState&, QWidget* parent) -> QWidget* {
    return new AudioSettingsBottomSheet(programAudioSettingBloc(), isOnCallNow, parent);
  });
  // The ringing of an incoming call reads the record the audio settings keep.
  static StoredAudioSettingsPreference stored;
  sip::DesktopInboundCallManager::instance().setPreferences(&stored);
  HolderSlots::fill(Holder::AudioSettingBloc, [](HolderSlots&) -> QObject* {
    // The system volume lives as long as the holder; its changes made elsewhere move
    // the holder's output volume.
    auto* volume = new platform::system_volume::PulseSystemVolume(QStringLiteral("Kestrelio"));
    AudioSettingBlocPorts ports = programAudioSettingPorts(volume);
    // A player that never plays: its device list and list changes are the outputs.
    std::unique_ptr<media::MediaPlayer> watcher = KqMediaPlayer::createMediaPlayer();
    media::MediaPlayer* player = watcher.get();
    if (player) ports.outputDevices = [player] { return outputsOf(*player); };
    auto* bloc = new AudioSettingBloc(std::move(ports));
    volume->setParent(bloc);
    bloc->followSystemVolume(volume);
    // The stored microphone volume holds from the first load on, not only after the
    // slider next moves.
    auto applied = std::make_shared<bool>(false);
    QPointer<platform::system_volume::SystemVolume> system = volume;
    bloc->listen(bloc, [applied, system](const AudioSettingState& s) {
      const auto* l = std::get_if<AudioSettingLoaded>(&s);
      if (*applied || !l) return;
      *applied = true;
      AppAudioDeviceManager(system.data()).setAppInputVolume(l->inputVolume);
    });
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
