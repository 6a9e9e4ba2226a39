#pragma once
// The call state machine between the call manager and the screens: turns the
// manager's session events into the call states the screens render, turns the user's
// requests into call-manager operations with their guards and messages, gives calls
// their contact or colleague and their back-end record, and opens a finished call's
// details and notes.
//
// Handlers run as their events arrive and interleave at their waits, all on the one
// event loop; a handler emits only while the machine is open.

#include "bloc/call/call_bloc_ports.h"
#include "bloc/call/call_event.h"
#include "bloc/call/call_state.h"
#include "core/bloc/bloc.h"
#include "core/time/clock.h"
#include "graphql/schema_extensions.h"
#include "sip/call_manager.h"

#include <QObject>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

namespace bloc {

// The machine's own broadcast streams.
class CallBlocStreams : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  // CallReadyToRecordEvent, for the call-recording holder.
  void event(bloc::CallEventPtr event);
  // Seconds of the running call, one value a second.
  void callTimerSeconds(int seconds);
};

class CallBloc : public core::bloc::Bloc<CallBlocState> {
 public:
  // feeds may be null (nothing followed but the call manager). The launcher opens CRM
  // records that do not go through the browser extension: it has one implementation,
  // so it is no optional port but an argument (tests give it their opener).
  CallBloc(sip::CallManager& callManager, CallBlocPorts ports, std::shared_ptr<launcher::UrlLauncher> urlLauncher,
           CallFeeds* feeds = nullptr);
  ~CallBloc() override;

  CallBlocStreams& streams() { return streams_; }
  int callSeconds() const { return callSeconds_; }

  bool hasStarted() const { return hasStarted_; }
  void setHasStarted(bool started) { hasStarted_ = started; }
  const QString& dialledNumber() const { return dialledNumber_; }
  graphql::CallDirection cdrCallDirection() const { return cdrCallDirection_; }
  const std::optional<graphql::LiveFeed>& currentLiveFeed() const { return currentLiveFeed_; }

  // Click-to-call contact preferred by the lookups.
  void setC2CContactId(std::optional<QString> id) { c2cContactId_ = std::move(id); }
  void resetC2CContactId() { c2cContactId_.reset(); }
  const std::optional<QString>& c2cContactId() const { return c2cContactId_; }
  bool isC2CContactIdNotNullORNotEmpty() const { return c2cContactId_ && !c2cContactId_->isEmpty(); }

  // False the first time (and from then on the pending flag, which stays false).
  QCoro::Task<bool> checkForNotificationBeforeNavigation();
  bool checkForNotificationBeforeNavigationNow();
  // What the machine was built with (the program's composition check reads it).
  const CallBlocPorts& ports() const { return ports_; }
  QCoro::Task<> handleNotification();

  // The guards of the call and hold requests (store the time only when they let it pass).
  bool isRedundantCall(const core::DateTime& now);
  bool isRedundantHold(const core::DateTime& now);

  // Lookups.
  QCoro::Task<std::optional<entities::Contact>> lookupContactByPhoneNumber(QString number, ContactPhoneLookup options);
  QCoro::Task<QString> lookupContactNameByPhoneNumber(QString number);
  QCoro::Task<std::optional<entities::Contact>> findContactByPhoneNumberAndUpdateCall(
      CallPtr call, std::optional<QString> contactId = std::nullopt);
  QCoro::Task<std::optional<entities::Contact>> lookupContactForCampaignCall(QString platformCallId);
  QCoro::Task<> lookupContact(CallPtr call, bool openCrm);
  // Notes the calls listed now but not in `before` as placed with a chosen contact.
  void rememberChosenContactCalls(const QSet<QString>& before);
  void fetchTeammateNameAndUpdate(CallPtr call);
  QCoro::Task<> openCrmDeeplink(entities::Contact contact, bool openNote);
  void openExtension(const entities::Contact& contact, bool openNote);
  QCoro::Task<> updateCallId(CallPtr call);
  QCoro::Task<std::optional<graphql::CallIdFragment>> queryCallDataWithRetry(CallPtr call, int tries);
  QCoro::Task<> createContactMapping(CallPtr call);
  bool shouldShowNotesAfterCall() const;

  // The SIP event routine, for every event of the call manager's stream.
  QCoro::Task<> handleCallEvent(bloc::CallEventPtr event);

  static inline const QString kTransferFailed = QStringLiteral("Transfer failed");
  static constexpr core::time::Millis kNotificationClear{10000};
  static constexpr core::time::Millis kNotificationTimeout{20000};
  static constexpr core::time::Millis kRecordRetryWait{200};
  static constexpr int kRecordTries = 5;
  static constexpr core::time::Millis kNotesDelay{400};
  static constexpr core::time::Millis kFailedResetDelay{100};

 protected:
  void onClose() override;

 private:
  void registerHandlers();
  void onUserState(const UserState& state);
  void startCallManagerWithCredentials(const UserState& state);
  void onAudioSettingEvent(AudioSettingEventKind kind, const QString& inputDeviceName);
  QCoro::Task<> onExternalCall(graphql::ExternalCallSubscription event);
  void onCallManagerStart(const CallManagerStartEvent& e);
  void startTimer();
  std::vector<Participant> participantsFor(const CallPtr& call) const;
  QCoro::Task<std::vector<Participant>> contactOfRingingCall(CallPtr call, Json participantJson,
                                                             std::vector<Participant> shown);

  void onConnecting(const CallConnectingEvent& e);
  void onInCallChange(const CallManagerEvent& e);
  void onMutedChange(const CallManagerEvent& e);
  void onFailed(const CallFailedEvent& e);
  QCoro::Task<> onConfirmed(CallConfirmedEvent e);
  QCoro::Task<> onEnded(CallEndedEvent e);
  void onContactUpdate(const CallUpdateContactUpdateEvent& e);
  void onNotification(const CallInboundConnectingNotificationEvent& e);
  void onClearNotification();
  QCoro::Task<> onMakeCall(OnMakeCallEvent e);
  QCoro::Task<> onAdd2Call(OnAdd2CallEvent e);
  void onHangup(const CallPtr& call, bool decline);
  QCoro::Task<> onAccept(OnAcceptCallEvent e);
  QCoro::Task<> onHoldOrUnhold(CallPtr call, bool hold);
  QCoro::Task<> onContactNameSearch(OnContactNameSearchEvent e);
  QCoro::Task<> onC2C(C2CDeskPhoneCallEvent e);
  void openCallDetails(const CallPtr& call, const Participant* otherParty, const QString& contactId,
                       const QString& contactName);

  void showCallFailed(const QString& message, const CallPtr& call);
  void later(core::time::Millis delay, std::function<void()> fn);
  QString userExtension() const;
  bool crmRestricted() const;

  sip::CallManager& callManager_;
  CallBlocPorts ports_;
  std::shared_ptr<launcher::UrlLauncher> urlLauncher_;
  CallBlocStreams streams_;
  QObject context_;
  int callSeconds_ = 0;
  core::time::Timer callTimer_;
  bool hasStarted_ = false;
  QString dialledNumber_;
  std::optional<core::DateTime> lastCallActionTime_;
  graphql::CallDirection cdrCallDirection_ = graphql::CallDirection::Unknown;
  std::optional<QString> c2cContactId_;
  std::optional<graphql::LiveFeed> currentLiveFeed_;
  QSet<QString> processedSessionIds_;
  QSet<QString> processedProgressCallIds_;
  // Calls placed with a contact the user chose (not one a look-up found): they keep it.
  QSet<QString> chosenContactCallIds_;
  core::time::Timer notificationTimer_;
  core::time::Timer notificationTimeoutTimer_;
  bool notificationChecked_ = false;
  bool pendingNotification_ = false;
  std::vector<core::time::Timer> timers_;
  QList<QMetaObject::Connection> subscriptions_;
  QString lastStateName_;
};

}  // namespace bloc
