#include "app/settings_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "platform/url_launcher/url_launcher.h"
#include "widgets/app_image_picker.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "features/logging/presentation/bloc/logging_bloc.h"
#include "kestrelio_kit/sound_utils.h"
#include "segment_events/analytics_service.h"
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

}  // namespace app
