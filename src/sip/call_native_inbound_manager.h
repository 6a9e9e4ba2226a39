#pragma once
// Carries the call-kit plug-in's own call actions (accept, decline, end, mute,
// speaker) to the live calls of the call manager, matched by the call's UUID,
// and has the call-state connector polled when the plug-in asks whether a
// ringing call was answered elsewhere. Not a listener of the call manager: an
// action that comes before its INVITE waits (at most 10 s) for the call manager
// to publish a call with that UUID.

#include "core/coro/lifetime.h"
#include "core/json.h"
#include "core/time/clock.h"
#include "kestrelio_kit/call_connector_service.h"
#include "kestrelio_kit/kit_call_event.h"
#include "sip/call_manager_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace sip {

class Call;
class CallManager;
class RegistrationManager;

// What the native path asks of the registration manager; each may be absent.
struct NativeRegistrationHooks {
  std::function<void()> resetHandleAndroidNotfication;
  std::function<void()> resumeUnregisrationsAfterCallEnds;
  std::function<void()> unregisterBeforeGoingInactive;
  std::function<void()> registerForMobileBeforeCallNotfication;
  std::function<void(bool)> pauseRegistrationAttempts;
  // All of them from the registration manager.
  static NativeRegistrationHooks from(RegistrationManager& manager);
};

class CallNativeInboundManager final : public QObject {
  Q_OBJECT
 public:
  struct Environment {
    CallManager* callManager = nullptr;         // the process-wide one when absent
    CallConnectorService* connector = nullptr;  // likewise
    std::function<bool()> isLoggedIn;           // the signed-in flag
    NativeRegistrationHooks registration;
  };

  static constexpr core::time::Millis kInviteWait{10000};
  static constexpr core::time::Millis kAudioSessionSettle{500};
  static constexpr core::time::Millis kMicrophoneSettle{300};
  static constexpr core::time::Millis kSpeakerSettle{600};
  static constexpr core::time::Millis kEndDelay{1000};

  // The process-wide manager; the first call sets it up with `environment`
  // (later calls ignore it).
  static CallNativeInboundManager& instance(Environment environment);
  static CallNativeInboundManager& instance() { return instance(Environment()); }

  explicit CallNativeInboundManager(Environment environment);
  ~CallNativeInboundManager() override;

  // Subscribes to the plug-in's events and registers the polling callback.
  void initialize();

  bool hasPendingAndroidNotification() const { return false; }
  QCoro::Task<> acceptCall(QString uuid);
  QCoro::Task<> declineCall(QString uuid);
  QCoro::Task<> callEndedHandler(QString uuid);
  QCoro::Task<> callToggleMuteHandler(QString uuid, Json body);
  QCoro::Task<> callToggleSpeakerHandler(QString uuid, Json body);
  void sendDtmf(const QString& uuid);
  std::shared_ptr<Call> findCallByUuid5(const QString& uuid) const;
  std::shared_ptr<Call> getSecondaryCall(const QString& uuid) const;
  void maybeUnregister(bool clearMaps = true);
  void clearMaps();
  void endCall(const QString& uuid, int statusCode);
  void handleTimeout(const QString& uuid);
  static CallEndReason endReasonFor(int statusCode);

  // A one-shot promise of the call of a UUID.
  struct InviteCompleter {
    bool completed = false;
    std::shared_ptr<Call> call;
    std::vector<std::function<void()>> waiters;
    void complete(std::shared_ptr<Call> c);
  };

  QHash<QString, std::shared_ptr<InviteCompleter>> inviteCompleters;
  QHash<QString, bool> acceptClicked;
  QHash<QString, bool> declineClicked;
  QHash<QString, bool> endedCalls;
  QHash<QString, QPointer<CallConnectorStream>> pollingSubscriptions;
  bool isLoggedInAtCreation = false;
  bool hasPendingNotification = false;
  bool registrationCompleted = false;
  RegistrationStateEnum registrationState = RegistrationStateEnum::REGISTERED;

 private:
  CallManager& cm() const;
  CallConnectorService& connector() const;
  bool uaRegistered() const;
  bool loggedIn() const { return env_.isLoggedIn && env_.isLoggedIn(); }
  void onEvent(const std::optional<kit::CallEvent>& event);
  void onCallManagerEvent();
  // The call of the UUID once its promise completes, none after 10 s (then the
  // time-out handling runs unless the UUID ended meanwhile).
  QCoro::Task<std::shared_ptr<Call>> waitForInvite(QString uuid, std::shared_ptr<InviteCompleter> completer);
  QCoro::Task<> safeAnswerCall(std::shared_ptr<Call> call);
  void startCallConnectorPolling(const QString& uuid, const QString& callId);
  void stopCallConnectorPolling(const QString& uuid);
  void handleCallAnsweredElsewhere(const QString& uuid);
  void initRegCompleter();
  QCoro::Task<> waitForRegistration();

  Environment env_;
  bool initialized_ = false;
  QMetaObject::Connection events_;
  QMetaObject::Connection callEvents_;
  core::Lifetime lifetime_;
};

}  // namespace sip
