/*
 * Keeps the state of the softphone's calls and derives it from three inputs: SIP events of the
 * call manager, user actions and pushed feeds. SIP events go through handleCallEvent, which finds
 * the call and adds a typed event whose handler emits the next state. Once a call is confirmed its
 * record is polled, which brings its ids and then the contact look-ups; when it ends, those ids
 * decide whether call details and notes open. Coroutines take a lifetime guard because the object
 * may be gone when they resume.
 */
#include "bloc/call/call_bloc.h"

#include "graphql/conversions/live_feed.h"
#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "utils/contact_color.h"
#include "utils/phone_number_formatter.h"

#include <QCoro/QCoroTask>

namespace bloc {

using app_logger::Log;
using sip::CallStateEnum;
using utils::ContactColor;
using utils::PhoneNumberFormatter;
using namespace std::chrono_literals;

namespace {

QString identity(const void* p) { return QString::number(reinterpret_cast<quintptr>(p), 16); }

Json firstParticipantJson(const CallPtr& call) {
  if (!call || !call->session || call->session->participants.empty()) return Json::object();
  return call->session->participants.front().toJson();
}

std::vector<Participant> sessionParticipants(const CallPtr& call) {
  if (!call || !call->session) return {};
  return call->session->participants;
}

// The party of a call about to be placed is a contact the user picked (a look-up of a
// typed number never runs for a short one, so on a short number the contact is the pick).
bool isChosenContact(const Json& participant) {
  if (!participant.is_object()) return false;
  // A number or null as id counts as none, and get<std::string>() is reached only once the type is
  // known, since it throws on other JSON types.
  const Json id = participant.value("id", Json());
  if (!id.is_string() || id.get<std::string>().empty()) return false;
  const Json type = participant.value("participantType", Json());
  return type.is_string() && models::participantTypeFromJson(core::qstr(type)) == models::ParticipantTypeEnum::Contact;
}

QSet<QString> callIds(const std::vector<CallPtr>& calls) {
  QSet<QString> ids;
  for (const auto& c : calls)
    if (c) ids.insert(c->id);
  return ids;
}

template <typename S>
S rebuilt(const CallManagerEvent& e) {
  // The states made this way take the same five values, so a handler picks only the state's type
  // and the event's data passes through unchanged.
  return S(e.call, e.callState, e.calls, e.participantJson, e.participants);
}

QString trimmedName(const std::optional<QString>& first, const std::optional<QString>& last) {
  // Trimming removes the joining blank, so a missing part leaves no blank at either end and two
  // missing parts give an empty text.
  return (first.value_or(QString()) + u' ' + last.value_or(QString())).trimmed();
}

// The number without its first "+".
QString withoutPlus(QString number) {
  // Only the first plus goes: "+123" gives "123", and a text without one comes back unchanged.
  const int plus = number.indexOf(u'+');
  if (plus >= 0) number.remove(plus, 1);
  return number;
}

QString text(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  // A missing key, a value that is not text and a map that is no object all read as empty text, so
  // the result cannot tell them apart.
  if (it == map.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

bool wholeSecondsBelow(const std::optional<core::DateTime>& last, const core::DateTime& now, qint64 seconds) {
  if (!last) return false;
  // The division cuts to whole seconds: after 1.9 s the count is 1, which is below 2; after
  // exactly 2.0 s it is 2 and no longer below. A negative difference counts as below too.
  const qint64 whole = now.difference(*last).count() / 1'000'000;
  return whole < seconds;
}

}  // namespace

CallBloc::CallBloc(sip::CallManager& callManager, CallBlocPorts ports, std::shared_ptr<launcher::UrlLauncher> urlLauncher,
                   CallFeeds* feeds)
    : Bloc(CallBlocState(CallInitialState())),
      callManager_(callManager),
      ports_(std::move(ports)),
      urlLauncher_(urlLauncher ? std::move(urlLauncher) : std::make_shared<launcher::UrlLauncher>()) {
  // Without feeds the bloc still follows the call manager, but no user state arrives, so the start
  // has to come as an event.
  if (feeds) {
    Log::d(QStringLiteral("CallBloc: Setting up audio settings subscription with bloc instance: ") + identity(feeds));
    // context_ is the receiver of these connections and the context of the timers, so they end
    // with it; the handles are also kept so that onClose can cut them earlier.
    subscriptions_ << QObject::connect(feeds, &CallFeeds::audioSettingEvent, &context_,
                                       [this](AudioSettingEventKind k, const QString& name) {
                                         onAudioSettingEvent(k, name);
                                       });
    subscriptions_ << QObject::connect(feeds, &CallFeeds::userState, &context_,
                                       [this](const UserState& s) { onUserState(s); });
    subscriptions_ << QObject::connect(feeds, &CallFeeds::externalCall, &context_,
                                       [this](const graphql::ExternalCallSubscription& e) {
                                         core::spawn(onExternalCall(e), "CallBloc external call");
                                       });
    subscriptions_ << QObject::connect(feeds, &CallFeeds::externalCallError, &context_, [](const QString& error) {
      Log::e(QStringLiteral("CallManager CallBloc Error in external call subscription: ") + error);
    });
  }
  // handleCallEvent is a coroutine: spawn lets the publisher go on while look-ups run, so the
  // handling of two events can overlap, and the checks after the suspension there allow for that.
  subscriptions_ << QObject::connect(&callManager_.callEvents(), &sip::CallEventStream::published, &context_,
                                     [this](const CallEventPtr& e) {
                                       Log::d(QStringLiteral("CallBloc Instance: ") + identity(this));
                                       core::spawn(handleCallEvent(e), "CallBloc call event");
                                     });
  // Every state change is logged with the state it replaced.
  lastStateName_ = state().typeName();
  QObject::connect(this, &core::bloc::StateHolderBase::stateChanged, &context_, [this] {
    const QString next = state().typeName();
    Log::d(QStringLiteral("CallManager CallBloc State Change:  From: ") + lastStateName_ + QStringLiteral(" To: ") +
           next);
    lastStateName_ = next;
  });
  registerHandlers();
}

// Closed here, while the members still exist: the base destructor runs after they are destroyed.
CallBloc::~CallBloc() { close(); }

void CallBloc::onClose() {
  // Coroutines already running are not stopped here; their guards end them at the next check.
  for (const auto& c : subscriptions_) QObject::disconnect(c);
  subscriptions_.clear();
  callTimer_.cancel();
  notificationTimer_.cancel();
  notificationTimeoutTimer_.cancel();
  timers_.clear();
}

void CallBloc::later(core::time::Millis delay, std::function<void()> fn) {
  // Finished timers are swept out on each call, so the list holds only those still pending plus
  // the new one.
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const core::time::Timer& t) { return !t.isActive(); }),
                timers_.end());
  timers_.push_back(core::time::singleShot(delay, &context_, std::move(fn)));
}

void CallBloc::showCallFailed(const QString& message, const CallPtr& call) {
  // The port is an optional callback, so an unset one makes this a no-op.
  if (ports_.app.showCallFailed) ports_.app.showCallFailed(message, call);
}

QString CallBloc::userExtension() const {
  if (!ports_.user.storedUser) return {};
  const auto user = ports_.user.storedUser();
  return user ? user->extension : QString();
}

bool CallBloc::crmRestricted() const { return ports_.user.crmContactsRestricted && ports_.user.crmContactsRestricted(); }

// ---------------------------------------------------------------------------------
// Registration of the handlers.

void CallBloc::registerHandlers() {
  // Session events added to the machine itself go through the same routine.
  auto routine = [this]<typename E>(const E& e) {
    // The event is copied into a shared pointer that the coroutine owns, since the reference ends
    // with the handler.
    core::spawn(handleCallEvent(std::make_shared<const E>(e)), "CallBloc call event");
  };
  on<sip::EventNewRTCSession>(routine);
  on<sip::EventCallProgress>(routine);
  on<sip::EventCallAccepted>(routine);
  on<sip::EventCallConfirmed>(routine);
  on<sip::EventCallEnded>(routine);
  on<sip::EventCallFailed>(routine);
  on<sip::EventCallHold>(routine);
  on<sip::EventCallUnhold>(routine);
  on<sip::EventCallMuted>(routine);
  on<sip::EventCallUnmuted>(routine);
  on<sip::EventCallRefer>(routine);
  on<sip::EventCallSwap>(routine);
  on<sip::EventCallConferenceSuccess>(routine);
  on<CallInboundEvent>(routine);
  on<CallEventPtr>([this](const CallEventPtr& e) { core::spawn(handleCallEvent(e), "CallBloc call event"); });

  on<CallConnectingEvent>([this](const CallConnectingEvent& e) { onConnecting(e); });
  on<CallAcceptedEvent>([this](const CallAcceptedEvent& e) { emit(rebuilt<CallAcceptedState>(e)); });
  on<CallConferencedEvent>([this](const CallConferencedEvent& e) { emit(rebuilt<CallConferenceState>(e)); });
  // Taken by value and returned as a task: the handler suspends, and a reference to the event
  // might not last until it resumes.
  on<CallConfirmedEvent>([this](CallConfirmedEvent e) -> QCoro::Task<> { return onConfirmed(std::move(e)); });
  // Hold, unhold, swap and a change of listening managers share one handler, which derives the
  // state from the call itself rather than from the event's kind.
  on<CallHeldEvent>([this](const CallHeldEvent& e) { onInCallChange(e); });
  on<CallUnHeldEvent>([this](const CallUnHeldEvent& e) { onInCallChange(e); });
  on<CallSwappedEvent>([this](const CallSwappedEvent& e) { onInCallChange(e); });
  on<CallUpdateMwbParticipantEvent>([this](const CallUpdateMwbParticipantEvent& e) { onInCallChange(e); });
  on<CallMutedEvent>([this](const CallMutedEvent& e) { onMutedChange(e); });
  on<CallUnmutedEvent>([this](const CallUnmutedEvent& e) { onMutedChange(e); });
  on<CallFailedEvent>([this](const CallFailedEvent& e) { onFailed(e); });
  on<CallEndedEvent>([this](CallEndedEvent e) -> QCoro::Task<> { return onEnded(std::move(e)); });
  on<CallUpdateContactUpdateEvent>([this](const CallUpdateContactUpdateEvent& e) { onContactUpdate(e); });
  on<CallInitialEvent>([this](const CallInitialEvent&) { emit(CallInitialState()); });
  on<CallTransferredEvent>([](const CallTransferredEvent&) {});
  on<CallOutboundEvent>([](const CallOutboundEvent&) {});
  on<CallReadyToRecordEvent>([](const CallReadyToRecordEvent&) {});

  on<CallManagerStartEvent>([this](const CallManagerStartEvent& e) { onCallManagerStart(e); });
  on<CallInboundConnectingNotificationEvent>(
      [this](const CallInboundConnectingNotificationEvent& e) { onNotification(e); });
  on<ClearCallInboundConnectingNotificationEvent>(
      [this](const ClearCallInboundConnectingNotificationEvent&) { onClearNotification(); });

  on<OnMakeCallEvent>([this](OnMakeCallEvent e) -> QCoro::Task<> { return onMakeCall(std::move(e)); });
  on<OnAdd2CallEvent>([this](OnAdd2CallEvent e) -> QCoro::Task<> { return onAdd2Call(std::move(e)); });
  on<OnHangupCallEvent>([this](const OnHangupCallEvent& e) { onHangup(e.call, false); });
  on<OnDeclineCallEvent>([this](const OnDeclineCallEvent& e) { onHangup(e.call, true); });
  on<OnAcceptCallEvent>([this](OnAcceptCallEvent e) -> QCoro::Task<> { return onAccept(std::move(e)); });
  on<OnHoldCallAndAcceptCallEvent>([this](const OnHoldCallAndAcceptCallEvent& e) {
    if (e.call) callManager_.holdAndAccept(e.call);
  });
  on<OnEndCallAndAcceptCallEvent>([this](const OnEndCallAndAcceptCallEvent& e) {
    if (e.call) callManager_.endAndAccept(e.call);
  });
  on<OnHoldCallEvent>([this](OnHoldCallEvent e) -> QCoro::Task<> { return onHoldOrUnhold(std::move(e.call), true); });
  on<OnUnholdCallEvent>(
      [this](OnUnholdCallEvent e) -> QCoro::Task<> { return onHoldOrUnhold(std::move(e.call), false); });
  on<OnMuteCallEvent>([](const OnMuteCallEvent& e) {
    if (e.call) e.call->mute(false);
  });
  on<OnUnmuteCallEvent>([](const OnUnmuteCallEvent& e) {
    if (e.call) e.call->unmute(false);
  });
  on<OnSwapCallEvent>([this](const OnSwapCallEvent& e) {
    if (e.call) callManager_.swapCall(e.call);
  });
  on<OnMergeCallEvent>([this](const OnMergeCallEvent& e) {
    if (!callManager_.callList.empty() && e.call) callManager_.mergeToConference(e.call);
  });
  on<OnToggleSpeakerCallEvent>([this](const OnToggleSpeakerCallEvent&) {
    callManager_.toggleSpeaker();
    // The speaker is switched in the call manager, not in the state, so a copy is emitted to make
    // listeners read it again. copyWith() may give nothing, and then no state goes out.
    if (auto copy = state().copyWith()) emit(*copy);
  });
  on<OnSendTouchToneEvent>([](const OnSendTouchToneEvent& e) {
    // A tone needs a session with a connection; before there is one the key press is dropped.
    if (e.call && e.call->session && e.call->session->connection()) e.call->session->sendDTMF(e.tone);
  });
  on<OnBlindCallTransferCallEvent>([](const OnBlindCallTransferCallEvent& e) {
    if (e.call) e.call->refer(text(e.participant, "e164phoneOrExtension"));
  });
  on<OnAttendedCallTransferCallEvent>([this](const OnAttendedCallTransferCallEvent& e) {
    if (callManager_.callList.empty()) return;
    // The lambda captures nothing and takes its data as parameters. A coroutine copies its value
    // parameters into its own frame, whereas captures belong to the lambda object, which is
    // destroyed at the end of this statement. The other spawned lambdas have the same form for the
    // same reason.
    core::spawn(
        [](sip::CallManager& cm, Json participant) -> QCoro::Task<> { co_await cm.transferCall(std::move(participant)); }(
            callManager_, e.participant),
        "CallBloc attended transfer");
  });
  auto complete = [this](const CallPtr& call) {
    if (call) callManager_.attendedTransfer(call, call->isAttemptingTransfer);
  };
  on<OnCompleteCallAttendedTransferCallEvent>(
      [complete](const OnCompleteCallAttendedTransferCallEvent& e) { complete(e.call); });
  on<OnCompleteCallBlindTransferCallEvent>(
      [complete](const OnCompleteCallBlindTransferCallEvent& e) { complete(e.call); });

  // The panel requests change no state: they go out on the call manager's stream, where
  // CallAppBridge::toStreamEvent gives each its kind for the application.
  auto publish = [this]<typename E>(const E& e) { callManager_.callEvents().publish(std::make_shared<const E>(e)); };
  on<OnOpenKeypadCallEvent>(publish);
  on<OnOpenAiAssistCallEvent>(publish);
  on<OnOpenNotePanelCallEvent>(publish);
  on<OnOpenTransferCallEvent>(publish);
  on<OnOpenAdd2CallEvent>(publish);
  on<OnOpenParticipantsCallEvent>(publish);

  on<OnTapEmptyInput>([this](const OnTapEmptyInput&) {
    // The state carries the last dialled number together with the present call data; with nothing
    // dialled yet none is emitted.
    if (dialledNumber_.isEmpty()) return;
    const CallState& s = state().base();
    emit(CallEmptyInputState(s.call, s.calls, dialledNumber_, s.participantJson, s.participants));
  });
  on<OnContactNameSearchEvent>(
      [this](OnContactNameSearchEvent e) -> QCoro::Task<> { return onContactNameSearch(std::move(e)); });
  on<C2CDeskPhoneCallEvent>([this](C2CDeskPhoneCallEvent e) -> QCoro::Task<> { return onC2C(std::move(e)); });
}

// ---------------------------------------------------------------------------------
// User state, start and the pushed company calls.

void CallBloc::onUserState(const UserState& s) {
  Log::d(QStringLiteral("CallBloc: ") + kindName(s.kind) + QStringLiteral(" hasStarted=") +
         (hasStarted_ ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", is User null? = ") +
         (s.user ? QStringLiteral("false") : QStringLiteral("true")) + QStringLiteral(", UserID: ") +
         (s.user ? s.user->id : QStringLiteral("null")));
  // User states keep arriving: the first fetched one that yields credentials starts the manager,
  // and hasStarted_ keeps the rest from starting it again.
  if (!s.isFetched() || !s.user) return;
  if (!hasStarted_) {
    Log::d(QStringLiteral("CallBloc: startCallManagerWithCredentials"));
    startCallManagerWithCredentials(s);
  } else {
    Log::d(QStringLiteral("CallBloc: CallManager already started, ensuring CallNativeInboundManager is initialized"));
  }
}

void CallBloc::startCallManagerWithCredentials(const UserState& s) {
  QString user = s.credentials ? s.credentials->username.value_or(QString()) : QString();
  QString password = s.credentials ? s.credentials->password.value_or(QString()) : QString();
  // Name and password are replaced as a pair: with a name but no password, both come from the
  // backup, so the two sources never mix.
  if (user.isEmpty() || password.isEmpty()) {
    Log::d(QStringLiteral("CallBloc: Primary credentials missing, attempting to use backup credentials"));
    const auto backup = ports_.backupCredentials ? ports_.backupCredentials->getCredentials() : std::nullopt;
    if (!backup) {
      Log::d(QStringLiteral("CallBloc: No backup credentials available - cannot start"));
      Log::d(QStringLiteral("CallBloc: Backup credential info: ") +
             (ports_.backupCredentials ? ports_.backupCredentials->getCredentialInfo() : QString()));
      return;
    }
    Log::d(QStringLiteral("CallBloc: Using backup credentials for user: ") + backup->username);
    user = backup->username;
    password = backup->password;
  }
  // Set only once credentials are at hand, so after the return above a later user state can try
  // again. It is set before the start is queued, so a second user state cannot queue another.
  hasStarted_ = true;
  Log::d(QStringLiteral("CallBloc: Setting hasStarted = true, starting CallManager for user: ") + user);
  Log::d(QStringLiteral("CallBloc: CallManagerStartEvent endpoint=") + ports_.sipEndpoint + QStringLiteral(" user=") +
         user);
  add(CallManagerStartEvent(ports_.sipEndpoint, user, password, QStringLiteral("wss"), sip::TransportType::WS));
}

void CallBloc::onCallManagerStart(const CallManagerStartEvent& e) {
  if (ports_.kit.createNativeInboundManager) ports_.kit.createNativeInboundManager();
  const Json map{{"endpoint", e.endpoint.toStdString()},
                 {"authUser", e.authUser.toStdString()},
                 {"password", e.password.toStdString()},
                 {"transportSchema", e.transportSchema.toStdString()},
                 {"transportType", "TransportType.WS"},
                 {"version", ""}};
  sip::CallManagerConfig config;
  try {
    config = sip::CallManagerConfig::fromMap(map);
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallManager CallBloc CallManagerStartEvent failed: ") + QString::fromUtf8(ex.what()));
    // A bad configuration ends the start here: the manager is not started and no pending
    // notification is looked up.
    return;
  }
  Log::d(QStringLiteral("CallManager CallBloc CallManagerStartEvent ") + e.endpoint + u' ' + e.authUser);
  core::spawn(
      [](sip::CallManager& cm, sip::CallManagerConfig c) -> QCoro::Task<> { co_await cm.startWithConfig(std::move(c)); }(
          callManager_, std::move(config)),
      "CallBloc start");
  if (ports_.kit.hasPendingNotification) {
    core::spawn(
        [](CallBloc* self, core::LifetimeGuard alive) -> QCoro::Task<> {
          const bool pending = co_await self->ports_.kit.hasPendingNotification();
          if (!alive || !pending) co_return;
          co_await self->handleNotification();
        }(this, guard()),
        "CallBloc pending notification");
  }
}

QCoro::Task<> CallBloc::onExternalCall(graphql::ExternalCallSubscription event) {
  auto alive = guard();
  const auto& mwb = event.monitorWhisperBarge;
  // s refers into the current state, so everything that reads it is done before the co_await
  // below, after which the state may have been replaced.
  const CallState& s = state().base();
  if (mwb && mwb->managerId && !mwb->managerId->isEmpty() && s.call) {
    const auto mode = [&] {
      // A missing mode, or one neither whisper nor barge, counts as monitoring.
      switch (mwb->mode.value_or(graphql::MonitorWhisperBargeMode::MONITOR)) {
        case graphql::MonitorWhisperBargeMode::WHISPER: return sip::MonitorWhisperBargeMode::WHISPER;
        case graphql::MonitorWhisperBargeMode::BARGE: return sip::MonitorWhisperBargeMode::BARGE;
        default: return sip::MonitorWhisperBargeMode::MONITOR;
      }
    }();
    auto& list = s.call->mwbParticipants;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const sip::MwbParticipant& p) { return p.managerId == *mwb->managerId; });
    sip::MwbParticipant fresh{*mwb->managerId, mwb->destCallId.value_or(QString()), mode};
    // A manager is matched by managerId: a known one is overwritten in place, so a change from
    // monitor to barge keeps one entry, and a hang-up then removes it.
    if (found != list.end()) {
      *found = fresh;
      if (mwb->action == graphql::MonitorWhisperBargeAction::HANGUP) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const sip::MwbParticipant& p) { return p.managerId == *mwb->managerId; }),
                   list.end());
      }
    } else {
      s.call->addMwbParticipant(fresh);
    }
    // The list was changed inside the shared call object; this event makes onInCallChange emit a
    // state for it.
    add(CallUpdateMwbParticipantEvent(s.participantJson, s.participants, s.call, s.calls,
                                      s.callState.value_or(CallStateEnum::NONE)));
  }
  const auto feed = conversions::toLiveFeed(event);
  std::optional<QString> userId;
  if (ports_.lookups.userId) userId = co_await ports_.lookups.userId();
  if (!alive) co_return;
  if (!userId || userId->isEmpty()) {
    Log::e(QStringLiteral("CallManager CallBloc Error in external call subscription: User ID not found"));
    co_return;
  }
  // Feeds of other users are dropped. onEnded and openCallDetails later read the kept one, so it
  // has to be one of this user's own calls.
  if (feed.userId && *feed.userId == *userId) currentLiveFeed_ = feed;
}

void CallBloc::onAudioSettingEvent(AudioSettingEventKind kind, const QString& inputDeviceName) {
  if (!callManager_.hasActiveCalls()) return;
  if (kind == AudioSettingEventKind::Other || inputDeviceName.isEmpty() || !ports_.getWebRTCDeviceId) return;
  const auto id = ports_.getWebRTCDeviceId(inputDeviceName, QStringLiteral("audioinput"));
  if (!id || id->isEmpty()) return;
  core::spawn(
      [](sip::CallManager& cm, QString device) -> QCoro::Task<> { co_await cm.switchInputDevice(std::move(device)); }(
          callManager_, *id),
      "CallBloc input device");
}

// ---------------------------------------------------------------------------------
// The SIP event routine.

std::vector<Participant> CallBloc::participantsFor(const CallPtr& call) const {
  // The call's own participants come first and in order, so front() stays its first party; those
  // of other calls that have not ended follow.
  std::vector<Participant> out = sessionParticipants(call);
  QSet<QString> ids;
  for (const auto& p : out)
    if (p.id) ids.insert(*p.id);
  for (const auto& other : callManager_.callList) {
    if (!other || other == call || other->isEnded || !other->session) continue;
    for (const auto& p : other->session->participants) {
      // The id settles a repeat where there is one; the full comparison below catches participants
      // without it. With ids 1 on this call and 1 and 2 on another, the result is 1 and 2.
      if (p.id && ids.contains(*p.id)) continue;
      const bool duplicate = std::any_of(out.begin(), out.end(), [&](const Participant& q) {
        return q.toJson() == p.toJson() && q.entity == p.entity;
      });
      if (duplicate) continue;
      out.push_back(p);
      if (p.id) ids.insert(*p.id);
    }
  }
  return out;
}

QCoro::Task<std::vector<Participant>> CallBloc::contactOfRingingCall(CallPtr call, Json participantJson,
                                                                      std::vector<Participant> shown) {
  // Tries the sources in turn: a campaign contact by the platform call id, then a look-up by
  // number when the participant has no id, otherwise the participants as they stand. What is found
  // goes in front of shown, which stays whole behind it: [A] becomes [contact, A]. If the bloc is
  // gone meanwhile, shown comes back unchanged.
  auto alive = guard();
  const QString remote = call->remote_identity();
  const QString platformCallId = call->orvixCallId();
  auto campaign = co_await lookupContactForCampaignCall(platformCallId);
  if (!alive) co_return shown;
  if (campaign) {
    std::vector<Participant> out;
    try {
      // If the contact cannot be made a participant the list goes on without it, but the call
      // still gets the contact.
      out.push_back(Participant::fromContact(*campaign, remote));
    } catch (const std::exception&) {
    }
    out.insert(out.end(), shown.begin(), shown.end());
    call->setContact(campaign);
    co_return out;
  }
  if (!participantJson.empty() && !participantJson.contains("id")) {
    const std::optional<QString> preferred = c2cContactId_;
    auto contact = co_await findContactByPhoneNumberAndUpdateCall(call, preferred);
    if (!alive) co_return shown;
    std::vector<Participant> out;
    try {
      // Without a contact the participant built from the call takes the first place, so the list
      // has the same shape in both cases.
      out.push_back(contact ? Participant::fromContact(*contact, remote) : Participant::fromJson(participantJson));
    } catch (const std::exception&) {
    }
    out.insert(out.end(), shown.begin(), shown.end());
    co_return out;
  }
  const std::optional<QString> none;
  // The result is not used here; the look-up runs for its side effect, which sets the contact on
  // the call.
  co_await findContactByPhoneNumberAndUpdateCall(call, none);
  co_return shown;
}

QCoro::Task<> CallBloc::handleCallEvent(CallEventPtr event) {
  auto alive = guard();
  if (!event || isClosed()) co_return;
  const QString type = callEventName(*event);
  Log::d(QStringLiteral("CallManager CallBloc _handleCallEvent CallEvent ") + type);
  const auto session = event->eventSession();
  // An event without a session, or for a call the manager does not find, ends early: there is
  // nothing to show for it.
  if (!session) co_return;
  const CallPtr call = callManager_.findCall(session->id);
  if (!call) co_return;
  const auto shown = participantsFor(call);
  const bool endOrFail = sip::CallEventStream::as<sip::EventCallEnded>(event) ||
                         sip::CallEventStream::as<sip::EventCallFailed>(event);
  // Calls that ended together (the two legs of a finished transfer) leave the screen
  // with the last of them: only a call still live keeps it.
  const auto& listed = callManager_.calls();
  const bool othersLive = std::any_of(listed.begin(), listed.end(),
                                      [&](const auto& entry) { return entry.second != call && !entry.second->isEnded; });
  if (othersLive && endOrFail) {
    Log::d(QStringLiteral("CallManager CallBloc call failed but has hasMultipleCallsActive"));
    co_return;
  }
  if (sip::CallEventStream::as<sip::EventCallTransferFailed>(event)) {
    // Both calls go on as they were: the user must know the hand-over did not happen.
    Log::d(QStringLiteral("CallManager CallBloc: the transfer failed"));
    showCallFailed(kTransferFailed, call);
    co_return;
  }
  // The inbound and outbound events published below come back through the same stream; without
  // this return the routine would go on to handle its own output.
  if (dynamic_cast<const CallManagerEvent*>(event.get())) co_return;
  const Json pj = firstParticipantJson(call);
  try {
    // Builds an event from the participants gathered above and from the call list and state as
    // they are at this moment. The progress branch makes its event by hand, since its wait can
    // leave the gathered participants out of date.
    auto made = [&]<typename E>() { return E(pj, shown, call, callManager_.callList, call->state); };
    using sip::CallEventStream;
    if (const auto* e = CallEventStream::as<sip::EventNewRTCSession>(event)) {
      const QString id = e->session ? e->session->id : QString();
      // The id is recorded at the first announcement and freed when the call's end is handled, so
      // a repeat neither publishes the call again nor notifies twice.
      if (processedSessionIds_.contains(id)) {
        Log::d(QStringLiteral("CallManager CallBloc: Skipping duplicate EventNewRTCSession for session: ") + id);
        co_return;
      }
      processedSessionIds_.insert(id);
      if (call->direction == sip::CallDirectionEnum::INBOUND) {
        callManager_.callEvents().publish(std::make_shared<const CallInboundEvent>(made.operator()<CallInboundEvent>()));
        if (ports_.notifyIncomingCall) ports_.notifyIncomingCall();
      } else {
        callManager_.callEvents().publish(
            std::make_shared<const CallOutboundEvent>(made.operator()<CallOutboundEvent>()));
      }
      add(made.operator()<CallConnectingEvent>());
    } else if (CallEventStream::as<sip::EventCallProgress>(event)) {
      if (processedProgressCallIds_.contains(call->id)) {
        Log::d(QStringLiteral("CallManager CallBloc: Skipping duplicate EventCallProgress for call: ") + call->id);
        co_return;
      }
      // Recorded before the look-up suspends: a second progress event arriving during the wait
      // would otherwise start another look-up.
      processedProgressCallIds_.insert(call->id);
      auto participants = co_await contactOfRingingCall(call, pj, shown);
      // The call can end while the contact is looked up; adding the event then would bring a
      // finished call back to the screen.
      if (!alive || call->isEnded) co_return;
      // The first participant and the call list are read anew, because they may have changed
      // during the look-up.
      add(CallConnectingEvent(firstParticipantJson(call), std::move(participants), call, callManager_.callList,
                              call->state));
    } else if (CallEventStream::as<sip::EventCallAccepted>(event)) {
      add(made.operator()<CallAcceptedEvent>());
    } else if (CallEventStream::as<sip::EventCallConfirmed>(event)) {
      add(made.operator()<CallConfirmedEvent>());
    } else if (CallEventStream::as<sip::EventCallFailed>(event)) {
      if (callManager_.callList.size() >= 2) {
        add(made.operator()<CallConfirmedEvent>());
      } else {
        add(made.operator()<CallFailedEvent>());
      }
    } else if (CallEventStream::as<sip::EventCallEnded>(event)) {
      // Both marks are dropped with the call, so the sets do not keep the ids of calls that ended
      // this way.
      processedSessionIds_.remove(session->id);
      processedProgressCallIds_.remove(call->id);
      add(made.operator()<CallEndedEvent>());
    } else if (CallEventStream::as<sip::EventCallHold>(event)) {
      add(made.operator()<CallHeldEvent>());
    } else if (CallEventStream::as<sip::EventCallUnhold>(event)) {
      add(made.operator()<CallUnHeldEvent>());
    } else if (CallEventStream::as<sip::EventCallMuted>(event)) {
      add(made.operator()<CallMutedEvent>());
    } else if (CallEventStream::as<sip::EventCallUnmuted>(event)) {
      add(made.operator()<CallUnmutedEvent>());
    } else if (CallEventStream::as<sip::EventCallRefer>(event)) {
      add(made.operator()<CallTransferredEvent>());
    } else if (CallEventStream::as<sip::EventCallSwap>(event)) {
      add(made.operator()<CallSwappedEvent>());
    } else if (CallEventStream::as<sip::EventCallConferenceSuccess>(event)) {
      add(made.operator()<CallConferencedEvent>());
    } else {
      Log::d(QStringLiteral("Unhandled call event type: ") + type);
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("Error handling call event: ") + QString::fromUtf8(ex.what()));
    // Any other error is shown as a failed call, with the data gathered before it.
    if (alive) add(CallFailedEvent(pj, shown, call, callManager_.callList, call->state));
  }
}

// ---------------------------------------------------------------------------------
// Handlers of the made events.

void CallBloc::onConnecting(const CallConnectingEvent& e) {
  const auto& s = state();
  // A connecting event must not take the screen back from a call already in progress: the kind of
  // state stays and only its data is renewed. When a second call rings during a connected one, the
  // state is still connected but now carries the ringing call, a case startTimer allows for.
  if (s.is<CallConnectedState>()) return emit(rebuilt<CallConnectedState>(e));
  if (s.is<CallConfirmedState>()) return emit(rebuilt<CallConfirmedState>(e));
  if (s.is<CallAcceptedState>()) return emit(rebuilt<CallAcceptedState>(e));
  if (s.is<CallConferenceState>()) return emit(rebuilt<CallConferenceState>(e));
  // An ended call, or an announcement from the call kit still on screen, leaves the state alone.
  if ((e.call && e.call->isEnded) || s.is<CallInboundConnectingNotificationState>()) return;
  emit(rebuilt<CallConnectingState>(e));
}

void CallBloc::onInCallChange(const CallManagerEvent& e) {
  // The call's own flag decides, so a hold before the call is confirmed gives the connecting
  // state.
  if (e.call && e.call->isConfirmed) {
    emit(rebuilt<CallConnectedState>(e));
  } else {
    emit(rebuilt<CallConnectingState>(e));
  }
}

void CallBloc::onMutedChange(const CallManagerEvent& e) {
  // Differs from onInCallChange in that an unconfirmed call changes only a connecting or connected
  // state; in any other state the event is dropped.
  if (e.call && e.call->isConfirmed) return emit(rebuilt<CallConnectedState>(e));
  if (state().is<CallConnectingState>() || state().is<CallConnectedState>()) emit(rebuilt<CallConnectingState>(e));
}

void CallBloc::onFailed(const CallFailedEvent& e) {
  // The user is told only about an outgoing call that is not being hung up; an incoming call that
  // fails gives no message.
  const bool tell = e.call && e.call->direction == sip::CallDirectionEnum::OUTBOUND && !e.call->isHangingUp;
  if (callManager_.calls().size() < 2) {
    if (tell) showCallFailed(QStringLiteral("Please try again"), e.call);
    emit(CallFailedState());
    callManager_.stopAllRinging();
    add(CallInitialEvent());
    return;
  }
  if (!callManager_.callList.empty()) {
    const auto first = callManager_.callList.front();
    emit(CallConnectedState(first, e.callState, callManager_.callList, firstParticipantJson(first),
                            sessionParticipants(first)));
  }
  if (tell) showCallFailed(QStringLiteral("Please try again"), e.call);
}

void CallBloc::onContactUpdate(const CallUpdateContactUpdateEvent& e) {
  const auto& s = state();
  if (s.is<CallConnectedState>() || s.is<CallAcceptedState>() || s.is<CallConfirmedState>()) {
    emit(rebuilt<CallConnectedState>(e));
  } else if (s.is<CallConnectingState>()) {
    emit(rebuilt<CallConnectingState>(e));
    const bool onKeypad = ports_.isDialpad && ports_.isDialpad();
    if (!onKeypad && ports_.app.storeCallBadge && !e.participants.empty()) {
      ports_.app.storeCallBadge(e.call, e.participants.front(), e.call ? e.call->state : e.callState);
    }
  }
}

void CallBloc::startTimer() {
  const CallPtr call = state()->call;
  if (!call) return;
  callTimer_.cancel();
  // Kept if already set, so a call confirmed again goes on counting from its first confirmation
  // instead of from zero.
  if (!call->timerStartedAt) call->timerStartedAt = core::DateTime::now();
  callTimer_ = core::time::repeating(1000ms, &context_, [this] {
    // The call is looked up at each tick rather than captured, so after a swap the count follows
    // the call then shown, from that call's own start.
    CallPtr shown = state()->call;
    // While a second call rings it is the state's call: the count goes on for the
    // call in progress.
    if (!shown || !shown->timerStartedAt) {
      shown = nullptr;
      for (const CallPtr& c : state()->calls)
        if (c && c->timerStartedAt && !c->isEnded) {
          shown = c;
          break;
        }
    }
    if (!shown) return;
    // Computed from the start time, not by counting ticks, so a delayed tick loses nothing: 61.9 s
    // after the start gives 61.
    callSeconds_ = static_cast<int>(core::DateTime::now().difference(*shown->timerStartedAt).count() / 1'000'000);
    Q_EMIT streams_.callTimerSeconds(callSeconds_);
  });
}

QCoro::Task<> CallBloc::onConfirmed(CallConfirmedEvent e) {
  auto alive = guard();
  const CallPtr call = e.call;
  // The button needs the setting and a call that is outgoing or part of a campaign; an ordinary
  // incoming call never gets it.
  const bool showVMDropButton =
      call && (ports_.user.isVoicemailDropEnabled && ports_.user.isVoicemailDropEnabled()) &&
      (call->direction == sip::CallDirectionEnum::OUTBOUND || call->isCampaignCall());
  // Shown at once; the record and the contact mapping follow and never hold it back.
  emit(CallConfirmedState(e.call, e.callState, e.calls, e.participantJson, e.participants, std::nullopt,
                          showVMDropButton));
  startTimer();
  if (!call) co_return;
  try {
    // Polls for the record and then does the contact work, so this wait can be long; a failure is
    // logged and the code below still runs.
    co_await updateCallId(call);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallManager CallBloc call record: ") + QString::fromUtf8(ex.what()));
  }
  if (!alive) co_return;
  Log::d(QStringLiteral("Call Direction: ") + sip::toString(call->direction));
  // An empty id means that no usable record was found; then there is no direction to add to the
  // screen.
  if (call->cdrCallId.isEmpty()) co_return;
  const auto& s = state();
  // By now another call may hold the screen; writing this call's direction into its state would
  // mix the two.
  if (s->call != call) co_return;
  if (s.is<CallConfirmedState>()) {
    emit(CallConfirmedState(e.call, e.callState, e.calls, e.participantJson, e.participants, cdrCallDirection_,
                            showVMDropButton));
  } else if (const auto* connected = s.as<CallConnectedState>()) {
    // The state has moved on to connected since, so its present data is kept and only the
    // direction and the button are added; the event's older data would undo a swap or a new
    // contact.
    emit(CallConnectedState(connected->call, connected->callState, connected->calls, connected->participantJson,
                            connected->participants, cdrCallDirection_, showVMDropButton));
  }
}

// ---------------------------------------------------------------------------------
// Incoming call announced by the call-kit plug-in.

QCoro::Task<bool> CallBloc::checkForNotificationBeforeNavigation() { co_return checkForNotificationBeforeNavigationNow(); }

bool CallBloc::checkForNotificationBeforeNavigationNow() {
  if (!notificationChecked_) {
    notificationChecked_ = true;
    pendingNotification_ = false;
    return false;
  }
  return pendingNotification_;
}

QCoro::Task<> CallBloc::handleNotification() {
  auto alive = guard();
  if (!ports_.kit.firstPendingCallData) co_return;
  const auto data = co_await ports_.kit.firstPendingCallData();
  if (!alive || !data) co_return;
  add(CallInboundConnectingNotificationEvent(text(*data, "nameCaller"), text(*data, "handle")));
}

void CallBloc::onNotification(const CallInboundConnectingNotificationEvent& e) {
  Json pj = Json::object();
  std::optional<Participant> participant;
  // A number that cannot be made a participant does not stop the announcement: it goes out with
  // the caller's name and an empty participant list.
  try {
    pj = Participant::makeCallParticipant(Json{{"number", e.number.toStdString()}});
    participant = Participant::fromJson(pj);
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallInboundConnectingEvent participant: ") + QString::fromUtf8(ex.what()));
  }
  Log::d(QStringLiteral("CallInboundConnectingEvent current state ") + state().typeName());
  const auto& s = state();
  // An announcement does not replace an accepted, confirmed or connected call, nor an earlier
  // announcement; a state not named here gives way to it.
  if (s.is<CallConfirmedState>() || s.is<CallAcceptedState>() || s.is<CallConnectedState>() ||
      s.is<CallInboundConnectingNotificationState>())
    return;
  std::vector<Participant> list;
  if (participant) list.push_back(*participant);
  // No number announced: nothing to show (the formatter would make "Ext: " of it).
  const QString shown = e.number.isEmpty() ? QString() : PhoneNumberFormatter::formatStaticPhoneNumber(e.number);
  emit(CallInboundConnectingNotificationState({}, shown, e.nameCaller, pj, list));
  notificationTimer_ = core::time::singleShot(kNotificationClear, &context_, [this] {
    // The state is checked when the timer fires, because by then the real call may have taken over
    // the screen.
    if (!state().is<CallInboundConnectingNotificationState>()) return;
    Log::d(QStringLiteral("CallBloc: Notification timeout fired (20s) - clearing stale notification"));
    add(ClearCallInboundConnectingNotificationEvent());
  });
  notificationTimeoutTimer_ = core::time::singleShot(kNotificationTimeout, &context_, [this] {
    if (!state().is<CallInboundConnectingNotificationState>()) return;
    Log::d(QStringLiteral("CallBloc: Notification timeout fired (20s) - clearing stale notification"));
  });
}

void CallBloc::onClearNotification() {
  if (!state().is<CallInboundConnectingNotificationState>()) return;
  emit(CallResetState(CallStateEnum::FAILED));
  add(CallInitialEvent());
}

// ---------------------------------------------------------------------------------
// User actions.

bool CallBloc::isRedundantCall(const core::DateTime& now) {
  // A refused action does not move the time, so the window runs from the last accepted one. The
  // time is shared with isRedundantHold: a call within 2 s of an accepted hold is refused as well,
  // and so is a hold within 1 s of a call.
  if (wholeSecondsBelow(lastCallActionTime_, now, 2)) return true;
  lastCallActionTime_ = now;
  return false;
}

bool CallBloc::isRedundantHold(const core::DateTime& now) {
  if (wholeSecondsBelow(lastCallActionTime_, now, 1)) return true;
  lastCallActionTime_ = now;
  return false;
}

QCoro::Task<> CallBloc::onMakeCall(OnMakeCallEvent e) {
  auto alive = guard();
  if (isRedundantCall(core::DateTime::now())) co_return;
  if (callManager_.hasActiveCalls()) {
    // Handed to onAdd2Call, which has no repeat check of its own and so is not blocked by the time
    // just recorded.
    add(OnAdd2CallEvent(e.participant));
    co_return;
  }
  Json participant = e.participant.is_object() ? e.participant : Json::object();
  // The failed state stays up for kFailedResetDelay before the queued event returns the bloc to
  // its start.
  auto fail = [&](const QString& message) {
    showCallFailed(message, nullptr);
    if (alive) emit(CallFailedState());
    later(kFailedResetDelay, [this] { add(CallInitialEvent()); });
  };
  try {
    // An unregistered phone tries to register before dialling. The outcome is not read here;
    // whether the call was placed is known only from the result of call() further down.
    if (!callManager_.ua() || !callManager_.ua()->isRegistered()) {
      co_await callManager_.retryRegisterBeforeCall();
      if (!alive) co_return;
    }
    const QString number = text(participant, "number");
    // Stored as typed, not as processed; OnTapEmptyInput puts it into its state.
    dialledNumber_ = number;
    // This test comes before the comparison with the extension, which is empty without a stored
    // user and would then equal an empty number.
    if (number.isEmpty()) {
      showCallFailed(QStringLiteral("Please enter at least 3 digits."), nullptr);
      co_return;
    }
    if (number == userExtension()) {
      showCallFailed(QStringLiteral("You can not call yourself."), nullptr);
      co_return;
    }
    const QString dial = PhoneNumberFormatter::processNumberForDestination(number);
    const QString id = text(participant, "id");
    const QString externalContactId = text(participant, "externalContactId");
    // A contact that brings its id is left as it is unless it is marked anonymous. The length is
    // that of the typed text, plus sign included, so "+12345" with its 6 characters is not looked
    // up.
    if (number.size() >= 7 && (id.isEmpty() || text(participant, "participantType") == QLatin1String("ANONYMOUS"))) {
      const bool localOnly = !(ports_.user.isAccessToCRMContacts && ports_.user.isAccessToCRMContacts());
      // The network is asked only when the cache has no match. A failure in the cache query is
      // swallowed by lookupContactByPhoneNumber, while one in the direct network query reaches the
      // catch below and ends the attempt.
      const ContactPhoneLookup cached{QString(), ContactFetchPolicy::cacheOnly, localOnly};
      auto contact = co_await lookupContactByPhoneNumber(dial, cached);
      if (!alive) co_return;
      if (!contact && ports_.lookups.fetchContactByPhoneNumber) {
        const ContactPhoneLookup network{externalContactId, ContactFetchPolicy::networkOnly, crmRestricted()};
        contact = co_await ports_.lookups.fetchContactByPhoneNumber(dial, network);
        if (!alive) co_return;
        Log::d(QStringLiteral("CallManager CallBloc: Default contact lookup for ") + dial + QStringLiteral(": ") +
               (contact ? contact->firstName.value_or(QString()) : QStringLiteral("none")));
      }
      if (contact) {
        try {
          // When the contact cannot be used, the participant handed in stays in place and the call
          // still goes out.
          participant = Participant::fromContact(*contact, dial).toJson();
          Log::d(QStringLiteral("CallManager CallBloc: Using contact ") +
                 trimmedName(contact->firstName, contact->lastName) + QStringLiteral(" for call"));
        } catch (const std::exception& ex) {
          Log::e(QStringLiteral("CallManager CallBloc: contact not usable: ") + QString::fromUtf8(ex.what()));
        }
      }
    }
    // Written after the participant may have been replaced, so the processed number is dialled in
    // both cases.
    participant["number"] = dial.toStdString();
    const bool chosen = isChosenContact(participant);
    // Taken before the call is placed, as call() gives back only a bool: the new call is found
    // afterwards by comparing the lists.
    const QSet<QString> before = callIds(callManager_.callList);
    const bool placed = co_await callManager_.call(participant, true);
    if (!alive) co_return;
    if (placed && chosen) rememberChosenContactCalls(before);
    if (!placed) fail(QStringLiteral("Unable to initiate call. Please try again."));
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallManager CallBloc Error making call: ") + QString::fromUtf8(ex.what()));
    fail(QStringLiteral("Please Try again."));
  }
}

QCoro::Task<> CallBloc::onAdd2Call(OnAdd2CallEvent e) {
  auto alive = guard();
  Json participant = e.participant.is_object() ? e.participant : Json::object();
  try {
    const QString number = text(participant, "number");
    dialledNumber_ = number;
    if (number == userExtension()) {
      showCallFailed(QStringLiteral("You can not call yourself."), nullptr);
      co_return;
    }
    const QString dial = PhoneNumberFormatter::processNumberForDestination(number);
    // Unlike onMakeCall, this looks up numbers of 7 or more characters even when the participant
    // already has an id, so a match replaces the participant handed in.
    if (number.size() >= 7) {
      const ContactPhoneLookup cached{QString(), ContactFetchPolicy::cacheOnly, false};
      auto contact = co_await lookupContactByPhoneNumber(dial, cached);
      if (!alive) co_return;
      if (!contact && ports_.lookups.fetchContactByPhoneNumber) {
        const ContactPhoneLookup network{QString(), ContactFetchPolicy::networkOnly, false};
        contact = co_await ports_.lookups.fetchContactByPhoneNumber(dial, network);
        if (!alive) co_return;
        Log::d(QStringLiteral("CallManager CallBloc: Default contact lookup for Add2Call ") + dial +
               QStringLiteral(": ") + (contact ? contact->firstName.value_or(QString()) : QStringLiteral("none")));
      }
      if (contact) {
        try {
          participant = Participant::fromContact(*contact, dial).toJson();
          Log::d(QStringLiteral("CallManager CallBloc: Using contact ") +
                 trimmedName(contact->firstName, contact->lastName) + QStringLiteral(" for Add2Call"));
        } catch (const std::exception& ex) {
          Log::e(QStringLiteral("CallManager CallBloc: contact not usable: ") + QString::fromUtf8(ex.what()));
        }
      }
    }
    participant["number"] = dial.toStdString();
    const bool chosen = isChosenContact(participant);
    const QSet<QString> before = callIds(callManager_.callList);
    const bool added = co_await callManager_.add2Call(participant);
    if (!alive) co_return;
    if (added && chosen) rememberChosenContactCalls(before);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallManager CallBloc Error adding second call: ") + QString::fromUtf8(ex.what()));
    showCallFailed(QStringLiteral("Please Try again"), nullptr);
    if (alive) {
      emit(CallFailedState());
      add(CallInitialEvent());
    }
  }
}

void CallBloc::onHangup(const CallPtr& call, bool decline) {
  try {
    if (!decline && ports_.track) ports_.track(QStringLiteral("Click Hangup"));
    // Thrown into the catch below so that a missing call takes the same path as a failed hang-up,
    // and then still falls through to the choice of the next screen.
    if (!call) throw std::runtime_error("no call");
    const int status = call->session ? call->session->status() : sip::RTCSession::STATUS_NULL;
    // These three session states count as answered, and the hang-up then carries no status. Before
    // that the options carry 486, the SIP code for Busy Here.
    const bool established = status == sip::RTCSession::STATUS_ANSWERED ||
                             status == sip::RTCSession::STATUS_WAITING_FOR_ACK ||
                             status == sip::RTCSession::STATUS_CONFIRMED;
    std::optional<sip::TerminateOptions> options;
    if (!established) {
      sip::TerminateOptions busy;
      busy.status_code = 486;
      options = busy;
    }
    core::spawn(call->hangup(options), "CallBloc hang-up");
  } catch (const std::exception& ex) {
    Log::e(QString::fromLatin1(decline ? "CallManager CallBloc Error declining call: "
                                       : "CallManager CallBloc Error hanging up call: ") +
           QString::fromUtf8(ex.what()));
    // A hang-up that failed still marks the call as ended, so later checks such as othersLive do
    // not take it for a live one.
    if (!decline && call) call->isEnded = true;
    emit(CallEndedState());
  }
  // The call leaves the screen at once, its signalling finishing behind; a call that
  // is still live takes its place: it is never left running behind the keypad.
  std::vector<CallPtr> others;
  for (const auto& c : callManager_.callList)
    if (c && c != call && !c->isEnded && !c->isHangingUp) others.push_back(c);
  if (others.empty()) {
    add(CallInitialEvent());
    return;
  }
  const CallPtr next = others.front();
  // The list handed out is others, not callList, which may still contain the call being hung up.
  if (next->isConfirmed) {
    emit(CallConnectedState(next, next->state, others, firstParticipantJson(next), sessionParticipants(next)));
  } else {
    emit(CallConnectingState(next, next->state, others, firstParticipantJson(next), sessionParticipants(next)));
  }
}

QCoro::Task<> CallBloc::onAccept(OnAcceptCallEvent e) {
  if (ports_.navigateToKeypad) ports_.navigateToKeypad();
  if (!e.call) co_return;
  sip::AnswerOptions options;
  co_await e.call->answer(std::move(options));
}

QCoro::Task<> CallBloc::onHoldOrUnhold(CallPtr call, bool hold) {
  if (isRedundantHold(core::DateTime::now())) co_return;
  if (!call) co_return;
  // The flag and the copy of the state go out before the signalling, so listeners see the user's
  // wish at once instead of waiting for the held event.
  call->isHeldByUser = hold;
  if (auto copy = state().copyWith()) emit(*copy);
  if (hold) {
    call->hold();
  } else {
    call->unhold();
  }
}

QCoro::Task<> CallBloc::onContactNameSearch(OnContactNameSearchEvent e) {
  auto alive = guard();
  const QString& t = e.text;
  QString name;
  // The length picks the source: 1 to 3 characters are checked against emergency numbers, 4 or 5
  // against teammates, 7 or more against contacts. Six characters match no branch and give an
  // empty name. The plus counts as a character, so "+123" goes to the teammates as "123".
  if (t.size() >= 1 && t.size() <= 3) {
    if (PhoneNumberFormatter::hasEmergencyNumberMatch(t)) name = QStringLiteral("Emergency Call");
  } else if (t.size() == 4 || t.size() == 5) {
    if (ports_.lookups.fetchTeammates) {
      try {
        const QString search = withoutPlus(t);
        const auto found = co_await ports_.lookups.fetchTeammates(1, search);
        if (!alive) co_return;
        if (!found.empty()) name = trimmedName(found.front().firstName, found.front().lastName);
      } catch (const core::OwnerGone&) {
        throw;
      } catch (const std::exception& ex) {
        Log::e(QStringLiteral("CallBloc: teammate lookup: ") + QString::fromUtf8(ex.what()));
      }
    }
  } else if (t.size() >= 7) {
    const QString dial = PhoneNumberFormatter::processNumberForDestination(t);
    name = co_await lookupContactNameByPhoneNumber(dial);
    if (!alive) co_return;
  }
  // Tested after the look-ups, because an announcement or a call may have arrived meanwhile.
  if (state().is<CallInboundConnectingNotificationState>()) {
    Log::d(QStringLiteral("Suppressing contact name search during notification handling"));
    co_return;
  }
  // An empty name is emitted too, which clears the name of an earlier search.
  if (!callManager_.hasActiveCalls() && !state().is<CallEndedState>() && !state().is<CallFailedState>()) {
    emit(ContactNameSearchedState(name));
  }
}

QCoro::Task<> CallBloc::onC2C(C2CDeskPhoneCallEvent e) {
  auto alive = guard();
  const QString cleaned = PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(e.number);
  std::optional<entities::Contact> contact;
  if (e.number.size() >= 7 && e.extensionC2cMode == QLatin1String("C2C")) {
    const bool localOnly = crmRestricted();
    const ContactPhoneLookup network{e.crmContactId, ContactFetchPolicy::networkOnly, localOnly};
    contact = co_await lookupContactByPhoneNumber(cleaned, network);
    if (!alive) co_return;
    // The number by its last digits and no name: the link's values are the user's calls.
    Log::d(QStringLiteral("CallBloc: C2CDeskPhoneCallEvent contact lookup for ") + loggers::numberForLog(cleaned) +
           QStringLiteral(": ") + (contact ? QStringLiteral("found") : QStringLiteral("not found")) +
           QStringLiteral(" (isLocalContactsOnly: ") + (localOnly ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", crmContactId: ") + e.crmContactId + QStringLiteral(")"));
  }
  std::optional<Participant> participant;
  if (contact) {
    try {
      participant = Participant::fromContact(*contact, e.number);
    } catch (const std::exception&) {
    }
  }
  Json participantJson;
  if (participant) {
    participantJson = participant->toJson();
  } else {
    // Any program can open a link: the names and ids it carries are the sender's word.
    // Without a contact the look-up confirms, the call goes to the number alone, and
    // the placing of the call looks the number up itself as for a typed one.
    participantJson = Participant::makeCallParticipant(Json{{"number", cleaned.toStdString()}});
    participant = Participant::fromJson(participantJson);
  }
  // The soft phone wins when both are set as default; with neither, the request ends without
  // effect.
  if (ports_.user.isSoftPhoneC2CDefaultDevice && ports_.user.isSoftPhoneC2CDefaultDevice()) {
    add(OnMakeCallEvent(participantJson));
  } else if (ports_.user.isDeskPhoneC2CDefaultDevice && ports_.user.isDeskPhoneC2CDefaultDevice()) {
    emit(C2CDeskPhoneCallInitiatedState(participantJson, {*participant}));
  }
}

// ---------------------------------------------------------------------------------
// Contacts, call records and the end of a call.

QCoro::Task<std::optional<entities::Contact>> CallBloc::lookupContactByPhoneNumber(QString number,
                                                                                  ContactPhoneLookup options) {
  if (!ports_.lookups.fetchContactByPhoneNumber) co_return std::nullopt;
  try {
    // Errors are logged and read as not found, so callers need no handling of their own and go on
    // to their next source.
    co_return co_await ports_.lookups.fetchContactByPhoneNumber(std::move(number), std::move(options));
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallBloc: lookupContactByPhoneNumber: ") + QString::fromUtf8(ex.what()));
    co_return std::nullopt;
  }
}

QCoro::Task<QString> CallBloc::lookupContactNameByPhoneNumber(QString number) {
  auto alive = guard();
  try {
    const ContactPhoneLookup network{QString(), ContactFetchPolicy::networkOnly, crmRestricted()};
    auto contact = co_await lookupContactByPhoneNumber(number, network);
    // Uses only locals, so it may come before the guard check; what follows reads ports_ and has
    // to come after it.
    if (contact) co_return trimmedName(contact->firstName, contact->lastName);
    if (!alive) co_return QString();
    if (ports_.lookups.fetchTeammates) {
      const QString search = withoutPlus(number);
      const auto found = co_await ports_.lookups.fetchTeammates(1, search);
      if (!found.empty()) co_return trimmedName(found.front().firstName, found.front().lastName);
    }
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallBloc: lookupContactNameByPhoneNumber: ") + QString::fromUtf8(ex.what()));
  }
  co_return QString();
}

QCoro::Task<std::optional<entities::Contact>> CallBloc::findContactByPhoneNumberAndUpdateCall(
    CallPtr call, std::optional<QString> contactId) {
  if (!call) co_return std::nullopt;
  // A contact that already has a link is reused as it is; one without a link is looked up again.
  if (call->contact() && call->contact()->deeplinkUrl && !call->contact()->deeplinkUrl->isEmpty())
    co_return call->contact();
  std::optional<entities::Contact> found;
  if (ports_.lookups.findContactByPhoneNumber) {
    const bool localOnly = !(ports_.user.isAccessToCRMContacts && ports_.user.isAccessToCRMContacts());
    try {
      found = co_await ports_.lookups.findContactByPhoneNumber(call, std::move(contactId), localOnly);
    } catch (const std::exception& ex) {
      Log::e(QStringLiteral("CallBloc: findContactByPhoneNumber: ") + QString::fromUtf8(ex.what()));
    }
  }
  // The result is handed to the call even when nothing was found. No guard is needed here: after
  // the wait only the call is touched, and the coroutine holds it by its own pointer.
  call->setContact(found);
  co_return found;
}

QCoro::Task<std::optional<entities::Contact>> CallBloc::lookupContactForCampaignCall(QString platformCallId) {
  if (!ports_.lookups.queryContactIdWithCallId || platformCallId.isEmpty()) co_return std::nullopt;
  try {
    auto alive = guard();
    // Two queries, the contact's id and then the contact. The guard stands between them because
    // the second goes through ports_, a member.
    const auto id = co_await ports_.lookups.queryContactIdWithCallId(std::move(platformCallId));
    if (!alive || !id || id->isEmpty() || !ports_.lookups.getContactByContactId) co_return std::nullopt;
    co_return co_await ports_.lookups.getContactByContactId(*id);
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallBloc: lookupContactForCampaignCall: ") + QString::fromUtf8(ex.what()));
    co_return std::nullopt;
  }
}

namespace {
// The contact-update event for a participant put first.
std::optional<CallUpdateContactUpdateEvent> contactUpdate(const CallBlocState& s, const CallPtr& call,
                                                          const Participant& participant) {
  // The event needs a call state, so without one there is none and the callers skip the update.
  if (!s->callState) return std::nullopt;
  std::vector<Participant> list{participant};
  list.insert(list.end(), s->participants.begin(), s->participants.end());
  return CallUpdateContactUpdateEvent(participant.toJson(), std::move(list), call, s->calls, *s->callState);
}
}  // namespace

QCoro::Task<> CallBloc::lookupContact(CallPtr call, bool openCrm) {
  // Identifies the other party of a call. Short numbers go to the teammates, longer ones to the
  // contact search, with the teammates as fallback when that finds nothing. A match reaches the
  // screen as a contact-update event and, if the caller asks for it and the user's setting allows
  // it, opens the CRM record as well.
  auto alive = guard();
  if (!call) co_return;
  const QString remote = call->remote_identity();
  if (remote.size() < 7) {
    // A short number is a colleague's extension, looked up among the colleagues even when
    // a look-up put a contact on the call; but a call placed with a contact the user
    // picked keeps that contact.
    if (chosenContactCallIds_.contains(call->id)) co_return;
    fetchTeammateNameAndUpdate(call);
    co_return;
  }
  const bool restricted = crmRestricted();
  std::optional<entities::Contact> contact;
  try {
    std::optional<QString> preferred = c2cContactId_;
    // c2cContactId_ goes first; without it the id of the contact already on the call is used, and
    // with neither the search has only the number.
    if (!preferred && call->contact()) preferred = call->contact()->id;
    contact = co_await findContactByPhoneNumberAndUpdateCall(call, preferred);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("Error fetching contact ") + QString::fromUtf8(ex.what()));
  }
  if (!alive) co_return;
  if (!contact) {
    fetchTeammateNameAndUpdate(call);
    co_return;
  }
  const auto settings = ports_.user.userSettings ? ports_.user.userSettings() : std::nullopt;
  const bool openSetting = settings && settings->crmOpenDeeplinkWhenCallingInSoftphone.value_or(false);
  if (openCrm && openSetting) {
    call->setContact(contact);
    // For a restricted user the note is not asked for, whatever the notes setting says.
    const bool openNote = restricted ? false : (ports_.user.notesInCrm && ports_.user.notesInCrm());
    // Spawned and not awaited, so that opening the record does not hold up the update of the
    // screen below.
    core::spawn(openCrmDeeplink(*contact, openNote), "CallBloc open CRM record");
  }
  const auto withNumber = contact->copyWith(QStringList{remote});
  call->setContact(withNumber);
  try {
    const auto participant = Participant::fromContact(withNumber, remote);
    // The event takes its participants, call list and call state from the present state, which may
    // have changed during the search; without a call state the update is only logged.
    if (auto update = contactUpdate(state(), call, participant)) {
      add(*update);
    } else {
      Log::e(QStringLiteral("Error fetching contact no call state"));
    }
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("Error fetching contact ") + QString::fromUtf8(ex.what()));
  }
}

void CallBloc::fetchTeammateNameAndUpdate(CallPtr call) {
  if (!call || !ports_.lookups.fetchTeammates) return;
  core::spawn(
      [](CallBloc* self, core::LifetimeGuard alive, CallPtr call) -> QCoro::Task<> {
        try {
          const QString search = withoutPlus(call->remote_identity());
          const auto found = co_await self->ports_.lookups.fetchTeammates(1, search);
          // self is not touched unless the guard holds; with several matches the first one is
          // taken.
          if (!alive || found.empty()) co_return;
          const auto participant = Participant::fromTeammateByNumber(found.front());
          call->setTeammateAsParticipant(participant);
          if (auto update = contactUpdate(self->state(), call, participant)) self->add(*update);
        } catch (const core::OwnerGone&) {
          throw;
        } catch (const std::exception& ex) {
          Log::e(QStringLiteral("CallBloc: fetchTeammateNameAndUpdate: ") + QString::fromUtf8(ex.what()));
        }
      }(this, guard(), std::move(call)),
      "CallBloc teammate lookup");
}

void CallBloc::openExtension(const entities::Contact& contact, bool openNote) {
  if (!ports_.browserExtension) return;
  const QString link = contact.deeplinkUrl.value_or(QString());
  const QString entity = contact.entity.value_or(QString());
  const quint32 argb = ContactColor::getContactColor(link, entity);
  // Hexadecimal without a prefix, filled with zeros to at least six digits: 0xff gives 0000ff. A
  // longer value keeps all its digits.
  const QString colour = QString::number(argb, 16).rightJustified(6, u'0');
  ports_.browserExtension(BrowserExtensionContentStateEvent::openBullhornContactInCrm(
      link, contact.firstName.value_or(QString()), contact.lastName.value_or(QString()), entity, colour, openNote));
}

QCoro::Task<> CallBloc::openCrmDeeplink(entities::Contact contact, bool openNote) {
  // Looks for a link in up to three places: the contact itself, the contact read by its id, and
  // the contact behind its first number. A link that contains the marker word goes to the browser
  // extension, another one to the launcher.
  auto alive = guard();
  auto openLink = [this](const QString& link) {
    // A record's link comes from data we do not control: only a web address opens,
    // never a mail or dial link that would act on every call with auto-open on.
    if (!launcher::UrlLauncher::isWebLink(link)) {
      Log::d(QStringLiteral("CallBloc: CRM link not opened, not a web address: ") +
             launcher::UrlLauncher::schemeAndHost(link));
      return;
    }
    // The launcher is passed as a shared pointer, so it stays alive until the link is opened even
    // if the bloc is gone.
    core::spawn(
        [](std::shared_ptr<launcher::UrlLauncher> launcher, QString url) -> QCoro::Task<> {
          try {
            co_await launcher->launch(url);
          } catch (const std::exception& ex) {
            Log::e(QStringLiteral("CallBloc: CRM record not opened: ") + QString::fromUtf8(ex.what()));
          }
        }(urlLauncher_, link),
        "CallBloc open CRM link");
  };
  const QString link = contact.deeplinkUrl.value_or(QString());
  if (link.contains(QLatin1String("bullhorn"))) {
    openExtension(contact, openNote);
    co_return;
  }
  if (!link.isEmpty()) {
    openLink(link);
    co_return;
  }
  if (!contact.id.isEmpty() && ports_.lookups.fetchContactById) {
    const auto read = co_await ports_.lookups.fetchContactById(contact.id);
    if (!alive) co_return;
    // A contact read by its id settles the matter even without a link: the search by number runs
    // only when the read gave nothing.
    if (read) {
      const QString readLink = read->deeplinkUrl.value_or(QString());
      if (readLink.contains(QLatin1String("bullhorn"))) {
        openExtension(*read, openNote);
      } else if (!readLink.isEmpty()) {
        openLink(readLink);
      }
      co_return;
    }
  }
  // Neither a link nor a contact by its id: the contact behind its first number.
  if (contact.phoneNumbers.isEmpty()) co_return;
  const QString firstNumber = contact.phoneNumbers.front();
  const ContactPhoneLookup network{QString(), ContactFetchPolicy::networkOnly, crmRestricted()};
  const auto byNumber = co_await lookupContactByPhoneNumber(firstNumber, network);
  if (!alive || !byNumber) co_return;
  const QString numberLink = byNumber->deeplinkUrl.value_or(QString());
  if (numberLink.contains(QLatin1String("bullhorn"))) {
    openExtension(*byNumber, openNote);
  } else if (!numberLink.isEmpty()) {
    openLink(numberLink);
  }
}

QCoro::Task<std::optional<graphql::CallIdFragment>> CallBloc::queryCallDataWithRetry(CallPtr call, int tries) {
  auto alive = guard();
  // With tries at 3 this makes up to three queries, each failed one followed by kRecordRetryWait,
  // the last included. An exception counts as an empty answer and uses up a try.
  for (int left = tries; left >= 1; --left) {
    std::optional<graphql::CallIdFragment> found;
    if (ports_.lookups.queryCallData) {
      try {
        found = co_await ports_.lookups.queryCallData(call);
      } catch (const std::exception& ex) {
        Log::e(QStringLiteral("CallBloc: queryCallData: ") + QString::fromUtf8(ex.what()));
      }
    }
    if (!alive) co_return std::nullopt;
    if (found) co_return found;
    co_await core::time::sleep(kRecordRetryWait);
    if (!alive) co_return std::nullopt;
  }
  co_return std::nullopt;
}

QCoro::Task<> CallBloc::updateCallId(CallPtr call) {
  auto alive = guard();
  const auto record = co_await queryCallDataWithRetry(call, kRecordTries);
  if (!alive || !record) co_return;
  // The ids are written before the event below, so that its listeners find them on the call.
  call->cdrCallId = record->id.value_or(QString());
  call->storedOrvixCallId = record->callId;
  // Kept for onConfirmed, which puts it in the state once this coroutine is done; a record without
  // a direction gives Unknown.
  cdrCallDirection_ = record->direction.value_or(graphql::CallDirection::Unknown);
  Q_EMIT streams_.event(std::make_shared<const CallReadyToRecordEvent>(call));
  Log::d(QStringLiteral("CallManager CallBloc orvixCallId: ") + call->orvixCallId() + QStringLiteral(", cdrCallId: ") +
         call->cdrCallId);
  // Awaited, so the second emit of onConfirmed comes only after the contact work.
  co_await createContactMapping(call);
}

QCoro::Task<> CallBloc::createContactMapping(CallPtr call) {
  auto alive = guard();
  // A copy, because a reference into it is used after the waits below, when the session's own list
  // may have changed.
  const auto participants = sessionParticipants(call);
  const bool toContact = call->direction == sip::CallDirectionEnum::OUTBOUND && !participants.empty() &&
                         participants.front().participantType == models::ParticipantTypeEnum::Contact;
  if (!toContact) {
    // true is only a permission: lookupContact still checks the user's setting before it opens the
    // record.
    co_await lookupContact(call, true);
    co_return;
  }
  // The mapping is the back end's business; its failure never keeps the call from the screen.
  if (ports_.lookups.saveContactMapping) {
    try {
      co_await ports_.lookups.saveContactMapping(call);
    } catch (const core::OwnerGone&) {
      throw;
    } catch (const std::exception& ex) {
      Log::e(QStringLiteral("CallBloc: ") + QString::fromUtf8(ex.what()));
    }
    if (!alive) co_return;
  }
  const auto settings = ports_.user.userSettings ? ports_.user.userSettings() : std::nullopt;
  const bool openCrm = settings && settings->crmOpenDeeplinkWhenCallingInSoftphone.value_or(false);
  const bool openNote = crmRestricted() ? false : (ports_.user.notesInCrm && ports_.user.notesInCrm());
  const Participant& first = participants.front();
  // Without a JSON object as data the contact is built from the participant itself; otherwise it
  // is read from that JSON.
  if (!first.data || !first.data->is_object()) {
    core::spawn(openCrmDeeplink(entities::Contact::fromParticipant(first), openNote), "CallBloc open CRM record");
    co_return;
  }
  entities::Contact contact;
  try {
    contact = entities::Contact::fromJson(*first.data);
  } catch (const std::exception& ex) {
    Log::e(QStringLiteral("CallBloc: participant contact: ") + QString::fromUtf8(ex.what()));
    co_return;
  }
  // Without a link there is no record to open yet, so the look-up runs, and openCrm tells it
  // whether to open what it finds.
  if (!contact.deeplinkUrl || contact.deeplinkUrl->isEmpty()) {
    co_await lookupContact(call, openCrm);
  } else if (openCrm) {
    core::spawn(openCrmDeeplink(contact, openNote), "CallBloc open CRM record");
  }
}

bool CallBloc::shouldShowNotesAfterCall() const {
  if (!ports_.user.storedUser || !ports_.user.storedUser()) return false;
  // A restricted user gets the panel whatever the settings; for others both settings must agree,
  // the location being compared without regard to case.
  if (crmRestricted()) return true;
  const auto settings = ports_.user.userSettings ? ports_.user.userSettings() : std::nullopt;
  if (!settings) return false;
  return settings->crmLocationForNotesInSoftphone.value_or(QString()).toLower() == QLatin1String("softphone") &&
         settings->crmNotesAndCategoriesInSoftphone.value_or(false);
}

void CallBloc::rememberChosenContactCalls(const QSet<QString>& before) {
  // A call listed now but not before the placing is taken to come from it: with a before and a, b
  // now, b is marked. lookupContact then leaves the contact of such a call alone when the number
  // is short, and onEnded removes the mark.
  for (const auto& c : callManager_.callList)
    if (c && !before.contains(c->id)) chosenContactCallIds_.insert(c->id);
}

QCoro::Task<> CallBloc::onEnded(CallEndedEvent e) {
  const CallPtr call = e.call;
  if (call) chosenContactCallIds_.remove(call->id);
  // The ended call is still listed until the manager drops it; only the others count.
  std::vector<CallPtr> others;
  for (const auto& c : callManager_.callList)
    if (c && c != call && !c->isEnded) others.push_back(c);
  if (!others.empty()) {
    const auto first = others.front();
    emit(CallConnectedState(first, e.callState, others, firstParticipantJson(first), sessionParticipants(first)));
    co_return;
  }
  // The reset goes out at once and the initial state follows as an event of its own, while the
  // code below still works on the ended call it holds.
  emit(CallResetState(CallStateEnum::NONE));
  add(CallInitialEvent());
  Log::d(QStringLiteral("CallManager CallBloc Current ended call: ") +
         (currentLiveFeed_ ? QString::fromStdString(conversions::toCall(*currentLiveFeed_).toJson().dump())
                           : QStringLiteral("null")));
  // Without a record id there is nothing to open, so details and notes both stay away.
  if (!call || call->cdrCallId.isEmpty()) co_return;

  const auto participants = sessionParticipants(call);
  const Participant* other = nullptr;
  if (!participants.empty()) {
    // The other party is taken to be the last participant of an outgoing call and the first of an
    // incoming or conference call.
    other = (call->direction == sip::CallDirectionEnum::OUTBOUND && !call->isConference) ? &participants.back()
                                                                                         : &participants.front();
  }
  QString contactName;
  if (call->contact()) {
    contactName = trimmedName(call->contact()->firstName, call->contact()->lastName);
  } else if (other) {
    contactName = other->fullName();
  }
  QString contactId;
  // The id is taken from the participant's data, then from the call's contact, then from the
  // participant itself; if all are missing it stays empty.
  if (other && other->data && other->data->is_object() && !text(*other->data, "id").isEmpty()) {
    contactId = text(*other->data, "id");
  } else if (call->contact() && !call->contact()->id.isEmpty()) {
    contactId = call->contact()->id;
  } else if (other && other->id) {
    contactId = *other->id;
  }
  const QString entity = call->contact() ? call->contact()->entity.value_or(QString()) : QString();

  // openCallDetails dereferences the feed, so it is called only when one is kept.
  if (currentLiveFeed_) openCallDetails(call, participants.empty() ? nullptr : &participants.front(), contactId, contactName);

  // A call with monitoring data in the feed does not bring up the notes panel.
  const bool mwb = currentLiveFeed_ && currentLiveFeed_->monitorWhisperBarge.has_value();
  if (shouldShowNotesAfterCall() && !mwb && ports_.app.showNotes) {
    AppShowNoteSlidingBoxEvent notes;
    notes.platformCallId = call->orvixCallId();
    const Participant* first = participants.empty() ? nullptr : &participants.front();
    // Here the participant's own id goes first, then the contact of the feed, and the id worked
    // out above comes last.
    if (first && first->id && !first->id->isEmpty()) {
      notes.participantId = *first->id;
    } else if (currentLiveFeed_ && currentLiveFeed_->contactId && !currentLiveFeed_->contactId->isEmpty()) {
      notes.participantId = *currentLiveFeed_->contactId;
    } else {
      notes.participantId = contactId;
    }
    notes.participantNumber = first ? first->number : QString();
    notes.participantEntity = first && first->entity ? *first->entity : entity;
    // notes is copied into the timer's function, as this coroutine has ended when it runs.
    later(kNotesDelay, [this, notes] { ports_.app.showNotes(notes); });
  }
}

void CallBloc::openCallDetails(const CallPtr& call, const Participant* first, const QString& contactId,
                               const QString& contactName) {
  // Needs currentLiveFeed_ to be set. The record is put together from the feed, the call and the
  // stored user, and goes as JSON to the port that opens the call details.
  const auto& feed = *currentLiveFeed_;
  const QString type =
      feed.callType && *feed.callType == QLatin1String("external") ? QStringLiteral("ExternalCall") : QStringLiteral("InternalCall");
  const auto user = ports_.user.storedUser ? ports_.user.storedUser() : std::nullopt;
  QString callerNumber;
  // An outgoing external call shows the user's outbound caller id; the other cases show the
  // extension.
  if (type == QLatin1String("ExternalCall") && call->direction == sip::CallDirectionEnum::OUTBOUND) {
    callerNumber = user ? user->defaultOutboundCallerId.value_or(QString()) : QString();
  } else {
    callerNumber = user ? user->extension : QString();
  }
  const QString callerName = user ? user->fullName() : QString();
  const QString otherName = first ? first->fullName() : QStringLiteral("Unknown");
  const QString otherNumber = first ? first->formattedPhoneNumber : QString();
  Log::d(QStringLiteral("CallBloc: call ended cdrCallId=") + call->orvixCallId() + QStringLiteral(", 2nd Party=") +
         otherName + QStringLiteral(", ") + otherNumber + QStringLiteral(" and 1st Party=") + callerName +
         QStringLiteral(", ") + callerNumber);
  entities::Call record;
  record.callId = call->orvixCallId();
  record.createdAt = feed.createdAt;
  record.direction = sip::toString(call->direction);
  record.id = call->cdrCallId;
  record.isRecorded = feed.recorded || call->isRecorded;
  record.status = QStringLiteral("COMPLETED");
  record.typeName = type;
  const auto now = core::DateTime::now();
  // The session's start is preferred, then the feed's answer time; the present time is the last
  // resort, so the field is filled in each case.
  if (call->session && call->session->startTime) {
    record.answeredAt = call->session->startTime->toIso8601String();
  } else if (feed.answeredAt) {
    record.answeredAt = feed.answeredAt->toIso8601String();
  } else {
    record.answeredAt = now.toIso8601String();
  }
  record.callerPhoneNumber = callerNumber;
  record.callerName = callerName;
  record.calleePhoneNumber = otherNumber;
  record.calleeName = otherName;
  record.contactMapping = queue_call::ContactMapping{contactId, contactName};
  record.contactId = contactId;
  record.contactName = contactName;
  // Left unset unless both ends are known. Whole seconds: 65.8 s gives 65.
  if (call->session && call->session->startTime && call->session->endTime) {
    record.duration = static_cast<double>(
        call->session->endTime->difference(*call->session->startTime).count() / 1'000'000);
  }
  record.userId = user ? std::optional<QString>(user->id) : std::nullopt;
  // An empty queue name falls back to the call's own, whereas the interaction id and the queue
  // number below fall back only when absent; the queue number then tries the feed's caller number
  // before the other party's.
  record.queueName = feed.queueName && !feed.queueName->isEmpty() ? *feed.queueName : call->queueName();
  record.interactionId = feed.interactionId ? *feed.interactionId : call->queueInteractionId();
  record.queueNumber = feed.queueNumber ? *feed.queueNumber
                                        : (!feed.callerPhoneNumber.isEmpty() ? feed.callerPhoneNumber : otherNumber);
  record.deviceType = feed.deviceType;
  record.phoneType = feed.phoneType;
  Json extra{{"isQueueCall", call->isQueueCall()}, {"call_data", record.toJson()}};
  // The top-level id is present only with a non-empty interaction id, so the reader of extra must
  // allow for its absence.
  if (feed.interactionId && !feed.interactionId->isEmpty()) extra["id"] = feed.interactionId->toStdString();
  if (ports_.navigateToCallDetails) ports_.navigateToCallDetails(extra);
}

}  // namespace bloc
