/*
 * Makes the session that ties the call manager, the media engine, the sounds, the registration
 * manager and the call state machine together. wireCalls fills the CallBloc slot with a function
 * that gathers the sources and makes a CallSession; its constructor connects the parts and its
 * destructor disconnects them in a fixed order. User states reach the state machine through the
 * session's feeds, and each one also refreshes the backup credentials. The hooks of fillCallPorts
 * reach the session through CallSession::current, so they can be filled before it exists.
 */
#include "app/call_wiring.h"

#include "app/call_lookups_wiring.h"
#include "app/call_sounds_platform.h"
#include "app/root_view.h"
#include "components/app_message.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "platform/window/app_window.h"
#include "segment_events/analytics_service.h"
#include "sip/call_native_inbound_manager.h"
#include "sip/desktop_inbound_call_manager.h"
#include "bloc/call/call_user_port.h"
#include "bloc/service_client_flag.h"
#include "bloc/user_bloc.h"
#include "core/coro/lifetime.h"
#include "features/menu/settings/audio_settings/bloc/audio_setting_bloc.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "loggers/app_logger.h"
#include "managers/call_sounds/call_sounds_wiring.h"
#include "managers/credentials_manager.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "platform/process_memory/process_memory.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "platform/webrtc/gst/gst_engine.h"
#include "sip/endpoint_setting.h"
#include "sip/ice_servers_setting.h"
#include "sip/ua.h"

#include <QHostAddress>

namespace app {

using app_logger::Log;

namespace {
// The session made last; it reads as null once that session is deleted.
QPointer<CallSession> g_current;

// A function-local static, so it exists whenever it is first asked for. Empty means the program's
// own engine is used.
std::function<std::unique_ptr<webrtc::WebRtcEngine>()>& engineFactory() {
  static std::function<std::unique_ptr<webrtc::WebRtcEngine>()> f;
  return f;
}
}  // namespace

QStringList mediaLocalAddresses() {
  QStringList out;
  // A comma-separated list; blank parts are skipped and a part that does not parse is logged and
  // left out. Two valid entries around a bad one give a list of those two, in their order. Unset
  // or blank gives an empty list.
  const QString setting = qEnvironmentVariable("KQ_MEDIA_LOCAL_ADDRESSES").trimmed();
  if (setting.isEmpty()) return out;
  for (const QString& part : setting.split(u',', Qt::SkipEmptyParts)) {
    const QString address = part.trimmed();
    if (QHostAddress().setAddress(address)) out << address;
    else Log::e(QStringLiteral("CallSession: KQ_MEDIA_LOCAL_ADDRESSES: not an IP address, ignored"));
  }
  return out;
}

void prepareCallEngine() {
  // The GStreamer library is started early only when no factory is set, so setCallEngineFactory
  // has to be called before this to avoid that start.
  if (!engineFactory()) webrtc::gst::GstWebRtcEngine::startLibraryInBackground();
}

std::unique_ptr<webrtc::WebRtcEngine> makeProgramEngine() {
  // A factory, when set, replaces the whole engine, and the local address setting is then not
  // read.
  if (engineFactory()) return engineFactory()();
  webrtc::gst::GstEngineOptions options;
  options.localAddresses = mediaLocalAddresses();
  return std::make_unique<webrtc::gst::GstWebRtcEngine>(std::move(options));
}

void CachedBackupCredentials::refresh() {
  // The coroutine gets this and the alive flag as parameters, not captures: parameters are kept in
  // its frame, whereas a lambda's captures would be gone once the temporary lambda is destroyed.
  core::spawn(
      [](CachedBackupCredentials* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        auto& store = managers::CredentialsManager::instance();
        const std::optional<managers::BackupCredentials> read = co_await store.getCredentials();
        const QString info = co_await store.getCredentialInfo();
        // The holder may be deleted during either await, so the flag is read after both and before
        // self is touched. Until then the old credentials stay in place.
        if (!*alive) co_return;
        self->info_ = info;
        // Nothing stored clears the cached credentials, but the info text just read is kept.
        if (!read) {
          self->credentials_.reset();
          co_return;
        }
        self->credentials_ = sip::BackupCredentials{read->username, read->password, read->deviceType,
                                                    read->urls.value_or(QStringList())};
      }(this, alive_),
      "backup credentials");
}

void AppBlocOnlineSink::sendOnlineEvent() {
  if (app_) app_->add(bloc::AppOnlineModeEvent{});
}

// A call's media (its pipeline, its buffers and a dozen or so threads) goes a moment after
// the call ends; the free pages it leaves in the allocator's arenas are then handed back
// to the system, so a call's memory does not stay resident until the next one.
class CallSession::MemoryAfterCalls final : public sip::CallManagerListener {
 public:
  static constexpr core::time::Millis kAfterEnd{5000};
  explicit MemoryAfterCalls(sip::CallManager& calls) : calls_(calls) { calls_.addListener(this); }
  ~MemoryAfterCalls() override { calls_.removeListener(this); }
  void callStateChanged(sip::Call&, const sip::CallManagerState& state) override {
    // Other states are ignored. When several calls end close together, each end puts a new
    // five-second timer in release_, the only one held.
    if (state.state != sip::CallStateEnum::ENDED && state.state != sip::CallStateEnum::FAILED) return;
    release_ = core::time::singleShot(kAfterEnd, nullptr, [] { process_memory::releaseFreeMemoryInBackground(); });
  }
  void transportStateChanged(const sip::TransportState&) override {}
  void registrationStateChanged(const sip::RegistrationState&) override {}

 private:
  sip::CallManager& calls_;
  core::time::Timer release_;
};

// The order matters. The engine and the managers are joined first, then the ports are filled, then
// the state machine is made from them, and only after that do user states begin to flow. A manager
// not given in the sources is taken from its process-wide instance.
CallSession::CallSession(CallSessionSources s, QObject* parent)
    : QObject(parent),
      engine_(std::move(s.engine)),
      callManager_(s.callManager ? s.callManager : &sip::CallManager::instance()),
      registrations_(s.registrationManager ? s.registrationManager : &sip::RegistrationManager::instance()),
      sounds_(s.sounds ? s.sounds : &sip::CallSounds::instance()),
      feeds_(new bloc::CallFeeds(this)) {
  // Made now, not at the first call: the engine prepares what every call needs in the background.
  if (!engine_) engine_ = makeProgramEngine();
  callManager_->setWebRtcEngine(engine_.get());
  // Unset keeps the manager's default servers.
  if (auto servers = sip::iceServersSetting()) callManager_->iceServers = std::move(*servers);
  callManager_->setConnectivity(s.connectivity);
  callManager_->setBackupCredentials(&backup_);

  // Every start brings the sounds and ringing, then the registration manager.
  sounds_->setConnectivity(s.connectivity);
  sounds_->setCallManager(callManager_);
  registrations_->setCallManager(callManager_);
  registrations_->setConnectivity(s.connectivity);
  registrations_->setSleepSource(s.sleep);
  // Kept as a member because the registration manager is given only a raw pointer; the destructor
  // takes it back.
  signedIn_ = std::make_unique<core::lifecycle::FunctionSignedInFlag>(std::move(s.isLoggedIn));
  registrations_->setSignedInFlag(signedIn_.get());
  // An incoming call rings and comes forward by the window and the application's state.
  auto& inbound = sip::DesktopInboundCallManager::instance();
  inbound.setCallManager(callManager_);
  // Without a window, no window control is made and the inbound manager's window is left as it
  // was; the destructor checks the same thing before clearing it.
  if (s.window) {
    window_ = std::make_unique<WidgetWindowControl>(s.window);
    inbound.setWindow(window_.get());
  }
  lifecycle_ = new QtAppLifecycle(this);
  inbound.setLifecycle(lifecycle_);
  sip::CallManagerStartHook hook;
  sounds_->installInto(hook);
  registrations_->installInto(hook);
  callManager_->setStartHook(std::move(hook));

  bloc::CallBlocPorts ports;
  // Sets the hooks that need no session data. The engine goes in as a raw pointer, so the state
  // machine has to be destroyed before the engine.
  fillCallBlocPorts(ports, engine_.get());
  ports.user = std::move(s.userPort);
  ports.backupCredentials = &backup_;
  ports.sipEndpoint = sip::sipWebSocketEndpointSetting();
  // The application holder follows the calls (badges, panels, failures) through the
  // bridge; its stream arrives over the feeds the program made it with (its child).
  auto* appFeeds = s.app ? s.app->findChild<bloc::AppFeeds*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  // Only this branch makes the bridge, so lastCall and currentCall stay empty for a session whose
  // application holder has no feeds.
  if (appFeeds) {
    bridge_ = std::make_unique<bloc::CallAppBridge>(*callManager_, s.app, *appFeeds);
    ports.app = bridge_->sink();
  } else {
    // Without the bridge just failures are reported: to the application holder if it still lives,
    // else to the plain callback if one was given.
    QPointer<bloc::AppBloc> app = s.app;
    auto showFailed = std::move(s.showCallFailed);
    ports.app.showCallFailed = [app, showFailed](const QString& message, const bloc::CallPtr&) {
      if (app) app->add(bloc::AppShowCallFailedEvent{message, {}});
      else if (showFailed) showFailed(message);
    };
  }
  if (QPointer<bloc::BrowserExtensionBloc> extension = s.browserExtension) {
    // The extension can be deleted before the session, so the hook checks its guarded pointer each
    // time.
    ports.browserExtension = [extension](const bloc::BrowserExtensionContentStateEvent& e) {
      if (extension) extension->add(e);
    };
  }
  QPointer<platform::window::AppWindow> appWindow = s.appWindow;
  ports.notifyIncomingCall = [appWindow] {
    if (appWindow) appWindow->notifyIncomingCall();
  };
  // The ports are moved in here, so every hook has to be set above this line.
  callBloc_ = std::make_unique<bloc::CallBloc>(*callManager_, std::move(ports),
                                               std::make_shared<launcher::UrlLauncher>(), feeds_);

  backup_.refresh();
  if (s.users) {
    auto* feeds = feeds_;
    // The single path by which user states reach the state machine; the credentials refresh is
    // started first but does not hold the state back.
    auto forward = [this, feeds](const bloc::UserState& state) {
      backup_.refresh();
      Q_EMIT feeds->userState(state);
    };
    s.users->listen(this, forward);
    if (s.userFetches) {
      const auto* users = s.users;
      connect(s.userFetches, &bloc::UserFetchStatusStream::changed, this,
              [this, users, forward](bloc::UserFetchStatusEnum status) {
                // Needed when the state machine has not started, for instance after signOut
                // cleared the flag: a finished fetch then passes on the present state again. Once
                // started, the listener above is enough.
                if (status != bloc::UserFetchStatusEnum::fetched || callBloc_->hasStarted()) return;
                if (users->state().isFetched()) forward(users->state());
              });
    }
    // A user fetched before the session was made still starts it.
    if (s.users->state().isFetched()) {
      const bloc::UserState now = s.users->state();
      // Queued, so it runs from the event loop after the constructor has returned and wireCalls
      // has connected its feeds. Qt drops it if the session is deleted first.
      QMetaObject::invokeMethod(this, [forward, now] { forward(now); }, Qt::QueuedConnection);
    }
  }
  memoryAfterCalls_ = std::make_unique<MemoryAfterCalls>(*callManager_);
  g_current = this;
  // Comes last, when the state machine is complete, because from here on the dial pages can reach
  // it.
  dial::setProgramCallBloc(callBloc_.get());
}

CallSession::~CallSession() {
  // Takes its listener off the call manager before anything is stopped, so the stop below starts
  // no memory timer.
  memoryAfterCalls_.reset();
  // Cleared only if it is still this session's own; one set by a newer session is left in place.
  if (dial::programCallBloc() == callBloc_.get()) dial::setProgramCallBloc(nullptr);
  // The state machine goes before the bridge because its ports hold the bridge's sink.
  callBloc_.reset();
  bridge_.reset();
  // The hook is emptied before the stop, so a later start does not bring in what this session
  // installed.
  callManager_->setStartHook({});
  // Stopped while the engine still exists; a manager without a user agent has nothing to stop.
  if (callManager_->ua()) callManager_->stop();
  // From here the managers, which may outlive the session, lose their pointers to its members.
  // Those members are destroyed only after this body ends.
  callManager_->setWebRtcEngine(nullptr);
  callManager_->setBackupCredentials(nullptr);
  registrations_->setSignedInFlag(nullptr);
  registrations_->setAppBloc(nullptr);
  auto& inbound = sip::DesktopInboundCallManager::instance();
  if (window_) inbound.setWindow(nullptr);
  inbound.setLifecycle(nullptr);
}

void CallSession::giveAppBloc(bloc::AppBloc* app) {
  // Making a new sink destroys the former one, so the new pointer has to be handed over straight
  // after.
  online_ = std::make_unique<AppBlocOnlineSink>(app);
  registrations_->setAppBloc(online_.get());
}

CallSession* CallSession::current() { return g_current.data(); }

bloc::CallRef CallSession::lastCall() {
  // Calling back() on an empty list is undefined, so that case is answered first with an empty
  // reference.
  if (!bridge_ || callManager_->callList.empty()) return {};
  return bridge_->appCallOf(callManager_->callList.back());
}

void CallSession::signOut() {
  Log::d(QStringLiteral("CallSession: sign-out, stopping the call manager"));
  callManager_->stopAndLogout();
  // Clearing the flag lets the next fetched user start the state machine again.
  callBloc_->setHasStarted(false);
}

void setCallEngineFactory(std::function<std::unique_ptr<webrtc::WebRtcEngine>()> factory) {
  // Affects only engines made from now on; a session that already has one keeps it.
  engineFactory() = std::move(factory);
}

std::optional<QString> webRtcDeviceId(webrtc::WebRtcEngine& engine, const QString& name, const QString& kind) {
  // The devices are listed anew on each call, so one plugged in since is found too.
  return AudioSettingBloc::findWebRTCDeviceId(engine.mediaDevices().enumerateDevices(), name, kind);
}

void fillCallBlocPorts(bloc::CallBlocPorts& ports, webrtc::WebRtcEngine* engine) {
  ports.getWebRTCDeviceId = [engine](const QString& name, const QString& kind) -> std::optional<QString> {
    // No engine or no name means no particular device can be looked up.
    if (!engine || name.isEmpty()) return std::nullopt;
    return webRtcDeviceId(*engine, name, kind);
  };
  ports.isDialpad = [] {
    auto* tabs = bloc::nav::bottomNav();
    // False also while there is no bottom navigation.
    return tabs && tabs->index() == bloc::KEYPAD;
  };
  ports.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  ports.navigateToCallDetails = [](const Json& extra) { bloc::nav::navigateToCallDetails(extra); };
  // Sent only where usage reports are configured (the reporter drops them otherwise).
  ports.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.kit.createNativeInboundManager = [] {
    // Process-wide like the plug-in it serves; every hook reaches the managers of
    // the moment, so a replaced call or registration manager is followed.
    sip::CallNativeInboundManager::Environment env;
    env.isLoggedIn = [] { return bloc::ServiceClient::isLoggedIn(); };
    env.registration.resetHandleAndroidNotfication = [] {
      sip::RegistrationManager::instance().resetHandleAndroidNotfication();
    };
    env.registration.resumeUnregisrationsAfterCallEnds = [] {
      sip::RegistrationManager::instance().resumeUnregisrationsAfterCallEnds();
    };
    env.registration.unregisterBeforeGoingInactive = [] {
      sip::RegistrationManager::instance().unregisterBeforeGoingInactive();
    };
    env.registration.registerForMobileBeforeCallNotfication = [] {
      sip::RegistrationManager::instance().registerForMobileBeforeCallNotfication();
    };
    env.registration.pauseRegistrationAttempts = [](bool pause) {
      sip::RegistrationManager::instance().setPauseRegistrationAttempts(pause);
    };
    // The hooks have to be in place before this line, since the environment is moved into the
    // call.
    sip::CallNativeInboundManager::instance(std::move(env));
  };
  ports.kit.hasPendingNotification = []() -> QCoro::Task<bool> {
    co_return sip::CallNativeInboundManager::instance().hasPendingAndroidNotification();
  };
  ports.kit.firstPendingCallData = []() -> QCoro::Task<std::optional<Json>> {
    co_return co_await KestrelioKit::getFirstPendingCallData();
  };
  ports.lookups = programCallLookups();
}

void wireCalls(QWidget* window, platform::window::AppWindow* appWindow) {
  // The slot's function may run much later, so the windows are held by guarded pointers and read
  // only when the session is made; a window closed by then arrives as null.
  QPointer<QWidget> guarded(window);
  QPointer<platform::window::AppWindow> guardedAppWindow(appWindow);
  HolderSlots::fill(Holder::CallBloc, [guarded, guardedAppWindow](HolderSlots& slots) -> QObject* {
    managers::installCallSoundsLocale();
    CallSessionSources sources;
    // A slot that is empty or holds another type leaves all three user sources unset, and the
    // session then listens to no user.
    auto* users = dynamic_cast<bloc::UserBloc*>(slots.get(Holder::UserBloc));
    if (users) {
      sources.users = users;
      sources.userFetches = &users->isUserFetchedStream();
      sources.userPort = bloc::callUserPortOf(*users);
    }
    sources.connectivity = &connectivity::ConnectionManager::instance();
    sources.sleep = &desktop_sleep::DesktopAppLifecycleTracker::instance();
    // A function, so the registration manager gets the sign-in state of the moment and not the one
    // at start-up.
    sources.isLoggedIn = [] { return bloc::ServiceClient::isLoggedIn(); };
    sources.app = slots.appBloc();
    sources.window = guarded.data();
    sources.appWindow = guardedAppWindow.data();
    sources.browserExtension = dynamic_cast<bloc::BrowserExtensionBloc*>(slots.get(Holder::BrowserExtensionBloc));
    auto* session = new CallSession(std::move(sources));
    // The call state machine moves a running call to each newly chosen microphone.
    if (auto* audio = qobject_cast<AudioSettingBloc*>(slots.get(Holder::AudioSettingBloc)))
      QObject::connect(audio, &AudioSettingBloc::eventPublished, session->feeds(), &bloc::CallFeeds::audioSettingEvent);
    // The company's pushed calls: a supervisor's party on a monitoring leg (its banner
    // and grid), and the user's own call's campaign fields.
    QObject::connect(&managers::SubscriptionManager::instance(), &managers::SubscriptionManager::liveFeedStream,
                     session->feeds(), &bloc::CallFeeds::externalCall);
    // Made without a parent and handed to the slot by this return.
    return session;
  });
}

bloc::CallRef CallSession::currentCall() {
  // The manager's active call, whereas lastCall takes the end of the call list; the two can differ
  // when there are several calls.
  if (!bridge_ || !callManager_->activeCall()) return nullptr;
  return bridge_->appCallOf(callManager_->activeCall());
}

// Hooks that need a session look it up when they run. Without one, actions do nothing, questions
// answer false and call references are empty.
void fillCallPorts(bloc::AppBlocPorts& ports) {
  ports.lastCall = [] {
    auto* s = CallSession::current();
    return s ? s->currentCall() : bloc::CallRef();
  };
  // Once per failure event, so a second identical failure shows again.
  ports.showCallFailedToast = [](const QString& message) { AppMessage::showToast(message); };
  // This and clearCallBlocStarted are the two halves of CallSession::signOut, offered apart so
  // that the application holder can run each at its own step.
  ports.stopCallManagerAndLogout = [] {
    if (auto* s = CallSession::current()) s->callManager().stopAndLogout();
  };
  ports.clearCallBlocStarted = [] {
    if (auto* s = CallSession::current()) s->callBloc().setHasStarted(false);
  };
  ports.userAgentRegisteredAndConnected = [] {
    auto* s = CallSession::current();
    if (!s) return false;
    const auto* ua = s->callManager().ua();
    // Both are required: a user agent that is registered but has lost its connection answers
    // false.
    return ua && ua->isRegistered() && ua->isConnected();
  };
  ports.giveToRegistrationManager = [](bloc::AppBloc& app) {
    // Creates the sink through which the registration manager sends its online event to the
    // application holder.
    if (auto* s = CallSession::current()) s->giveAppBloc(&app);
  };
  ports.checkForNotificationBeforeNavigation = [] {
    auto* s = CallSession::current();
    return s && s->callBloc().checkForNotificationBeforeNavigationNow();
  };
  ports.lastCall = []() -> bloc::CallRef {
    auto* s = CallSession::current();
    return s ? s->lastCall() : bloc::CallRef();
  };
}

}  // namespace app
