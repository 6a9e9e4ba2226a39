#pragma once
// The process-wide telephony service: owns the user agent of the account's SIP
// credentials, keeps one live record per call session, turns the user agent's
// and the sessions' events into call, transport and registration states, and
// reports each call state first to its listeners and then, as the event itself,
// on the call event stream.

#include "core/json.h"
#include "core/time/clock.h"
#include "sip/call.h"
#include "sip/call_event.h"
#include "sip/call_manager_hooks.h"
#include "sip/call_manager_types.h"
#include "sip/config.h"
#include "sip/event_manager/event_manager.h"
#include "sip/event_manager/events.h"
#include "sip/transport_type.h"
#include "sip/transports/web_socket_settings.h"
#include "sip/connectivity_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <vector>

namespace webrtc {
class WebRtcEngine;
}

namespace sip {

class IncomingResponse;
class UA;

// What a start needs, kept for restarts. Its text form never holds the password.
struct CallManagerConfig {
  QString endpoint;
  QString authUser;
  QString password;
  QString transportSchema;
  TransportType transportType = TransportType::WS;
  std::optional<QString> host;
  std::optional<QString> port;
  QString version;

  // Throws ConfigurationError for a "transportType" that names no member, or a
  // value of the wrong kind.
  static CallManagerConfig fromMap(const Json& map);
  QString toString() const;
};

// The backup SIP credentials kept in the encrypted preferences.
struct BackupCredentials {
  QString username;
  QString password;
  QString deviceType;
  QStringList urls;
};
class BackupCredentialsSource {
 public:
  virtual ~BackupCredentialsSource() = default;
  // None when they are incomplete.
  virtual std::optional<BackupCredentials> getCredentials() = 0;
  // A summary for the log, without the password.
  virtual QString getCredentialInfo() = 0;
};

// The signed-in user's OAuth access token (empty without one); asks for no refresh.
class AccessTokenSource {
 public:
  virtual ~AccessTokenSource() = default;
  virtual QString accessToken() const = 0;
};

// The application package as the User-Agent text names it.
struct PackageInfo {
  QString version = QStringLiteral(KQ_VERSION);
  QString buildNumber = QStringLiteral("1");
};

// What the call control above plugs into every start (sounds, ringing,
// registration keeping). Every member may be absent.
struct CallManagerStartHook {
  // The listeners this start brings; they replace those of the previous start.
  std::function<std::vector<CallManagerListener*>()> listenersForStart;
  // Arms the registration fail-over once the user agent runs.
  std::function<void()> initFailOverTimer;
  // Runs one step of the event loop after the user agent started.
  std::function<void()> startRegistrationManager;
  // At sign-out; stops the user agent in turn. Without it, stop() runs.
  std::function<void()> stopRegistrationManager;
  std::function<void()> stopAllRinging;
  std::function<void()> handleReconnectToCall;
};

class CallManager : public EventManager, public CallManagerHooks {
 public:
  // The one instance (or the one a test installed).
  static CallManager& instance();
  // Tests: makes `replacement` the instance until called again with nullptr.
  static void setInstanceForTests(CallManager* replacement);

  CallManager();
  ~CallManager() override;

  // The environment; none of these is owned.
  void setStartHook(CallManagerStartHook hook) { startHook_ = std::move(hook); }
  void setConnectivity(ConnectivitySource* source);
  void setBackupCredentials(BackupCredentialsSource* source) { backup_ = source; }
  void setAccessTokenSource(AccessTokenSource* source) { accessToken_ = source; }
  AccessTokenSource* accessTokenSource() const { return accessToken_; }
  void setWebRtcEngine(webrtc::WebRtcEngine* engine) { engine_ = engine; }
  void setPackageInfo(PackageInfo info) { package_ = std::move(info); }
  // The base of every WebSocket the start makes (TLS trust in tests).
  WebSocketSettings webSocketDefaults;
  // The ICE servers of every call; three public STUN servers unless changed.
  Json iceServers;
  // Tests: makes the socket of a start instead of a real one.
  std::function<std::shared_ptr<SIPUASocketInterface>(const CallManagerConfig&)> socketFactory;

  CallEventStream& callEvents() { return *callEvents_; }

  // Start and registration.
  QCoro::Task<bool> startWithConfig(CallManagerConfig config);
  QCoro::Task<bool> start(QString authUser, QString endpoint, std::optional<QString> host, QString password,
                          std::optional<QString> port, QString transportSchema, TransportType transportType);
  QCoro::Task<bool> restartWithStoredConfig(QString endpoint);
  QCoro::Task<bool> startNewRegistration();
  QCoro::Task<bool> waitForRegistrationResult();
  static constexpr core::time::Millis kRegistrationWait{30000};
  static constexpr qint64 kRedundantStartMs = 1800;
  void register_();
  QCoro::Task<bool> unregisterAll();
  void stop();
  void stopAndLogout();

  void addListener(CallManagerListener* listener);
  void removeListener(CallManagerListener* listener);
  const std::vector<CallManagerListener*>& listeners() const { return listeners_; }

  bool connected() const;
  bool hasActiveCalls() const override;
  bool isRegistering() const override { return isRegistering_; }
  bool hasMultipleCallsActive() const { return calls_.size() > 1; }
  std::shared_ptr<Call> activeCall() const { return callList.empty() ? nullptr : callList.front(); }
  std::shared_ptr<Call> findCall(const QString& id) const;
  QString queueNameByCallId(const QString& id) const;
  std::shared_ptr<Call> removeCallById(const QString& id);
  bool isFromTerminatedState() const;
  void stopAllRinging();

  // Placing, answering and combining calls.
  QCoro::Task<bool> call(Json participant, bool voiceOnly = true, std::optional<Json> customOptions = std::nullopt);
  QCoro::Task<bool> retryRegisterBeforeCall();
  QCoro::Task<bool> add2Call(Json participant);
  void holdTheTalkingCall();
  void holdAndAccept(const std::shared_ptr<Call>& call);
  void endAndAccept(const std::shared_ptr<Call>& call);
  void swapCall(const std::shared_ptr<Call>& call);
  void terminateCalls();
  void toggleSpeaker();
  // Attended transfer: the consultation call (the active call held first), then
  // the REFER on the original call that hands it to the consultation's far end.
  QCoro::Task<bool> transferCall(Json participant);
  void attendedTransfer(const std::shared_ptr<Call>& call, bool isAttemptingTransfer);
  // What a standard transfer REFER carries: the consultation's far end and its dialog.
  struct ReferData {
    QString target;
    ReplacesDialog replaces;
  };
  std::optional<ReferData> _buildReferOptions(const Call& consultation) const;
  // This side's and the far end's tag of the call's dialog; empty without one.
  static QString _extractFromTag(const Call& call);
  static QString _extractToTag(const Call& call);
  void _attemptSipStandardTransfer(std::shared_ptr<Call> original, std::shared_ptr<Call> consultation, bool flag);
  void _attemptTwcTransfer(std::shared_ptr<Call> original, std::shared_ptr<Call> consultation, bool flag);
  // How long an accepted transfer REFER waits for its final NOTIFY (as long as a
  // non-INVITE transaction may take) before it counts as failed.
  static constexpr core::time::Millis kTransferOutcomeLimit{32000};
  core::time::Millis transferOutcomeLimit = kTransferOutcomeLimit;
  // Merging two calls into a platform conference by a "twc" REFER.
  void mergeToConference(const std::shared_ptr<Call>& call);
  void mergeToExtension(const std::shared_ptr<Call>& call);
  // Completes at the first new session published while the call is a
  // conference leg, or after 3 s.
  QCoro::Task<void> waitForInviteAfterRefer(std::shared_ptr<Call> call);
  QCoro::Task<std::optional<webrtc::MediaStream>> _ensureMediaStream();
  // Fresh call options with the session handlers of this manager.
  CallOptions _options();
  AnswerOptions _answerOptions();

  // Recovery after the transport reconnected, and audio devices of live calls
  // (call_manager_reconnect.cpp).
  void handleReconnectToCall();
  static constexpr qint64 kReconnectDebounceMs = 2000;
  // Re-INVITE with fresh media; a held call is held again before `done` runs.
  void renegotiate(const std::shared_ptr<Call>& call,
                   std::function<void(const std::shared_ptr<IncomingResponse>&)> done, bool iceRestart);
  QCoro::Task<void> _refreshAudioAfterReconnection(std::shared_ptr<Call> call, bool iceRestart);
  QCoro::Task<void> _attemptIceRestart(std::shared_ptr<Call> call);
  void _performAudioRefresh(const std::shared_ptr<Call>& call);
  void _reapplyRemoteAudioStreams(const std::shared_ptr<Call>& call);
  void _checkForIpChangeInResponse(const IncomingResponse& response);
  void updatePublicIpFromVia(const QString& ip, const std::optional<QString>& port);
  bool hasPublicIpChanged(const QString& ip) const;
  // False (logged, nothing changed) when it could not be done.
  QCoro::Task<bool> switchInputDevice(QString deviceId);
  QCoro::Task<bool> setOutputVolume(double volume);
  std::optional<qint64> lastReconnectAt;  // monotonic ms
  std::optional<QString> lastPublicIp;
  std::optional<QString> lastPublicPort;
  // Set while the network was lost since the last handled reconnection: the
  // engine may still call the old candidate pairs connected, but they are gone.
  bool networkLostSinceReconnect = false;
  void watchConnectivityForReconnect();
  // The registration manager's reset of the connection flags.
  void clearRegistering() { isRegistering_ = false; }

 private:
  // The user agent a restart is closing; its transport and registration news is dropped.
  UA* retiringUa_ = nullptr;
  QMetaObject::Connection connectivityWatch_;

 public:

  // State.
  UA* ua() const { return ua_.get(); }
  const Settings& settings() const;
  const std::vector<std::pair<QString, std::shared_ptr<Call>>>& calls() const { return calls_; }
  std::vector<std::shared_ptr<Call>> callList;
  const qint64 createdAtMonotonic;
  RegistrationState registrationState;
  int callRetryCount = 0;
  bool isInitialRegistration = true;
  bool hasInitialRegistrationCompleted = false;
  QString endpoint;
  std::optional<CallManagerConfig> config;
  std::optional<qint64> lastSpeakerToggleAt;  // monotonic ms

  // Whether a start now would be redundant; a start that passes is recorded.
  bool isRedundantRegistration(qint64 nowMs);
  // A far end's REFER is followed only to an extension (digits, at most 6) or a
  // platform "twc" target on our own SIP domain.
  bool isAcceptableReferTarget(const QString& aor) const;
  // A call is connected when its media is.
  static bool isConnected(const Call& call);

 private:
  // The steps of a transfer (call_manager.cpp).
  struct TransferOutcome;
  void _beginTransfer(const Call& original, const Call& consultation);
  void _transferFailed(const std::shared_ptr<Call>& original, const std::shared_ptr<Call>& consultation);
  void _endTransferredLegs(const std::shared_ptr<Call>& original, const std::shared_ptr<Call>& consultation);
  // Fills the REFER's handlers: done on a final 2xx NOTIFY, failed on another final status.
  void _followReferOutcome(ReferOptions& options, std::function<void(const QString&)> done,
                           std::function<void(const QString&)> failed);
  // After the REFER's 202: failed when nothing settled it within transferOutcomeLimit.
  void _awaitFinalNotify(std::shared_ptr<TransferOutcome> outcome, std::function<void(const QString&)> failed);
  template <typename E>
  void notifyCallState(const E& event, CallManagerState state);
  void notifyTransport(const TransportState& state);
  void notifyRegistration(const RegistrationState& state);
  void installUaHandlers(UA& ua);
  void onNewSession(const EventNewRTCSession& event);
  template <typename E>
  void onFailedOrEnded(const E& event);
  void later(core::time::Millis delay, std::function<void()> fn);
  std::shared_ptr<Call> callOf(const CallManagerEvent& event) const;
  void setWebSocketPingInterval();
  void endCallsBeforeRetry();
  QCoro::Task<> merge(std::shared_ptr<Call> chosen, bool byChosen);

  std::unique_ptr<CallEventStream> callEvents_;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<UA> ua_;
  std::vector<std::unique_ptr<UA>> retired_;
  std::unique_ptr<Settings> settings_;
  std::vector<std::pair<QString, std::shared_ptr<Call>>> calls_;
  std::vector<CallManagerListener*> listeners_;
  std::vector<CallManagerListener*> startListeners_;
  bool isRegistering_ = false;
  std::optional<qint64> lastAcceptedStartMs_;
  CallManagerStartHook startHook_;
  QPointer<ConnectivitySource> connectivity_;
  BackupCredentialsSource* backup_ = nullptr;
  AccessTokenSource* accessToken_ = nullptr;
  webrtc::WebRtcEngine* engine_ = nullptr;
  PackageInfo package_;
  std::vector<core::time::Timer> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Ids of the two calls of each transfer under way.
  std::set<QString> transferring_;
};

inline CallManager& callManager() { return CallManager::instance(); }

}  // namespace sip
