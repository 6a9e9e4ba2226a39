#pragma once
// Keeps the softphone registered without the user's help. It hears the call
// manager's registration and transport states, the connectivity monitor and the
// desktop sleep tracker, and decides when to register again: a fail-over timer
// after every start, a bounded ladder of retries, a one-second guard against
// duplicate decisions and one second between attempts. An attempt is always a
// full restart of the call manager with its stored configuration.

#include "core/lifecycle/desktop_lifecycle.h"
#include "core/lifecycle/online_event_sink.h"
#include "core/lifecycle/signed_in_flag.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "sip/call_manager_types.h"
#include "sip/connectivity_source.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace sip {

class CallManager;
struct CallManagerStartHook;

class RegistrationManager final : public CallManagerListener {
 public:
  static constexpr int kMaxRetries = 12;
  static constexpr core::time::Millis kFailOver{20000};
  static constexpr qint64 kAttemptSpacingMs = 1000;

  // The one instance (or the one a test installed); created at first use.
  static RegistrationManager& instance();
  static void setInstanceForTests(RegistrationManager* replacement);

  RegistrationManager();
  ~RegistrationManager() override;
  RegistrationManager(const RegistrationManager&) = delete;
  RegistrationManager& operator=(const RegistrationManager&) = delete;

  // The environment; none of these is owned. The connectivity stream is followed
  // from the moment it is set, for the life of the manager.
  void setConnectivity(ConnectivitySource* source);
  void setSleepSource(core::lifecycle::SleepStateSource* source) { sleep_ = source; }
  void setSignedInFlag(const core::lifecycle::SignedInFlag* flag) { signedIn_ = flag; }
  // The application state holder, once it is ready to dial.
  void setAppBloc(core::lifecycle::OnlineEventSink* sink) { appBloc_ = sink; }
  // The call manager worked on; the process-wide one unless set.
  void setCallManager(CallManager* manager) { callManager_ = manager; }
  // The SIP WebSocket endpoint setting (secure WebSocket, port 19306, "/ws").
  // Empty: $KQ_SIP_WEBSOCKET_URL, else the endpoint of the call manager's stored configuration.
  QString endpointSetting;

  // Puts this manager into every start of the call manager: it joins the start's
  // listeners (after those the hook already brings), arms the fail-over, starts
  // after each start and stops at sign-out.
  void installInto(CallManagerStartHook& hook);

  void start();
  void stop();
  void initFailOverTimer();

  // CallManagerListener.
  void callStateChanged(Call&, const CallManagerState&) override {}
  void transportStateChanged(const TransportState& state) override;
  void registrationStateChanged(const RegistrationState& state) override;

  bool pauseRegistrationAttempts() const { return pauseRegistrationAttempts_; }
  void setPauseRegistrationAttempts(bool value);

  void register_(bool toggleEndpoint);
  QString getEndpoint(bool toggleEndpoint) const;
  bool isRedundantRegistration(qint64 nowMs);

  // The native inbound-call path.
  void registerForMobileBeforeCallNotfication();
  void unregisterBeforeGoingInactive();
  void resumeUnregisrationsAfterCallEnds();
  void resetHandleAndroidNotfication();

  // State, readable for the log and for tests.
  std::optional<core::DateTime> registrationStateTime;
  RegistrationStateEnum registrationState = RegistrationStateEnum::UNREGISTERED;
  TransportStateEnum transportState = TransportStateEnum::NONE;
  qint64 retryCount = 0;
  bool isSleeping = false;
  bool registrationInProgress = false;
  std::optional<qint64> lastRegistrationAttempt;  // monotonic ms
  bool isStopped = true;
  std::optional<qint64> lastRetryCheck;  // monotonic ms
  bool hasPendingAndroidNotification = false;
  core::lifecycle::DesktopLifecycleState desktopLifecycleState = core::lifecycle::DesktopLifecycleState::active;
  bool suspendedForCallNotification = false;
  bool desktopTrackingStarted = false;
  bool retryPending() const { return retryTimer_.isActive(); }
  bool failOverArmed() const { return failOverTimer_.isActive(); }

 private:
  CallManager& cm() const;
  bool signedIn() const;
  bool online() const;
  bool sleepingNow() const;
  bool _shouldAttemptRetry();
  void onRetryTimer();
  bool _tryStartRegistration();
  void _resetConnectionFlags();
  void resetRetryCount();
  void onConnectivity(bool online);
  void onDesktopState(core::lifecycle::DesktopLifecycleState state);
  void resetListeners();

  CallManager* callManager_ = nullptr;
  QPointer<ConnectivitySource> connectivity_;
  QMetaObject::Connection connectivityConnection_;
  std::optional<bool> lastConnectivity_;
  core::lifecycle::SleepStateSource* sleep_ = nullptr;
  std::optional<core::lifecycle::SleepStateSource::ListenerId> sleepListener_;
  const core::lifecycle::SignedInFlag* signedIn_ = nullptr;
  core::lifecycle::OnlineEventSink* appBloc_ = nullptr;
  bool pauseRegistrationAttempts_ = false;
  core::time::Timer retryTimer_;
  core::time::Timer failOverTimer_;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sip
