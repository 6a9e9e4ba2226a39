#pragma once
// The call side of the program: the media engine, the call manager with what plugs
// into its every start (sounds, ringing, registration keeping), and the call state
// machine the KEYPAD tab dials through. The machine starts the call manager with the
// user's SIP credentials once the user session has fetched the user; sign-out stops
// it and lets the next sign-in start it again.

#include "bloc/app_bloc.h"
#include "bloc/browser_extension_bloc.h"
#include "bloc/call/call_app_bridge.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_state.h"
#include "core/bloc/state_holder.h"
#include "core/lifecycle/online_event_sink.h"
#include "core/lifecycle/signed_in_flag.h"
#include "platform/webrtc/webrtc_engine.h"
#include "sip/call_manager.h"
#include "sip/call_sound_environment.h"
#include "sip/call_sounds.h"
#include "sip/connectivity_source.h"
#include "sip/registration_manager.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace core::lifecycle {
class SleepStateSource;
}
namespace bloc {
class UserFetchStatusStream;
}  // namespace bloc
namespace platform::window {
class AppWindow;
}

namespace app {

// The backup SIP credentials as the call manager reads them (at once): the store is
// read ahead, when the session starts and on every user state, and its last answer kept.
class CachedBackupCredentials final : public sip::BackupCredentialsSource {
 public:
  std::optional<sip::BackupCredentials> getCredentials() override { return credentials_; }
  QString getCredentialInfo() override { return info_; }
  // Reads the store again; the answer replaces the kept one when it arrives.
  void refresh();

 private:
  std::optional<sip::BackupCredentials> credentials_;
  QString info_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~CachedBackupCredentials() override { *alive_ = false; }
};

// AppBloc as the registration manager's receiver of the online event.
class AppBlocOnlineSink final : public core::lifecycle::OnlineEventSink {
 public:
  explicit AppBlocOnlineSink(bloc::AppBloc* app) : app_(app) {}
  void sendOnlineEvent() override;

 private:
  QPointer<bloc::AppBloc> app_;
};

struct CallSessionSources {
  // The user session whose states start the call manager; none follows nothing.
  const core::bloc::StateHolder<bloc::UserState>* users = nullptr;
  // The end of each fetch of the user. A sign-in after a sign-out fetches the same user
  // again, whose state may equal the one the holder still has (and so is not announced):
  // the fetch's end then starts the call manager.
  bloc::UserFetchStatusStream* userFetches = nullptr;
  // The user port of the call state machine (stored user, settings, rights).
  bloc::CallUserPort userPort;
  sip::ConnectivitySource* connectivity = nullptr;
  core::lifecycle::SleepStateSource* sleep = nullptr;
  std::function<bool()> isLoggedIn;
  // The media engine; made here when absent.
  std::unique_ptr<webrtc::WebRtcEngine> engine;
  // The call manager and registration manager worked on; the process's own when absent.
  sip::CallManager* callManager = nullptr;
  sip::RegistrationManager* registrationManager = nullptr;
  // The sounds part of the start hook; the process's own when absent.
  sip::CallSounds* sounds = nullptr;
  // The application holder: call-failed messages, the online event.
  bloc::AppBloc* app = nullptr;
  // The main window an incoming call brings forward; none leaves the ringing's window alone.
  QWidget* window = nullptr;
  // Where the failed-call message goes when there is no application holder.
  std::function<void(const QString& message)> showCallFailed;
  // The browser-extension holder that opens records of the extension's CRM.
  bloc::BrowserExtensionBloc* browserExtension = nullptr;
  // The window's hook for an incoming call (an empty one today).
  platform::window::AppWindow* appWindow = nullptr;
};

// One per program (the root view's call slot); the KEYPAD tab dials through its machine.
class CallSession final : public QObject {
  Q_OBJECT
 public:
  explicit CallSession(CallSessionSources sources, QObject* parent = nullptr);
  ~CallSession() override;

  // The one the program made (none before the root view, or after it went).
  static CallSession* current();

  sip::CallManager& callManager() { return *callManager_; }
  sip::RegistrationManager& registrationManager() { return *registrations_; }
  bloc::CallBloc& callBloc() { return *callBloc_; }
  // The current call as the application holder sees it; none without a call.
  bloc::CallRef currentCall();
  webrtc::WebRtcEngine& engine() { return *engine_; }
  // The streams the call state machine follows besides the call manager's.
  bloc::CallFeeds* feeds() { return feeds_; }
  // The one AppCall per live call the application holder compares (none without an application holder).
  bloc::CallAppBridge* appBridge() { return bridge_.get(); }

  // Sign-out: the call manager stops (calls, registration, user agent) without being
  // waited for, and the next fetched user starts it again.
  void signOut();
  // Ready to dial: the registration manager reports coming online to the application holder.
  void giveAppBloc(bloc::AppBloc* app);
  // The oldest live call as the application holder sees it (none without calls).
  bloc::CallRef lastCall();

 private:
  std::unique_ptr<webrtc::WebRtcEngine> engine_;
  sip::CallManager* callManager_;
  sip::RegistrationManager* registrations_;
  sip::CallSounds* sounds_;
  CachedBackupCredentials backup_;
  std::unique_ptr<core::lifecycle::FunctionSignedInFlag> signedIn_;
  std::unique_ptr<AppBlocOnlineSink> online_;
  std::unique_ptr<sip::MainWindowControl> window_;
  sip::AppLifecycleSource* lifecycle_ = nullptr;
  bloc::CallFeeds* feeds_;
  std::unique_ptr<bloc::CallAppBridge> bridge_;
  std::unique_ptr<bloc::CallBloc> callBloc_;
  class MemoryAfterCalls;
  std::unique_ptr<MemoryAfterCalls> memoryAfterCalls_;
};

// $KQ_MEDIA_LOCAL_ADDRESSES: the addresses (comma-separated IPs) the media gathers its
// candidates on; empty: every interface but loopback. Entries that are no IP are dropped.
QStringList mediaLocalAddresses();
// The engine of the program's session: the test factory's when set, else the real one
// over the system's sound server, on the addresses above.
std::unique_ptr<webrtc::WebRtcEngine> makeProgramEngine();

// Tests: the engine every later program session is given (a tone source, a private
// sound server); the default makes the real one.
void setCallEngineFactory(std::function<std::unique_ptr<webrtc::WebRtcEngine>()> factory);

// Fills the call slot of the root view: the session over the user session, the
// connectivity manager and AppBloc, handed to the KEYPAD tab.
// window: the main window (incoming calls bring it forward); appWindow: its platform
// side, whose incoming-call hook the machine calls.
void wireCalls(QWidget* window = nullptr, platform::window::AppWindow* appWindow = nullptr);

// Starts the program's media library early, away from the event loop (the engine that
// wireCalls makes would otherwise start it there); nothing when a test gave its engine.
void prepareCallEngine();

// The machine's ports that do not depend on a session: navigation, analytics, the
// call-kit plug-in's native inbound path and the look-ups (the others are filled by
// the session from its sources).
void fillCallBlocPorts(bloc::CallBlocPorts& ports, webrtc::WebRtcEngine* engine);

// The WebRTC id of an audio device: the device whose label equals the name, else whose
// label contains it or is contained in it; none when no device of the kind matches.
std::optional<QString> webRtcDeviceId(webrtc::WebRtcEngine& engine, const QString& name, const QString& kind);
// AppBloc's call-control ports over the program's session.
void fillCallPorts(bloc::AppBlocPorts& ports);

}  // namespace app
