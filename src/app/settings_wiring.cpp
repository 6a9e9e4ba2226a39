#include "app/settings_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/recorder/recorder_bloc.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "platform/url_launcher/url_launcher.h"
#include "widgets/app_image_picker.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "features/logging/presentation/bloc/logging_bloc.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "features/menu/settings/audio_settings/presentation/pages/audio_settings.h"
#include "features/menu/settings/emergency_address/presentation/pages/add_edit_emergency_address.h"
#include "features/menu/settings/emergency_address/presentation/pages/emergency_addresses_screen.h"
#include "features/menu/settings/emergency_address/presentation/pages/search_emergency_address.h"
#include "features/menu/settings/audio_settings/presentation/widgets/audio_settings_bottom_sheet.h"
#include "kestrelio_kit/sound_utils.h"
#include "segment_events/analytics_service.h"
#include "platform/media_player/kq_media_player.h"
#include "core/coro/on_pool.h"
#include "core/coro/lifetime.h"
#include "core/coro/ready_threads.h"
#include "platform/object_db/worker.h"
#include "services/client/http_link.h"
#include "features/menu/settings/audio_settings/data/app_audio_device_manager.h"
#include "features/menu/settings/audio_settings/data/audio_settings_prefs.h"
#include "platform/preferences/preference_store.h"
#include "platform/system_volume/pulse_system_volume.h"
#include "platform/webrtc/media_devices.h"
#include "platform/webrtc/webrtc_engine.h"
#include "sip/call_manager.h"
#include "sip/call_sound_environment.h"
#include "sip/desktop_inbound_call_manager.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <memory>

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

namespace {

// The lister is held by value: the settings may let go of their ports while it asks.
QCoro::Task<QList<AudioInputDevice>> recorderInputs(std::shared_ptr<platform::recorder::AudioRecorder> lister) {
  const QList<platform::recorder::InputDevice> sources = co_await lister->listInputDevices();
  QList<AudioInputDevice> out;
  for (const auto& d : sources) out << AudioInputDevice{d.id, d.label};
  co_return out;
}

}  // namespace

std::optional<platform::recorder::InputDevice> chosenMicrophone() {
  const AudioSettingBloc* bloc = programAudioSettingBloc();
  const AudioSettingLoaded* loaded = bloc ? bloc->loaded() : nullptr;
  if (!loaded || (loaded->inputDevice.id.isEmpty() && loaded->inputDevice.label.isEmpty())) return std::nullopt;
  return platform::recorder::InputDevice{loaded->inputDevice.id, loaded->inputDevice.label};
}

AudioSettingBlocPorts programAudioSettingPorts(platform::system_volume::SystemVolume* volume) {
  AudioSettingBlocPorts ports;
  // The microphones as the recorder lists them (the engine's ids and labels), so what is
  // chosen here is what the recorders find.
  std::shared_ptr<platform::recorder::AudioRecorder> lister = platform::recorder::createAudioRecorder();
  ports.listInputs = [lister] { return recorderInputs(lister); };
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
  ports.createTestPlayer = []() -> std::unique_ptr<media::MediaPlayer> {
    // The microphone test plays its recording from the recordings folder (local data).
    media::MediaPlayerOptions options;
    for (const auto where : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                             QStandardPaths::CacheLocation}) {
      const QString folder = QStandardPaths::writableLocation(where);
      if (!folder.isEmpty()) options.localFolders << folder;
    }
    return KqMediaPlayer::createMediaPlayer(options);
  };
  ports.createRecorder = [] { return platform::recorder::createAudioRecorder(); };
  ports.recordingsFolder = [] { return recorder::recordingsFolder(); };
  return ports;
}

namespace {

// The output-device watcher without a sound server (ALSA alone): a player that never
// plays, made on a worker with its first device list, then handed to the event loop.
struct Watcher {
  media::MediaPlayer* player = nullptr;  // owned by whoever takes it; none when it did not start
  QList<AudioOutputDevice> outputs;
};

QList<AudioOutputDevice> outputsOf(const QList<platform::system_volume::PulseSystemVolume::OutputDevice>& devices) {
  QList<AudioOutputDevice> out;
  for (const auto& d : devices) out << AudioOutputDevice{d.name, d.description};
  return out;
}

// The outputs come from the sound server the volume already talks to: a media player
// only to name them would map libmpv and its codec stack (over 30 MiB resident) for
// the whole run though nothing plays. Without a server, a player lists what it finds
// (libmpv with the codec stack it brings blocks for 100 ms and more while it loads and
// probes the devices: on a worker, not on the event loop). The settings then start as
// they did: the devices, defaults, stored settings.
QCoro::Task<> startAudioSettings(QPointer<AudioSettingBloc> bloc, QPointer<platform::system_volume::PulseSystemVolume> volume,
                                 std::shared_ptr<QList<AudioOutputDevice>> outputs) {
  using platform::system_volume::PulseSystemVolume;
  while (volume && !volume->outputDevices() && !volume->soundServerMissing())
    co_await qCoro(volume.data(), &PulseSystemVolume::outputDevicesChanged);
  if (!bloc) co_return;
  if (volume && volume->outputDevices()) {
    *outputs = outputsOf(*volume->outputDevices());
    QObject::connect(volume.data(), &PulseSystemVolume::outputDevicesChanged, bloc, [bloc = bloc.data(), volume, outputs] {
      if (!volume || !volume->outputDevices()) return;
      const QList<AudioOutputDevice> now = outputsOf(*volume->outputDevices());
      if (now == *outputs) return;
      *outputs = now;
      bloc->outputDevicesChanged(*outputs);
    });
    bloc->outputDevicesChanged(*outputs);
  } else {
    QThread* loop = QThread::currentThread();
    auto make = [loop] {
      Watcher w;
      std::unique_ptr<media::MediaPlayer> made = KqMediaPlayer::createMediaPlayer();
      if (!made) return w;
      w.outputs = outputsOf(*made);
      made->moveToThread(loop);
      w.player = made.release();
      return w;
    };
    // The start-up's requests, reads and database jobs go on running while the library
    // loads: their threads are made first (see core::keepThreadsReady).
    core::keepThreadsReady(*QThreadPool::globalInstance(), 6);
    core::keepThreadsReady(services::HttpLink::requestThread(), 1);
    core::keepThreadsReady(object_db::detail::workerPool(), 6);
    Watcher w = co_await core::onPool<Watcher>(QThreadPool::globalInstance(), std::move(make));
    std::unique_ptr<media::MediaPlayer> player(w.player);
    if (!bloc) co_return;
    if (player) {
      *outputs = w.outputs;
      media::MediaPlayer* p = player.get();
      player.release()->setParent(bloc);
      QObject::connect(p, &media::MediaPlayer::audioDevicesChanged, bloc, [bloc = bloc.data(), p, outputs] {
        *outputs = outputsOf(*p);
        bloc->outputDevicesChanged(*outputs);
      });
      bloc->outputDevicesChanged(*outputs);
    }
  }
  bloc->add(SetDefaultAudioSettingsEvent{});
  bloc->add(InitializeAudioSettingsEvent{false, false});
}

}  // namespace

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
    // The watcher's outputs as it last listed them (none before it exists, or without
    // one): read here without asking the library again.
    auto outputs = std::make_shared<QList<AudioOutputDevice>>();
    ports.outputDevices = [outputs] { return *outputs; };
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
    // Once the root view is built: the library's load holds the loader's lock, and the
    // root view's own libraries would wait for it on the event loop.
    QPointer<platform::system_volume::PulseSystemVolume> server = volume;
    QTimer::singleShot(0, bloc, [bloc, server, outputs] {
      core::spawn(startAudioSettings(bloc, server, outputs), "audio settings start");
    });
    return bloc;
  });
}

settings_hub::SettingsScreenPorts programSettingsScreenPorts() {
  settings_hub::SettingsScreenPorts ports;
  ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.push = [](const QString& location) {
    if (auto* r = core::navigation::router()) r->push(location);
  };
  return ports;
}

void wireSettingsHub() {
  AppRouter::registerPage(QStringLiteral("/settings"), [](const PageInput&) -> QWidget* {
    logging::LoggingBloc* bloc = nullptr;
    // The first opening of the hub in a session makes the logging holder, which applies
    // the stored switch to the request logging.
    if (auto* root = qobject_cast<RootView*>(RootView::overlayContext()))
      bloc = qobject_cast<logging::LoggingBloc*>(root->holders().get(Holder::LoggingBloc));
    return new settings_hub::SettingsScreen(bloc, programSettingsScreenPorts());
  });
}

call_settings::CallSettingsPorts programCallSettingsPorts() {
  call_settings::CallSettingsPorts ports;
  ports.userSettings = []() -> std::optional<auth::UserSettings> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->userSettings() : std::nullopt;
  };
  ports.sourceLocale = [] {
    auto* users = bloc::UserBloc::instance();
    return users ? users->sourceLocale() : bloc::UserBloc::systemLocaleName();
  };
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  ports.pop = [] { core::navigation::pop(); };
  ports.service = std::make_shared<call_settings::CallSettingsService>();
  return ports;
}

call_settings::CallSettingsScreenPorts programCallSettingsScreenPorts() {
  call_settings::CallSettingsScreenPorts ports;
  ports.track = [](const QString& event, const Json& properties) {
    segment_events::AnalyticsService::getInstance().track(
        event, {}, properties.empty() ? std::nullopt : std::optional<Json>(properties));
  };
  ports.pop = [] { core::navigation::pop(); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  return ports;
}

void wireCallSettings() {
  AppRouter::registerPage(QStringLiteral("/settings/call-settings"), [](const PageInput&) -> QWidget* {
    return new call_settings::CallSettingsScreen(programCallSettingsPorts(), programCallSettingsScreenPorts());
  });
}

profile::ProfilePorts programProfilePorts() {
  profile::ProfilePorts ports;
  ports.storedUser = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  // The edit sheet is registered as the profile sheet while it is open.
  ports.pop = [] { bloc::nav::closeDrawerOrProfileBottomSheet(); };
  ports.service = std::make_shared<profile::ProfileService>();
  return ports;
}

profile::ProfileScreenPorts programProfileScreenPorts() {
  profile::ProfileScreenPorts ports;
  ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  ports.product = []() -> std::optional<entities::Product> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->product() : std::nullopt;
  };
  ports.productName = [] {
    auto* users = bloc::UserBloc::instance();
    return users ? users->productName() : bloc::UserBloc::kDefaultPlanName;
  };
  ports.sourceLocale = [] {
    auto* users = bloc::UserBloc::instance();
    return users ? users->sourceLocale() : bloc::UserBloc::systemLocaleName();
  };
  ports.registerSheet = [](std::function<void()> closer) { bloc::nav::setProfileSheetCloser(std::move(closer)); };
  ports.pickImage = [](QWidget* context, std::function<void(const QString&)> picked) {
    AppImagePicker::dialog(context, std::move(picked));
  };
  return ports;
}

void wireProfile() {
  AppRouter::registerPage(QStringLiteral("/profile"), [](const PageInput&) -> QWidget* {
    return new profile::ProfileScreen(programProfilePorts(), programProfileScreenPorts());
  });
}

support::SupportScreenPorts programSupportScreenPorts() {
  support::SupportScreenPorts ports;
  ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.launch = [](QString url) -> QCoro::Task<> {
    launcher::UrlLauncher launcher;
    co_await launcher.launch(url);
  };
  ports.helpCenterBase = [] { return support::SupportScreen::configuredHelpCenterBase(); };
  return ports;
}

void wireSupport() {
  AppRouter::registerPage(QStringLiteral("/help-and-support"), [](const PageInput&) -> QWidget* {
    return new support::SupportScreen(programSupportScreenPorts());
  });
}

emergency::EmergencyAddressPorts programEmergencyAddressPorts() {
  emergency::EmergencyAddressPorts ports;
  ports.storedUser = []() -> std::optional<auth::User> {
    auto* users = bloc::UserBloc::instance();
    return users ? users->storedUser() : std::nullopt;
  };
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  ports.push = [](const QString& location) {
    auto* r = core::navigation::router();
    if (!r) return false;
    r->push(location);
    return true;
  };
  ports.pop = [] { core::navigation::pop(); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  ports.service = std::make_shared<emergency::LocationService>();
  return ports;
}

emergency::EmergencyPagePorts programEmergencyPagePorts() {
  emergency::EmergencyPagePorts ports;
  ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.push = [](const QString& location) {
    if (auto* r = core::navigation::router()) r->push(location);
  };
  ports.pop = [] { core::navigation::pop(); };
  return ports;
}

namespace {
emergency::EmergencyAddressBloc* programEmergencyAddressBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  return root ? qobject_cast<emergency::EmergencyAddressBloc*>(root->holders().get(Holder::EmergencyAddressBloc)) : nullptr;
}
}  // namespace

void wireEmergencyAddresses() {
  HolderSlots::fill(Holder::EmergencyAddressBloc,
                    [](HolderSlots&) -> QObject* { return new emergency::EmergencyAddressBloc(programEmergencyAddressPorts()); });
  AppRouter::registerPage(emergency::kListRoute, [](const PageInput&) -> QWidget* {
    return new emergency::EmergencyAddressesScreen(programEmergencyAddressBloc(), programEmergencyPagePorts());
  });
  AppRouter::registerPage(emergency::kSearchRoute, [](const PageInput&) -> QWidget* {
    return new emergency::SearchEmergencyAddress(programEmergencyAddressBloc(), programEmergencyPagePorts());
  });
  AppRouter::registerPage(emergency::kFormRoute, [](const PageInput&) -> QWidget* {
    return new emergency::AddEditEmergencyAddress(programEmergencyAddressBloc(), programEmergencyPagePorts());
  });
}

}  // namespace app
